// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// The inventory game events: what the server says about where objects are and what they hold.
/// The contents of an opened container, moves into containers, into the 3D world and into a
/// wielder's hands, identify results (for world objects, then the open vendor's items), the
/// closing of a ground container, and book contents. Each returns true when the event was
/// consumed; a declined event leaves world and list unchanged (apart from the player's inventory
/// and equipment, which the moves bring up to date first).

#include "sorrelwick/protocol/game_event.hpp"
#include "sorrelwick/world/events/world_event.hpp"
#include "sorrelwick/world/state/world_state.hpp"

namespace sorrelwick::world::handlers::inventory {

namespace ge = protocol::game_events;

/// Always consumed; guids the world does not hold are skipped.
bool on_view_contents(state::WorldState& world, const ge::ViewContents& view, events::WorldEvents& events);
/// Consumed when the item is stored (the move's own result).
bool on_put_in_container(state::WorldState& world, const ge::InventoryPutObjInContainer& e,
                         events::WorldEvents& events);
bool on_put_in_3d(state::WorldState& world, const ge::InventoryPutObjectIn3D& e, events::WorldEvents& events);
/// `wielder` is the creature the event is addressed to.
bool on_wield(state::WorldState& world, common::Guid wielder, const ge::WieldObject& e, events::WorldEvents& events);
/// Consumed when a stored object, or else an item of the open vendor, took a successful response.
bool on_identify_response(state::WorldState& world, const ge::IdentifyObjectResponse& m, events::WorldEvents& events);
/// Always consumed.
bool on_close_ground_container(state::WorldState& world, const ge::CloseGroundContainer& e,
                               events::WorldEvents& events);
/// Consumed when the object is stored.
bool on_book_data(state::WorldState& world, const ge::BookDataResponse& e, events::WorldEvents& events);
bool on_book_page(state::WorldState& world, const ge::BookPageDataResponse& e, events::WorldEvents& events);

}  // namespace sorrelwick::world::handlers::inventory
