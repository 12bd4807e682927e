// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// What the collision queries report. Every hit carries t, the fraction of the swept delta at
/// which contact happens: 0 <= t < 1 for box tests, 0 <= t <= 1 for triangle tests.

#include "sorrelwick/common/vector3.hpp"
#include "sorrelwick/world/spatial/geometry_entries.hpp"

namespace sorrelwick::world::spatial {

/// A segment entering a box.
struct BoxHit {
  float t = 0.0F;
  /// The outward normal of the face entered: one axis ±1, the others 0.
  common::Vector3 normal;

  friend bool operator==(const BoxHit&, const BoxHit&) = default;
};

/// A sphere swept into a building box, with a copy of the entry that stopped it.
struct BuildingBoxHit {
  float t = 0.0F;
  common::Vector3 normal;
  BuildingAabbEntry entry;

  friend bool operator==(const BuildingBoxHit&, const BuildingBoxHit&) = default;
};

/// A sphere swept into a static box.
struct StaticHit {
  float t = 0.0F;
  /// The sphere's centre at impact, world space.
  common::Vector3 center;
  common::Vector3 normal;

  friend bool operator==(const StaticHit&, const StaticHit&) = default;
};

/// A sphere swept into a triangle.
struct TriangleHit {
  float t = 0.0F;
  /// The point of the triangle touched, world space.
  common::Vector3 contact;
  /// The triangle's plane normal, turned towards the side the sphere came from.
  common::Vector3 normal;

  friend bool operator==(const TriangleHit&, const TriangleHit&) = default;
};

/// Another object as a vertical cylinder, seen from above.
struct EntityObstacle {
  /// World-space centre.
  float x = 0.0F;
  float y = 0.0F;
  float radius = 0.0F;
  /// Carried for callers that distinguish mesh-backed objects; the clamp treats all alike.
  bool has_physics_mesh = false;

  friend bool operator==(const EntityObstacle&, const EntityObstacle&) = default;
};

}  // namespace sorrelwick::world::spatial
