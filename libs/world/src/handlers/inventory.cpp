// SPDX-License-Identifier: MIT
// Container contents, moves, identify results, ground containers and books.

#include "handlers/inventory.hpp"

#include <type_traits>
#include <vector>

#include "sorrelwick/common/properties.hpp"
#include "sorrelwick/world/book/book_data.hpp"
#include "sorrelwick/world/identify/identify_response.hpp"

namespace sorrelwick::world::handlers::inventory {

namespace ge = protocol::game_events;
using common::Guid;
using common::PropertyInstanceId;
using common::PropertyUpdate;

namespace {

// The listed items are now seen inside `c`: each is placed there (without the move events: the
// server is describing contents, not moving anything) and flagged as a preview, so closing the
// container lets the ones nothing else keeps go.
bool view_contents(state::WorldState& world, const ge::ViewContents& view, events::WorldEvents& events) {
  const Guid c = view.container;
  world.open_containers.insert(c);
  events.emplace_back(events::ContainerOpened{c});
  for (const auto& entry : view.items) {
    const Guid g = entry.guid;
    entity::Entity* e = world.entities.get_mut(g);
    if (e == nullptr) {
      continue;  // not described yet: its create will find the container open
    }
    const PropertyUpdate in_container = PropertyUpdate::InstanceId{PropertyInstanceId::Container, c};
    if (e->position.landblock_id != 0) {
      e->properties.apply(in_container);
      (void)world.clear_entity_world_presence(g);
      events.emplace_back(events::PropertiesUpdated{g, {in_container}});
    } else if (const auto current = common::get_instance_prop(*e, PropertyInstanceId::Container);
               !current || *current != c) {
      e->properties.apply(in_container);
      events.emplace_back(events::PropertiesUpdated{g, {in_container}});
    }
    world.entity_lifecycle.get_or_default_for_update(g).container_preview = true;
    world.sync_player_ownership_for_entity(g);
    world.reconcile_entity_retention(g);
  }
  return true;
}

bool apply_identify(state::WorldState& world, const protocol::IdentifyObjectResponseEventData& response,
                    events::WorldEvents& events) {
  if (entity::Entity* e = world.entities.get_mut(response.guid)) {
    if (!identify::apply_identify_response(*e, response)) {
      return false;
    }
    events.emplace_back(events::EntityIdentified{events::share(*e)});
    return true;
  }
  if (!world.vendor) {
    return false;
  }
  vendor::CoreVendorItem* item = world.vendor->find_item(response.guid);
  if (item == nullptr || !item->apply_identify_response(response)) {
    return false;
  }
  events.emplace_back(events::VendorItemIdentified{events::share(*item)});
  return true;
}

bool close_ground_container(state::WorldState& world, Guid c, events::WorldEvents& events) {
  // Collected while the container still counts as open.
  const std::vector<Guid> previews = world.current_container_preview_item_guids(c);
  world.open_containers.erase(c);
  events.emplace_back(events::ContainerClosed{c});
  world.mark_container_preview_entities_for_prune(previews);
  return true;
}

bool book_data(state::WorldState& world, const protocol::BookDataResponseEventData& response,
               events::WorldEvents& events) {
  entity::Entity* e = world.entities.get_mut(response.guid);
  if (e == nullptr) {
    return false;
  }
  e->book = book::BookData::from_response(response);
  events.emplace_back(events::EntityBookUpdated{response.guid, events::share(*e->book)});
  return true;
}

bool book_page(state::WorldState& world, const protocol::BookPageDataResponseEventData& response,
               events::WorldEvents& events) {
  entity::Entity* e = world.entities.get_mut(response.guid);
  if (e == nullptr) {
    return false;
  }
  if (!e->book) {
    e->book.emplace();
  }
  e->book->apply_page_response(response);
  events.emplace_back(events::EntityBookUpdated{response.guid, events::share(*e->book)});
  return true;
}

}  // namespace

bool handle_event(state::WorldState& world, const protocol::GameEventMessage& event, events::WorldEvents& events) {
  return std::visit(
      [&](const auto& e) -> bool {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, ge::ViewContents>) {
          return view_contents(world, e, events);
        } else if constexpr (std::is_same_v<E, ge::InventoryPutObjInContainer>) {
          return world.move_entity_into_container(e.item, e.container, events);
        } else if constexpr (std::is_same_v<E, ge::InventoryPutObjectIn3D>) {
          return world.move_entity_into_world(e.item, events);
        } else if constexpr (std::is_same_v<E, ge::WieldObject>) {
          // The event is addressed to the creature that now wields the item.
          return world.wield_entity_for(e.item, event.header.recipient, e.location, events);
        } else if constexpr (std::is_same_v<E, ge::IdentifyObjectResponse>) {
          return apply_identify(world, e.data, events);
        } else if constexpr (std::is_same_v<E, ge::CloseGroundContainer>) {
          return close_ground_container(world, e.container, events);
        } else if constexpr (std::is_same_v<E, ge::BookDataResponse>) {
          return book_data(world, e.data, events);
        } else if constexpr (std::is_same_v<E, ge::BookPageDataResponse>) {
          return book_page(world, e.data, events);
        } else {
          return false;
        }
      },
      event.event);
}

}  // namespace sorrelwick::world::handlers::inventory
