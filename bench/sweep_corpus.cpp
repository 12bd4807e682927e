// SPDX-License-Identifier: MIT
#include "sweep_corpus.hpp"

#include <cmath>
#include <memory>
#include <random>

#include "sorrelwick/world/spatial/physics.hpp"

namespace sorrelwick::bench::sweeps {
namespace {

using common::Vector3;
using world::spatial::BuildingAabbEntry;

// The low 16 bits stay zero so that a grid cell number from 1 to 64 can be OR-ed in.
constexpr std::uint32_t kCentre = 0x7F7F0000;
constexpr int kBoxes = 2000;
constexpr int kSweeps = 1024;

// Grows each box by the sphere's radius on all six sides and tests the centre point against it,
// edges included. Growing keeps the corners square, so a start diagonally off a corner can be
// rejected although the sphere would just miss the box. It scans the whole list, so a box filed
// under any cell counts.
bool inside_grown(const std::vector<BuildingAabbEntry>& boxes, const Vector3& p) {
  for (const auto& b : boxes) {
    if (p.x >= b.aabb.min.x - kRadius && p.x <= b.aabb.max.x + kRadius && p.y >= b.aabb.min.y - kRadius &&
        p.y <= b.aabb.max.y + kRadius && p.z >= b.aabb.min.z - kRadius && p.z <= b.aabb.max.z + kRadius) {
      return true;
    }
  }
  return false;
}

// Two triangles per square a, b, c, d (in order round the square).
void quad(std::vector<common::Triangle>& out, Vector3 a, Vector3 b, Vector3 c, Vector3 d) {
  out.push_back({a, b, c});
  out.push_back({a, c, d});
}

// Builds the room with its low corner at o. Floor and ceiling give 25 squares each, the walls 4 x
// 5 x 2 = 40 and the pillars 16; at two triangles per square that makes 212.
std::vector<common::Triangle> room(const Vector3& o) {
  std::vector<common::Triangle> t;
  constexpr float kSide = 10.0F;
  constexpr float kHeight = 4.0F;
  constexpr float kStep = 2.0F;
  for (float x = 0; x < kSide; x += kStep) {
    for (float y = 0; y < kSide; y += kStep) {
      const Vector3 p = o + Vector3{x, y, 0};
      quad(t, p, p + Vector3{kStep, 0, 0}, p + Vector3{kStep, kStep, 0}, p + Vector3{0, kStep, 0});
      const Vector3 q = p + Vector3{0, 0, kHeight};
      quad(t, q, q + Vector3{0, kStep, 0}, q + Vector3{kStep, kStep, 0}, q + Vector3{kStep, 0, 0});
    }
  }
  for (float s = 0; s < kSide; s += kStep) {
    for (float z = 0; z < kHeight; z += kStep) {
      const Vector3 up{0, 0, kStep};
      const Vector3 along_x{kStep, 0, 0};
      const Vector3 along_y{0, kStep, 0};
      const Vector3 south = o + Vector3{s, 0, z};
      quad(t, south, south + along_x, south + along_x + up, south + up);
      const Vector3 north = o + Vector3{s, kSide, z};
      quad(t, north, north + up, north + along_x + up, north + along_x);
      const Vector3 west = o + Vector3{0, s, z};
      quad(t, west, west + up, west + along_y + up, west + along_y);
      const Vector3 east = o + Vector3{kSide, s, z};
      quad(t, east, east + along_y, east + along_y + up, east + up);
    }
  }
  // Four pillars of 1 x 1 m, floor to ceiling: their four sides.
  for (const Vector3 c : {Vector3{3, 3, 0}, Vector3{7, 3, 0}, Vector3{3, 7, 0}, Vector3{7, 7, 0}}) {
    const Vector3 p = o + c - Vector3{0.5F, 0.5F, 0};
    const Vector3 up{0, 0, kHeight};
    const Vector3 x{1, 0, 0};
    const Vector3 y{0, 1, 0};
    quad(t, p, p + up, p + x + up, p + x);
    quad(t, p + y, p + y + x, p + y + x + up, p + y + up);
    quad(t, p, p + y, p + y + up, p + up);
    quad(t, p + x, p + x + up, p + x + y + up, p + x + y);
  }
  return t;
}

bool in_pillar(const Vector3& local) {
  for (const float cx : {3.0F, 7.0F}) {
    for (const float cy : {3.0F, 7.0F}) {
      if (std::fabs(local.x - cx) < 0.5F + kRadius && std::fabs(local.y - cy) < 0.5F + kRadius) return true;
    }
  }
  return false;
}

Corpus build() {
  Corpus c{world::spatial::SpatialScene::new_with_physics(std::make_shared<world::spatial::BasicSpatialPhysics>()),
           {}, {}, {}, {}};
  // One generator with a fixed seed feeds everything below, so an added, removed or reordered draw
  // changes all the geometry and sweeps that follow it.
  std::mt19937 rng(4242);
  std::uniform_int_distribution<int> neighbour(-1, 1);
  std::uniform_int_distribution<std::uint32_t> grid_cell(1, 64);
  std::uniform_real_distribution<float> unit(0.0F, 1.0F);
  constexpr float kTwoPi = 6.2831853F;

  for (int i = 0; i < kBoxes; ++i) {
    // A negative offset works through unsigned wraparound: -1 and -1 give 0xFEFF0000, and adding
    // kCentre yields 0x7E7E0000.
    const std::uint32_t landblock =
        kCentre + static_cast<std::uint32_t>((neighbour(rng) * 0x100 + neighbour(rng)) << 16);
    const std::uint32_t cell = landblock | grid_cell(rng);
    const Vector3 origin = common::landblock_origin(cell);
    const std::uint32_t index = (cell & 0xFFFFU) - 1;
    // The high bits of index pick the x column and the low three the y row, 24 m apart. An offset
    // below 18 m plus a width of at most 6 m keeps the box within the cell it is filed under,
    // which a lookup by neighbouring cells relies on.
    const float x = origin.x + static_cast<float>(index >> 3) * 24.0F + unit(rng) * 18.0F;
    const float y = origin.y + static_cast<float>(index & 7U) * 24.0F + unit(rng) * 18.0F;
    const BuildingAabbEntry entry{{{x, y, 0}, {x + 2 + unit(rng) * 4, y + 2 + unit(rng) * 4, 4}},
                                  landblock, 0x02000000U + static_cast<std::uint32_t>(i), 0, 0, true};
    c.scene.insert_building_aabb(cell, entry);
    c.boxes.push_back(entry);
  }
  const Vector3 centre_origin = common::landblock_origin(kCentre);
  // Draws until enough starts are accepted; a rejected one uses up its two draws and leaves no
  // entry.
  while (c.box_sweeps.size() < kSweeps) {
    const Vector3 local{unit(rng) * 191.0F, unit(rng) * 191.0F, 1.0F};
    // The boxes are in world space while the pose stays relative to its landblock, hence the added
    // origin. Only the start is checked, so the path may still hit a box.
    if (inside_grown(c.boxes, centre_origin + local)) continue;
    const float heading = unit(rng) * kTwoPi;
    const float length = 2.0F + unit(rng) * 4.0F;
    // Inverse of the box placement: local (80, 80) gives 3 * 8 + 3 + 1 = 28. Coordinates stay
    // under 192, so the result never exceeds 64.
    const auto cell = kCentre | (static_cast<std::uint32_t>(local.x / 24.0F) * 8 + static_cast<std::uint32_t>(local.y / 24.0F) + 1);
    c.box_sweeps.push_back({{cell, local, {}}, {std::cos(heading) * length, std::sin(heading) * length, 0}});
  }

  const Vector3 room_origin = centre_origin + Vector3{50, 50, 0};
  c.mesh = room(room_origin);
  for (const auto& t : c.mesh) c.scene.insert_cell_triangle(kMeshCell, t);
  while (c.mesh_sweeps.size() < kSweeps) {
    // Keeps the centre at least one radius from the walls and 0.1 m more than that from floor and
    // ceiling, so z runs from 0.5 to 3.5.
    const Vector3 local{kRadius + unit(rng) * (10 - 2 * kRadius), kRadius + unit(rng) * (10 - 2 * kRadius),
                        kRadius + 0.1F + unit(rng) * (4 - 2 * kRadius - 0.2F)};
    if (in_pillar(local)) continue;
    const float heading = unit(rng) * kTwoPi;
    // Within half a radian up or down; dir below has unit length, so length is the true distance
    // travelled.
    const float pitch = (unit(rng) - 0.5F) * 1.0F;
    const float length = 1.0F + unit(rng) * 3.0F;
    const Vector3 dir{std::cos(heading) * std::cos(pitch), std::sin(heading) * std::cos(pitch), std::sin(pitch)};
    const Vector3 start = room_origin + local;
    c.mesh_sweeps.push_back({start, start + dir * length});
  }
  return c;
}

}  // namespace

// Callers fetch this before their timed loop, which keeps the building cost out of the
// measurement.
const Corpus& corpus() {
  static const Corpus c = build();
  return c;
}

}  // namespace sorrelwick::bench::sweeps
