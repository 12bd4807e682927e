// SPDX-License-Identifier: MIT
#include "sorrelwick/world/spatial/physics.hpp"

#include "sorrelwick/world/spatial/kinematics.hpp"

namespace sorrelwick::world::spatial {

// Advances each body of a batch by the same time step and returns one result per input, in input
// order. A body takes the first path that fits: the local drive when its id matches, then grounded
// motion from its basis, otherwise free motion.
SpatialSolveResult BasicSpatialPhysics::solve(const SpatialSolveBatch& batch, const SpatialScene& scene) const {
  const float dt = batch.dt.as_seconds();
  SpatialSolveResult result;
  result.bodies.reserve(batch.bodies.size());
  for (const BodyProjectionInput& input : batch.bodies) {
    if (batch.local_drive && batch.local_drive->body_id == input.body_id) {
      result.bodies.push_back(solve_self_player_local_drive(input, *batch.local_drive, dt, scene));
      continue;
    }
    // A missing basis, or one without grounded motion, falls through to free motion.
    if (input.basis) {
      if (const auto* grounded = input.basis->get_if<SolveProjectionBasis::GroundedMotion>()) {
        result.bodies.push_back(
            advance_grounded_body_kinematics(input, grounded->desired_local_velocity, grounded->desired_local_omega, dt));
        continue;
      }
    }
    result.bodies.push_back(advance_body_kinematics(input, dt));
  }
  return result;
}

}  // namespace sorrelwick::world::spatial
