// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// Object presence: creation, deletion, parenting and pickups. Routing calls one function per
/// message kind; each returns true when it consumed the message.

#include "sorrelwick/protocol/game_message.hpp"
#include "sorrelwick/world/events/world_event.hpp"
#include "sorrelwick/world/state/world_state.hpp"

namespace sorrelwick::world::handlers::presence {

namespace msg = protocol::game_messages;

/// The player's own description first seeds the player's body and stance; then the object is
/// built from the description (named "Unknown" without a name, off-world without a position),
/// stored or replaced, marked a preview when its container is open, and its ownership and
/// retention brought up to date. Always consumed.
void on_object_create(state::WorldState& world, const msg::ObjectCreate& m, events::WorldEvents& events);

/// The object leaves the player's inventory (with what it holds) and is marked for deletion; the
/// next sweep removes it and reports the despawn. Always consumed.
void on_object_delete(state::WorldState& world, const msg::ObjectDelete& m);
/// Like a deletion, after the player's inventory and equipment dropped the guid itself.
void on_inventory_remove_object(state::WorldState& world, const msg::InventoryRemoveObject& m);

/// The child's physics parent; a child other than the player leaves the 3D world when it has a
/// parent. False when the child is not stored.
bool on_parent_event(state::WorldState& world, const msg::ParentEvent& m, events::WorldEvents& events);
/// The object leaves the 3D world; when nothing the player has retains it, it is marked for
/// deletion. False when it is not stored.
bool on_pickup_event(state::WorldState& world, const msg::PickupEvent& m, events::WorldEvents& events);

}  // namespace sorrelwick::world::handlers::presence
