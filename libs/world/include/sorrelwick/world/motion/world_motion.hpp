// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// The bridge between what the server says about an object's motion and what the physics engine
/// integrates: the local player's motion table and self-movement capabilities, and the solver
/// input of any guid-backed body. All read-only queries on the world; nothing is logged.
///
/// `step_simulation` is the whole physics step of a world: every host, the replayer and the tests
/// step through it (a host normally through `World::step`).

#include <optional>

#include "sorrelwick/world/events/world_event.hpp"

#include <tl/expected.hpp>

#include "sorrelwick/world/motion/motion_table.hpp"
#include "sorrelwick/world/motion/self_movement.hpp"
#include "sorrelwick/world/spatial/body_id.hpp"
#include "sorrelwick/world/spatial/solve_types.hpp"
#include "sorrelwick/world/state/world_state.hpp"

namespace sorrelwick::world::motion {

/// The player's motion table in its default stance: from the player object's data id 2, or from
/// the default table of its setup model (data id 1).
[[nodiscard]] tl::expected<PlayerMotionTableResolution, PlayerMotionTableLookupError>
resolve_player_motion_table_profile(const state::WorldState& world);

/// The world's `self_movement_override` when it has one (even without a player); otherwise the
/// capabilities derived from the player's Run skill, burden and motion table. A profile without a
/// walk cycle walks at run speed; one without a turn-left omega turns left at the negated
/// turn-right omega (and the other way round).
[[nodiscard]] tl::expected<SelfMovementCapabilities, SelfMovementCapabilitiesError>
resolve_self_movement_capabilities(const state::WorldState& world);

/// The input of one body for a physics step: its pose, its contact and how it moves. A remote
/// object standing on the ground and moving under an interpreted motion its motion table knows
/// moves as `GroundedMotion` (so it keeps running between server updates); anything else moves
/// by its velocity, and a remote object at rest has no basis. The local player always moves by
/// velocity. Nothing for ephemeral bodies and guids the world knows nothing about.
[[nodiscard]] std::optional<spatial::BodyProjectionInput> resolve_body_projection_input(
    const state::WorldState& world, const spatial::SpatialBodyId& body_id);

/// One physics step of `seconds` for every runtime body of the world: the solver input of each
/// body (`resolve_body_projection_input`, in body-id order; bodies without one sit out), the
/// scene's engine `solve`, then the write-back of every solved body
/// (`apply_solved_body_kinematics`) followed by every body event the engine reported
/// (`apply_spatial_body_event`). The events of the write-back are appended to `events` in that
/// order. No local drive. A step that is negative or not a number counts as 0 seconds; the
/// duration is rounded to the nanosecond.
void step_simulation(state::WorldState& world, double seconds, events::WorldEvents& events);

}  // namespace sorrelwick::world::motion
