#pragma once

// The bridge between what the server says about an object's motion and what the physics engine
// integrates: the local player's motion table and self-movement capabilities, and the solver
// input of any guid-backed body. All read-only queries on the world; nothing is logged.
//
// A host stepping the simulation does, per step:
//
//   SpatialSolveBatch batch{.dt = step};
//   for (each body id it simulates)
//     if (auto input = resolve_body_projection_input(world, id)) batch.bodies.push_back(*input);
//   auto result = world.scene.physics()->solve(batch, world.scene);
//   for (const auto& solved : result.bodies) world.apply_solved_body_kinematics(solved);

#include <optional>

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

}  // namespace sorrelwick::world::motion
