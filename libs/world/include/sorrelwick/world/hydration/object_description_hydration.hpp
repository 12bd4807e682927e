// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// Turning an object description into typed properties. Every described object goes through
/// here when it comes into view, and vendor items through the public-description step.
///
/// The three steps write into an existing store and never remove anything. They write the
/// sections directly rather than through `WorldObjectProperties::apply`, so a zero data id or
/// instance id from a description is stored as it came (and reads as absent, as any zero id
/// does). Each call gathers what it writes first and writes it with one `overlay`: into the
/// store's block in place when every key is already there, else into one new block.

#include <cstdint>
#include <string_view>

#include "sorrelwick/common/properties.hpp"
#include "sorrelwick/protocol/object_description.hpp"

namespace sorrelwick::world::hydration {

/// Public description, then physics state, then physics description, in that order.
void hydrate_from_odd(common::WorldObjectProperties& store, const protocol::ObjectDescriptionData& description);

/// What applying a description to an entity writes: `hydrate_from_odd`, and the `ItemType` int
/// from the description's item type (which the three steps never write), in the same one pass.
void hydrate_entity_properties(common::WorldObjectProperties& store,
                               const protocol::ObjectDescriptionData& description);

/// `hydrate_entity_properties` for a new entity, with `name_if_absent` as the `Name` when the
/// description carries none: what storing that name and then hydrating writes, in one pass (one
/// allocation into an empty store).
void hydrate_new_entity_properties(common::WorldObjectProperties& store,
                                   const protocol::ObjectDescriptionData& description,
                                   std::string_view name_if_absent);

/// The flag word's known bits set booleans to true (a clear bit leaves the property alone); then
/// each present field sets the property it feeds. f32 values widen to f64; the workmanship float
/// becomes an int truncated toward zero, saturating, NaN as 0.
void hydrate_from_pwd(common::WorldObjectProperties& store, const protocol::PublicDescription& description);

/// Writes the physics-state int (93) and every physics boolean and the cloak status on every
/// call, true or false, so a later word clears what an earlier one set.
void hydrate_from_physics_state(common::WorldObjectProperties& store, std::uint32_t physics_state);

}  // namespace sorrelwick::world::hydration
