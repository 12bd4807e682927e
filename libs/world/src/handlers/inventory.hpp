// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// The inventory game-event handler: what the server says about where objects are and what they
/// hold. The contents of an opened container, moves into containers, into the 3D world and into
/// a wielder's hands, identify results (for world objects, then the open vendor's items), the
/// closing of a ground container, and book contents. Routing offers it the game events that the
/// player, fellowship and trade handlers declined; it is the last link of the chain.

#include "sorrelwick/protocol/game_event.hpp"
#include "sorrelwick/world/events/world_event.hpp"
#include "sorrelwick/world/state/world_state.hpp"

namespace sorrelwick::world::handlers::inventory {

/// True when the event was consumed:
/// - `ViewContents` and `CloseGroundContainer`: always (guids not stored are skipped);
/// - the three moves: when the item is stored (the move's own result);
/// - `IdentifyObjectResponse`: when a stored object, or else an item of the open vendor, took a
///   successful response;
/// - `BookDataResponse`, `BookPageDataResponse`: when the object is stored.
/// Every other kind, and every declined event, leaves world and list unchanged.
bool handle_event(state::WorldState& world, const protocol::GameEventMessage& event, events::WorldEvents& events);

}  // namespace sorrelwick::world::handlers::inventory
