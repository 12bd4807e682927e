// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// A sphere swept against the building boxes around a pose, straight from the scene's lists.

#include <optional>

#include "sorrelwick/common/position.hpp"
#include "sorrelwick/common/vector3.hpp"
#include "sorrelwick/world/spatial/hits.hpp"
#include "sorrelwick/world/spatial/scene.hpp"

namespace sorrelwick::world::spatial {

/// Sweeps a sphere of radius 0.4 from `pose` by `delta` against the collidable building boxes
/// near the pose. The boxes, their order and hence the hit are those of
/// `sweep_sphere_against_aabbs(scene.building_aabbs_near_pose(pose), pose, delta)`, but the
/// scene's lists are read in place instead of being copied into a new list first: for one sweep,
/// the copy costs more than the sweep. (The physics step gathers once because it sweeps the same
/// list several times.)
[[nodiscard]] std::optional<BuildingBoxHit> sweep_sphere_against_buildings_near_pose(const SpatialScene& scene,
                                                                                   const common::WorldPosition& pose,
                                                                                   const common::Vector3& delta);

}  // namespace sorrelwick::world::spatial
