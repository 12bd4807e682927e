// SPDX-License-Identifier: MIT
#pragma once

// Helpers shared by the spatial scenario files.

#include <cmath>
#include <memory>
#include <string_view>

#include "scenario_support.hpp"
#include "sorrelwick/common/position.hpp"
#include "sorrelwick/common/vector3.hpp"
#include "sorrelwick/world/spatial/clock.hpp"
#include "sorrelwick/world/spatial/physics.hpp"
#include "sorrelwick/world/spatial/scene.hpp"

namespace sorrelwick::scenarios::spatial_support {

/// A scene with the built-in engine.
inline world::spatial::SpatialScene basic_scene() {
  return world::spatial::SpatialScene::new_with_physics(std::make_shared<world::spatial::BasicSpatialPhysics>());
}

/// A fixed instant, so that scenarios do not depend on the machine's clock.
inline world::spatial::MonotonicInstant instant(int seconds) {
  return world::spatial::MonotonicInstant{} + std::chrono::seconds(seconds);
}

inline common::WorldPosition at(std::uint32_t cell, float x, float y, float z) {
  return common::WorldPosition{cell, {x, y, z}, common::Quaternion::identity()};
}

/// Fails unless every component of `actual` lies within `tolerance` of `expected`.
inline void expect_near(const common::Vector3& actual, const common::Vector3& expected, float tolerance,
                        std::string_view what) {
  const bool ok = std::fabs(actual.x - expected.x) <= tolerance && std::fabs(actual.y - expected.y) <= tolerance &&
                  std::fabs(actual.z - expected.z) <= tolerance;
  Check::that(ok, fmt::format("{}: expected {} within {}, got {}", what, expected, tolerance, actual));
}

inline void expect_near(float actual, float expected, float tolerance, std::string_view what) {
  Check::that(std::fabs(actual - expected) <= tolerance,
              fmt::format("{}: expected {} within {}, got {}", what, expected, tolerance, actual));
}

}  // namespace sorrelwick::scenarios::spatial_support
