// SPDX-License-Identifier: MIT
// One physics step and one sphere sweep in a loaded scene, each beside an unindexed baseline;
// and the sphere sweeps of sweep_corpus.hpp against boxes and against a cell mesh, which
// peers/bullet_peer.cpp repeats with Bullet.
//
//   build/release/bench/sorrelwick_bench --benchmark_filter='^spatial/'
//
// Scene: 9 landblocks (a 3 × 3 block around 0x7F7F), 2,000 building boxes spread over their
// outdoor grid cells, 20,000 cell triangles over 90 interior cells. Batch: 500 bodies, half driven
// by a velocity, half by grounded motion, one of them the local player's drive, stepped by 1/60 s.
//
// The scene files building boxes by cell, so gathering the boxes near a pose asks at most nine
// lists. The baselines keep the boxes in one flat list and scan all of it for each of the nine
// cells (the same order, hence the same result), which is what an unindexed store would do.

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "sorrelwick/world/spatial/box_sweep.hpp"
#include "sorrelwick/world/spatial/building_sweep.hpp"
#include "sorrelwick/world/spatial/kinematics.hpp"
#include "sorrelwick/world/spatial/physics.hpp"
#include "sorrelwick/world/spatial/scene.hpp"
#include "sorrelwick/world/spatial/triangle_sweep.hpp"

#include "sweep_corpus.hpp"

namespace {

using namespace sorrelwick;
using world::spatial::BasicSpatialPhysics;
using world::spatial::BodyProjectionInput;
using world::spatial::BuildingAabbEntry;
using world::spatial::SpatialBodyId;
using world::spatial::SpatialScene;
using world::spatial::SpatialSolveBatch;
using world::spatial::SpatialSolveResult;

constexpr std::uint32_t kCentre = 0x7F7F0000;
constexpr int kBoxes = 2000;
constexpr int kTriangles = 20000;
constexpr int kBodies = 500;

struct Fixture {
  SpatialScene scene = SpatialScene::new_with_physics(std::make_shared<BasicSpatialPhysics>());
  // The same boxes, unindexed: (cell, entry) in insertion order.
  std::vector<std::pair<std::uint32_t, BuildingAabbEntry>> flat_boxes;
  SpatialSolveBatch batch;
  common::WorldPosition probe;

  Fixture() {
    std::mt19937 rng(12345);
    std::uniform_int_distribution<int> neighbour(-1, 1);
    std::uniform_int_distribution<std::uint32_t> grid_cell(1, 64);
    std::uniform_real_distribution<float> unit(0.0F, 1.0F);
    for (int i = 0; i < kBoxes; ++i) {
      const std::uint32_t landblock = kCentre + static_cast<std::uint32_t>((neighbour(rng) * 0x100 + neighbour(rng)) << 16);
      const std::uint32_t cell = landblock | grid_cell(rng);
      const common::Vector3 origin = common::landblock_origin(cell);
      const std::uint32_t index = (cell & 0xFFFFU) - 1;
      const float x = origin.x + static_cast<float>(index >> 3) * 24.0F + unit(rng) * 20.0F;
      const float y = origin.y + static_cast<float>(index & 7U) * 24.0F + unit(rng) * 20.0F;
      const BuildingAabbEntry entry{{{x, y, 0}, {x + 2 + unit(rng) * 4, y + 2 + unit(rng) * 4, 4}},
                                    landblock, 0x02000000U + static_cast<std::uint32_t>(i), 0, 0, true};
      scene.insert_building_aabb(cell, entry);
      flat_boxes.emplace_back(cell, entry);
    }
    for (int i = 0; i < kTriangles; ++i) {
      const std::uint32_t cell = kCentre + 0x0100U + static_cast<std::uint32_t>(i % 90);
      const common::Vector3 a{unit(rng) * 192, unit(rng) * 192, unit(rng) * 10};
      scene.insert_cell_triangle(cell, {a, a + common::Vector3{1, 0, 0}, a + common::Vector3{0, 1, 0}});
    }

    probe = common::WorldPosition{kCentre | 28, {80, 80, 0}, {}};
    const SpatialBodyId player = SpatialBodyId::local_player(common::Guid{1});
    for (int i = 0; i < kBodies; ++i) {
      const common::WorldPosition pose{kCentre | grid_cell(rng), {unit(rng) * 190, unit(rng) * 190, 0}, {}};
      using Basis = world::spatial::SolveProjectionBasis;
      if (i == 0) {
        batch.bodies.push_back({player, probe, std::nullopt, world::spatial::ContactState::Grounded});
      } else if (i % 2 == 0) {
        batch.bodies.push_back({SpatialBodyId::entity(common::Guid{static_cast<std::uint32_t>(i + 1)}), pose,
                                Basis{Basis::Velocity{{3, 1, 0}, {0, 0, 0.5F}}}, world::spatial::ContactState::Airborne});
      } else {
        batch.bodies.push_back({SpatialBodyId::entity(common::Guid{static_cast<std::uint32_t>(i + 1)}), pose,
                                Basis{Basis::GroundedMotion{{4, 0, 0}, {0, 0, 1}}}, world::spatial::ContactState::Grounded});
      }
    }
    batch.local_drive = world::spatial::SelfPlayerLocalDrive{std::nullopt, player, std::nullopt, {0.1F, 0.05F, 0}, true};
    batch.dt = world::spatial::StepDuration::from_nanoseconds(16'666'667);
  }

