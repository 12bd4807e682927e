// SPDX-License-Identifier: MIT
// The in-place building sweep must give exactly what gathering the boxes near the pose and
// sweeping the gathered list gives: the same boxes, the same order, so the same hit and the same
// entry on ties.

#include <cstdint>
#include <memory>
#include <random>

#include <gtest/gtest.h>

#include "sorrelwick/world/spatial/box_sweep.hpp"
#include "sorrelwick/world/spatial/building_sweep.hpp"
#include "sorrelwick/world/spatial/physics.hpp"
#include "sorrelwick/world/spatial/scene.hpp"

namespace sorrelwick::world::spatial {
namespace {

using common::Vector3;
using common::WorldPosition;

constexpr std::uint32_t kLandblock = 0x7F7F0000;

SpatialScene scene_with_boxes() {
  SpatialScene scene = SpatialScene::new_with_physics(std::make_shared<BasicSpatialPhysics>());
  std::mt19937 rng(77);
  std::uniform_int_distribution<std::uint32_t> grid_cell(1, 64);
  std::uniform_real_distribution<float> unit(0.0F, 1.0F);
  const Vector3 origin = common::landblock_origin(kLandblock);
  for (std::uint32_t i = 0; i < 600; ++i) {
    const std::uint32_t cell = kLandblock | grid_cell(rng);
    const std::uint32_t index = (cell & 0xFFFFU) - 1;
    const float x = origin.x + static_cast<float>(index >> 3) * 24.0F + unit(rng) * 20.0F;
    const float y = origin.y + static_cast<float>(index & 7U) * 24.0F + unit(rng) * 20.0F;
    // Every seventh box is not collidable; every fifth repeats the previous box's shape, so that
    // ties between boxes of different cells occur.
    BuildingAabbEntry e{{{x, y, 0}, {x + 1 + unit(rng) * 5, y + 1 + unit(rng) * 5, 4}}, kLandblock, 0x02000000U + i, 0,
                        0, i % 7 != 0};
    scene.insert_building_aabb(cell, e);
    if (i % 5 == 0) {
      e.source_id += 0x10000;
      scene.insert_building_aabb(kLandblock | grid_cell(rng), e);
    }
  }
  // Boxes under an interior cell and under the bare landblock key.
  scene.insert_building_aabb(kLandblock | 0x0100, {{origin + Vector3{50, 50, 0}, origin + Vector3{54, 54, 4}}, kLandblock,
                                                   0x0200BEEF, 0, 0, true});
  scene.insert_building_aabb(kLandblock, {{origin + Vector3{60, 60, 0}, origin + Vector3{64, 64, 4}}, kLandblock,
                                          0x0200CAFE, 0, 0, true});
  return scene;
}

TEST(BuildingSweepTest, InPlaceSweepMatchesGatherThenSweep) {
  const SpatialScene scene = scene_with_boxes();
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> coord(0.0F, 192.0F);
  std::uniform_real_distribution<float> step(-30.0F, 30.0F);
  int hits = 0;
  for (int k = 0; k < 4000; ++k) {
    const Vector3 local{coord(rng), coord(rng), 1.0F};
    // Mostly outdoor grid cells (including the landblock's edges and corners); some interior,
    // bare-landblock and out-of-range identifiers.
    std::uint32_t cell = kLandblock | (static_cast<std::uint32_t>(local.x / 24.0F) * 8 +
                                       static_cast<std::uint32_t>(local.y / 24.0F) + 1);
    if (k % 13 == 0) cell = kLandblock | 0x0100;
    if (k % 17 == 0) cell = kLandblock;
    if (k % 19 == 0) cell = kLandblock | 65;
    const WorldPosition pose{cell, local, {}};
    const Vector3 delta{step(rng), step(rng), k % 3 == 0 ? 0.0F : step(rng) / 10};
    const auto gathered = sweep_sphere_against_aabbs(scene.building_aabbs_near_pose(pose), pose, delta);
    const auto in_place = sweep_sphere_against_buildings_near_pose(scene, pose, delta);
    ASSERT_EQ(gathered, in_place) << "sweep " << k;
    hits += in_place ? 1 : 0;
  }
  // The comparison means something only if both hits and misses occur.
  EXPECT_GT(hits, 400);
  EXPECT_LT(hits, 3600);
}

TEST(BuildingSweepTest, StationaryAndEmptyGiveNoHit) {
  const SpatialScene scene = scene_with_boxes();
  const SpatialScene empty = SpatialScene::new_with_physics(std::make_shared<BasicSpatialPhysics>());
  const WorldPosition pose{kLandblock | 28, {80, 80, 1}, {}};
  EXPECT_FALSE(sweep_sphere_against_buildings_near_pose(scene, pose, {1e-6F, 0, 0}));
  EXPECT_FALSE(sweep_sphere_against_buildings_near_pose(empty, pose, {30, 0, 0}));
  EXPECT_FALSE(sweep_sphere_against_buildings_near_pose(scene, {0, {80, 80, 1}, {}}, {30, 0, 0}));
}

}  // namespace
}  // namespace sorrelwick::world::spatial
