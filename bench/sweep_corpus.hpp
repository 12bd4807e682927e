// SPDX-License-Identifier: MIT
#pragma once

// The sweep workload shared by spatial_bench.cpp and the Bullet comparison, so that both sweep
// the same spheres against the same geometry:
// - boxes: 2,000 building boxes (2 to 6 m wide, 4 m high) over the outdoor grid cells of the 3x3
//   landblocks around 0x7F7F, filed by cell in a scene; 1,024 sweeps of a sphere of radius 0.4,
//   2 to 6 m long, level at 1 m above the ground, from points of the centre landblock that lie
//   outside every grown box, in random horizontal directions;
// - mesh: one interior cell, a 10 x 10 x 4 m room whose floor, ceiling and walls are split into
//   2 m squares, with four 1 m pillars (212 triangles); 1,024 sweeps of the same sphere, 1 to 4 m
//   long in random directions, from points inside the room clear of the pillars.
// Everything is in world space.

#include <cstdint>
#include <vector>

#include "sorrelwick/common/position.hpp"
#include "sorrelwick/common/triangle.hpp"
#include "sorrelwick/world/spatial/scene.hpp"

namespace sorrelwick::bench::sweeps {

inline constexpr float kRadius = 0.4F;
inline constexpr std::uint32_t kMeshCell = 0x7F7F0100;

struct BoxSweep {
  common::WorldPosition pose;  // the start, in the cell it lies in
  common::Vector3 delta;
};

struct MeshSweep {
  common::Vector3 start;
  common::Vector3 end;
};

struct Corpus {
  world::spatial::SpatialScene scene;
  std::vector<world::spatial::BuildingAabbEntry> boxes;  // every box once, in insertion order
  std::vector<BoxSweep> box_sweeps;
  std::vector<common::Triangle> mesh;
  std::vector<MeshSweep> mesh_sweeps;
};

/// Built once, on first use.
const Corpus& corpus();

}  // namespace sorrelwick::bench::sweeps