  // The boxes near a pose the way an unindexed store finds them: a full scan per grid cell.
  [[nodiscard]] std::vector<BuildingAabbEntry> near_pose_linear(const common::WorldPosition& pose) const {
    std::vector<BuildingAabbEntry> out;
    const std::uint32_t id = pose.landblock_id;
    const std::uint32_t index = id & 0xFFFFU;
    const auto column = static_cast<int>((index - 1) >> 3);
    const auto row = static_cast<int>((index - 1) & 7U);
    for (int dx = -1; dx <= 1; ++dx) {
      for (int dy = -1; dy <= 1; ++dy) {
        const int c = column + dx;
        const int r = row + dy;
        if (c < 0 || c > 7 || r < 0 || r > 7) continue;
        const std::uint32_t key = ((id & 0xFFFF0000U) | 1U) + static_cast<std::uint32_t>(c * 8 + r);
        for (const auto& [cell, entry] : flat_boxes) {
          if (cell == key && entry.collidable) out.push_back(entry);
        }
      }
    }
    return out;
  }
};

const Fixture& fixture() {
  static const Fixture f;
  return f;
}

// The built-in engine's dispatch, with a reduced local drive (the same gathering and collide-and-slide
// work, without the heading bookkeeping) whose candidate boxes come from the linear scan.
SpatialSolveResult solve_with_linear_scan(const Fixture& f) {
  const float dt = f.batch.dt.as_seconds();
  SpatialSolveResult result;
  result.bodies.reserve(f.batch.bodies.size());
  for (const BodyProjectionInput& input : f.batch.bodies) {
    if (f.batch.local_drive && f.batch.local_drive->body_id == input.body_id) {
      const auto boxes = f.near_pose_linear(input.pose);
      auto solved = world::spatial::advance_body_kinematics(input, dt);
      solved.pose = world::spatial::project_pose_by_velocity_with_collision(
          input.pose, f.batch.local_drive->displacement / dt, std::nullopt, boxes, dt);
      result.bodies.push_back(solved);
    } else if (const auto* g = input.basis->get_if<world::spatial::SolveProjectionBasis::GroundedMotion>()) {
      result.bodies.push_back(
          world::spatial::advance_grounded_body_kinematics(input, g->desired_local_velocity, g->desired_local_omega, dt));
    } else {
      result.bodies.push_back(world::spatial::advance_body_kinematics(input, dt));
    }
  }
  return result;
}

void BM_Solve500Bodies(benchmark::State& state) {
  const Fixture& f = fixture();
  const BasicSpatialPhysics physics;
  for (auto _ : state) {
    SpatialSolveResult r = physics.solve(f.batch, f.scene);
    benchmark::DoNotOptimize(r);
  }
  state.counters["per_body"] =
      benchmark::Counter(kBodies, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Solve500Bodies)->Name("spatial/solve_500");

void BM_Solve500BodiesLinearScanBaseline(benchmark::State& state) {
  const Fixture& f = fixture();
  for (auto _ : state) {
    SpatialSolveResult r = solve_with_linear_scan(f);
    benchmark::DoNotOptimize(r);
  }
  state.counters["per_body"] =
      benchmark::Counter(kBodies, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Solve500BodiesLinearScanBaseline)->Name("spatial/solve_500/linear_scan");

void BM_SweepNearPose(benchmark::State& state) {
  const Fixture& f = fixture();
  for (auto _ : state) {
    const auto boxes = f.scene.building_aabbs_near_pose(f.probe);
    auto hit = world::spatial::sweep_sphere_against_aabbs(boxes, f.probe, {30, 20, 0});
    benchmark::DoNotOptimize(hit);
  }
}
BENCHMARK(BM_SweepNearPose)->Name("spatial/sweep_near_pose");

void BM_SweepNearPoseLinearScanBaseline(benchmark::State& state) {
  const Fixture& f = fixture();
  for (auto _ : state) {
    const auto boxes = f.near_pose_linear(f.probe);
    auto hit = world::spatial::sweep_sphere_against_aabbs(boxes, f.probe, {30, 20, 0});
    benchmark::DoNotOptimize(hit);
  }
}
BENCHMARK(BM_SweepNearPoseLinearScanBaseline)->Name("spatial/sweep_near_pose/linear_scan");

// Both ways of gathering must give the same boxes in the same order, or the comparison is void.
const bool kSameBoxes = [] {
  const Fixture& f = fixture();
  if (f.scene.building_aabbs_near_pose(f.probe) != f.near_pose_linear(f.probe)) {
    std::abort();
  }
  return true;
}();

// A sphere of radius 0.4 swept against the building boxes near its start (the start's grid cell
// and its eight neighbours), read in place from the scene's lists.
void BM_SweepBoxes(benchmark::State& state) {
  const auto& c = bench::sweeps::corpus();
  std::size_t i = 0;
  std::size_t hits = 0;
  for (auto _ : state) {
    const auto& s = c.box_sweeps[i];
    const auto hit = world::spatial::sweep_sphere_against_buildings_near_pose(c.scene, s.pose, s.delta);
    hits += hit ? 1U : 0U;
    benchmark::DoNotOptimize(hit);
    if (++i == c.box_sweeps.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["hit_fraction"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_SweepBoxes)->Name("spatial/sweep_boxes");

// The same sweeps with the boxes first gathered into a list, as the physics step does (it sweeps
// one list several times).
void BM_SweepGatheredBoxes(benchmark::State& state) {
  const auto& c = bench::sweeps::corpus();
  std::size_t i = 0;
  std::size_t hits = 0;
  for (auto _ : state) {
    const auto& s = c.box_sweeps[i];
    const auto boxes = c.scene.building_aabbs_near_pose(s.pose);
    const auto hit = world::spatial::sweep_sphere_against_aabbs(boxes, s.pose, s.delta);
    hits += hit ? 1U : 0U;
    benchmark::DoNotOptimize(hit);
    if (++i == c.box_sweeps.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["hit_fraction"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_SweepGatheredBoxes)->Name("spatial/sweep_boxes/gather_then_sweep");

// The same sphere swept against the triangles of one interior cell.
void BM_SweepMesh(benchmark::State& state) {
  const auto& c = bench::sweeps::corpus();
  const std::uint32_t cells[] = {bench::sweeps::kMeshCell};
  std::size_t i = 0;
  std::size_t hits = 0;
  for (auto _ : state) {
    const auto& s = c.mesh_sweeps[i];
    const auto hit = c.scene.sweep_sphere_against_cell_mesh(cells, s.start, s.end, bench::sweeps::kRadius);
    hits += hit ? 1U : 0U;
    benchmark::DoNotOptimize(hit);
    if (++i == c.mesh_sweeps.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["hit_fraction"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_SweepMesh)->Name("spatial/sweep_mesh");

}  // namespace
