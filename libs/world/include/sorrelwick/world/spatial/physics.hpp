// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// The physics engine interface and the built-in engine.
///
/// Determinism: the built-in engine is a pure function of the batch and the scene's geometry; the
/// same inputs give bit-identical outputs on any IEEE platform built without floating-point
/// contraction. It reads the scene and never changes it; the caller writes the results back.

#include "sorrelwick/world/spatial/scene.hpp"
#include "sorrelwick/world/spatial/solve_types.hpp"

namespace sorrelwick::world::spatial {

/// A physics engine. Engines are shared between scenes through `std::shared_ptr` and must not
/// keep per-call state, since several worlds may step through one engine.
class SpatialPhysics {
 public:
  virtual ~SpatialPhysics() = default;

  /// Advances every body of `batch` by its step; the result lists them in batch order.
  [[nodiscard]] virtual SpatialSolveResult solve(const SpatialSolveBatch& batch, const SpatialScene& scene) const = 0;

 protected:
  SpatialPhysics() = default;
  SpatialPhysics(const SpatialPhysics&) = default;
  SpatialPhysics& operator=(const SpatialPhysics&) = default;
};

/// The built-in engine: the local drive for the player's body, grounded kinematics for bodies
/// driven by a motion state, free kinematics for the rest. Reports no body events.
class BasicSpatialPhysics final : public SpatialPhysics {
 public:
  [[nodiscard]] SpatialSolveResult solve(const SpatialSolveBatch& batch, const SpatialScene& scene) const override;
};

}  // namespace sorrelwick::world::spatial
