// SPDX-License-Identifier: MIT
// Container contents, moves, identify results, ground containers and books.

#include "handlers/inventory.hpp"

#include <vector>

#include "sorrelwick/common/properties.hpp"
#include "sorrelwick/world/book/book_data.hpp"
#include "sorrelwick/world/identify/identify_response.hpp"
#include "state/engine_access.hpp"

namespace sorrelwick::world::handlers::inventory {

namespace ge = protocol::game_events;
using common::Guid;
using common::PropertyInstanceId;
using common::PropertyUpdate;

// The listed items are now seen inside `c`: each is placed there (without the move events: the
// server is describing contents, not moving anything) and flagged as a preview, so closing the
// container lets the ones nothing else keeps go.
bool on_view_contents(state::WorldState& world, const ge::ViewContents& view, events::WorldEvents& events) {
  const Guid c = view.container;
  // Opening comes before the item loop, so `ContainerOpened` precedes the property events of the
  // contents and is sent for an empty list too.
  world.open_container(c);
  events.emplace_back(events::ContainerOpened{c});
  for (const auto& entry : view.items) {
    const Guid g = entry.guid;
    const entity::Entity* e = world.entities().get(g);
    if (e == nullptr) {
      continue;  // not described yet: its create will find the container open
    }
    const PropertyUpdate in_container = PropertyUpdate::InstanceId{PropertyInstanceId::Container, c};
    // A non-zero landblock means the item still has a place in the world. It gets its container
    // and then loses its world presence, and the event is sent even if the container was already
    // `c`.
    if (e->position.landblock_id != 0) {
      world.apply_entity_property_update(g, in_container);
      (void)world.clear_entity_world_presence(g);
      events.emplace_back(events::PropertiesUpdated{g, {in_container}});
    } else if (const auto current = common::get_instance_prop(*e, PropertyInstanceId::Container);
               !current || *current != c) {
      // Reached only when the container is absent or different. Viewing a chest again whose five
      // items already name it, and have no landblock, sends one `ContainerOpened` and no
      // `PropertiesUpdated`.
      world.apply_entity_property_update(g, in_container);
      events.emplace_back(events::PropertiesUpdated{g, {in_container}});
    }
    // These three steps run for every item the world holds, even when its container did not
    // change. Retention is reconciled last, once the container, the preview flag and the ownership
    // are up to date.
    world.set_container_preview(g, true);
    world.sync_player_ownership_for_entity(g);
    world.reconcile_entity_retention(g);
  }
  return true;
}

// The three moves first bring the player's inventory and equipment up to date, whether or not the
// world holds the item.

bool on_put_in_container(state::WorldState& world, const ge::InventoryPutObjInContainer& e,
                         events::WorldEvents& events) {
  const auto& me = world.player();
  // The item becomes the player's when it goes to the player directly or into something the
  // inventory already holds, such as a pack. The null check matters while the player's own guid is
  // null: a null container would otherwise compare equal to it.
  if ((!e.container.is_null() && e.container == me.guid) || me.inventory.contains(e.container)) {
    world.add_to_player_inventory(e.item);
  }
  // The result is that of the entity move alone; a change to the inventory above does not show in
  // it.
  return world.move_entity_into_container(e.item, e.container, events);
}

bool on_put_in_3d(state::WorldState& world, const ge::InventoryPutObjectIn3D& e, events::WorldEvents& events) {
  // Done without asking whether the item was the player's.
  world.remove_from_player_inventory(e.item);
  return world.move_entity_into_world(e.item, events);
}

bool on_wield(state::WorldState& world, Guid wielder, const ge::WieldObject& e, events::WorldEvents& events) {
  // A null wielder must not match a player whose guid is still null. For any other wielder the
  // player's equipment stays as it is, and only the entity is updated.
  if (!wielder.is_null() && wielder == world.player().guid) {
    world.equip_for_player(e.item, static_cast<std::int32_t>(e.location));
  }
  return world.wield_entity_for(e.item, wielder, e.location, events);
}

bool on_identify_response(state::WorldState& world, const ge::IdentifyObjectResponse& m, events::WorldEvents& events) {
  const auto& response = m.data;
  // Entities take precedence over the vendor's items: if the world holds the guid but the response
  // does not apply, the result is false and the vendor is not tried.
  if (world.entities().contains(response.guid)) {
    bool applied = false;
    // The lambda reports through `applied`, because the return value of `modify_entity` tells
    // whether the entity was found, not whether the response was accepted.
    world.modify_entity(response.guid, [&](entity::Entity& e) { applied = identify::apply_identify_response(e, response); });
    if (!applied) {
      return false;
    }
    // Looked up again after the modification, so the event carries the entity with the response
    // applied.
    events.emplace_back(events::EntityIdentified{events::share(*world.entities().get(response.guid))});
    return true;
  }
  auto& vendor = state::EngineAccess::vendor(world);
  if (!vendor) {
    return false;
  }
  vendor::CoreVendorItem* item = vendor->find_item(response.guid);
  if (item == nullptr || !item->apply_identify_response(response)) {
    return false;
  }
  events.emplace_back(events::VendorItemIdentified{events::share(*item)});
  return true;
}

bool on_close_ground_container(state::WorldState& world, const ge::CloseGroundContainer& e,
                               events::WorldEvents& events) {
  const Guid c = e.container;
  // Collected while the container still counts as open.
  const std::vector<Guid> previews = world.current_container_preview_item_guids(c);
  world.close_container(c);
  events.emplace_back(events::ContainerClosed{c});
  // Works from the list taken before the close. `ContainerClosed` is sent and true returned even
  // when that list is empty.
  world.mark_container_preview_entities_for_prune(previews);
  return true;
}

bool on_book_data(state::WorldState& world, const ge::BookDataResponse& m, events::WorldEvents& events) {
  const auto& response = m.data;
  // The response replaces the whole book, including pages stored earlier. The event is appended
  // inside the lambda, so an unknown guid leaves no event and gives false.
  const bool stored = world.modify_entity(response.guid, [&](entity::Entity& e) {
    e.book = book::BookData::from_response(response);
    events.emplace_back(events::EntityBookUpdated{response.guid, events::share(*e.book)});
  });
  if (!stored) {
    return false;
  }
  return true;
}

bool on_book_page(state::WorldState& world, const ge::BookPageDataResponse& m, events::WorldEvents& events) {
  const auto& response = m.data;
  const bool stored = world.modify_entity(response.guid, [&](entity::Entity& e) {
    // A page can arrive before the book's own data; an empty book is then created to take it.
    // Unlike `on_book_data`, this keeps the existing book and applies the page to it.
    if (!e.book) {
      e.book.emplace();
    }
    e.book->apply_page_response(response);
    events.emplace_back(events::EntityBookUpdated{response.guid, events::share(*e.book)});
  });
  if (!stored) {
    return false;
  }
  return true;
}

}  // namespace sorrelwick::world::handlers::inventory
