// SPDX-License-Identifier: MIT
// Scenarios of the geometry primitives: box transforms, headings, frustum culling and the
// triangle queries that collision relies on.

#include <cmath>
#include <numbers>
#include <optional>

#include "scenario_support.hpp"
#include "sorrelwick/common/aabb.hpp"
#include "sorrelwick/common/frustum.hpp"
#include "sorrelwick/common/quaternion.hpp"
#include "sorrelwick/common/triangle.hpp"
#include "sorrelwick/common/vector3.hpp"

namespace sorrelwick::scenarios {

namespace {

using common::Aabb;
using common::Frustum;
using common::Plane;
using common::Quaternion;
using common::Triangle;
using common::Vector3;
using support::expect_float;

constexpr float kHalfPi = std::numbers::pi_v<float> / 2;
constexpr float kPi = std::numbers::pi_v<float>;

void expect_vector(const Vector3& actual, const Vector3& expected, std::string_view what) {
  expect_float(actual.x, expected.x, fmt::format("{} x", what));
  expect_float(actual.y, expected.y, fmt::format("{} y", what));
  expect_float(actual.z, expected.z, fmt::format("{} z", what));
}

// A yaw of 45 degrees: w = cos 22.5°, z = sin 22.5° (0.92388, 0.38268 to five places; the
// rounded values are not quite a unit quaternion and would stretch the box by a few ulp).
const Quaternion kYaw45{std::cos(kPi / 8), 0, 0, std::sin(kPi / 8)};
// A yaw of 90 degrees: w = z = cos 45° (0.70711).
const Quaternion kYaw90{std::cos(kPi / 4), 0, 0, std::sin(kPi / 4)};

// The distance between two headings on the circle, so that 2π - ε counts as next to 0.
float angular_distance(float a, float b) {
  const float d = std::fabs(std::remainder(a - b, 2 * kPi));
  return d;
}

void box_rotated_45_degrees_and_moved() {
  const Aabb box{{-1, -1, -1}, {1, 1, 1}};
  const Aabb moved = box.transform_by(kYaw45, {10, 0, 0});
  expect_vector(moved.min, {8.585787F, -1.4142135F, -1.0F}, "min");
  expect_vector(moved.max, {11.414213F, 1.4142135F, 1.0F}, "max");
}

void invalid_box_transforms_to_itself() {
  const Aabb inverted{{2, -1, -1}, {1, 1, 1}};  // min.x > max.x
  Check::equal(inverted.transform_by(kYaw45, {10, 5, 3}), inverted, "inverted box");
}

void headings_of_rotations_and_directions() {
  struct Case {
    const char* what;
    float heading;
    float expected;
  };
  const Vector3 origin{};
  const Case cases[] = {
      {"identity rotation faces north", Quaternion::identity().to_heading(), kHalfPi},
      {"yaw +90 degrees faces west", kYaw90.to_heading(), 0.0F},
      // With the rounded components the yaw is a hair past 90°: the heading wraps to just
      // below 2π, which is still west.
      {"yaw of about +90 degrees faces west", Quaternion{0.70711F, 0, 0, 0.70711F}.to_heading(), 0.0F},
      {"yaw 180 degrees faces south", Quaternion{0.0F, 0, 0, 1.0F}.to_heading(), 3 * kHalfPi},
      {"towards +y is north", origin.heading_to({0, 1, 0}), kHalfPi},
      {"towards +x is east", origin.heading_to({1, 0, 0}), kPi},
      {"towards -y is south", origin.heading_to({0, -1, 0}), 3 * kHalfPi},
      {"a point less than 0.001 away gives 0", origin.heading_to({0.0005F, 0.0005F, 0.0005F}), 0.0F},
      {"towards -x is west", origin.heading_to({-1, 0, 0}), 0.0F},
      {"straight above gives north", origin.heading_to({0, 0, 5}), kHalfPi},
  };
  for (const auto& c : cases) {
    Check::that(c.heading >= 0.0F && c.heading < 2 * kPi, fmt::format("{}: heading in [0, 2pi)", c.what));
    if (c.expected == 0.0F) {
      Check::that(angular_distance(c.heading, 0.0F) < 1e-4F, fmt::format("{}: expected 0, got {}", c.what, c.heading));
    } else {
      expect_float(c.heading, c.expected, c.what);
    }
  }
}

void frustum_rejects_box_behind_one_plane() {
  // A box 10 m on each side around the origin: planes x >= -10, x <= 10, and so on.
  Frustum f;
  f.planes = {Plane{{1, 0, 0}, 10}, Plane{{-1, 0, 0}, 10}, Plane{{0, 1, 0}, 10},
              Plane{{0, -1, 0}, 10}, Plane{{0, 0, 1}, 10}, Plane{{0, 0, -1}, 10}};
  struct Case {
    const char* what;
    Aabb box;
    bool expected;
  };
  const Case cases[] = {
      {"inside", {{-1, -1, -1}, {1, 1, 1}}, true},
      {"straddles the x <= 10 plane", {{9, 0, 0}, {11, 1, 1}}, true},
      {"wholly beyond x = 10", {{10.5F, 0, 0}, {12, 1, 1}}, false},
      {"wholly below z = -10", {{0, 0, -20}, {1, 1, -11}}, false},
      {"touching a plane counts as inside", {{10, 0, 0}, {12, 1, 1}}, true},
      {"beyond two planes at once", {{10.5F, 10.5F, 0}, {11, 11, 1}}, false},
  };
  for (const auto& c : cases) {
    Check::equal(f.intersects_aabb(c.box), c.expected, c.what);
  }
  // The conservative case: two side planes meeting at an apex. The box lies outside the wedge,
  // below its apex, yet each plane alone sees one of its corners on the inside.
  Frustum wedge;
  wedge.planes = {Plane{Vector3{1, 1, 0}.normalized(), 0}, Plane{Vector3{-1, 1, 0}.normalized(), 0},
                  Plane{{0, 0, 1}, 100}, Plane{{0, 0, -1}, 100}, Plane{{0, 1, 0}, 100}, Plane{{0, -1, 0}, 100}};
  Check::that(wedge.intersects_aabb({{-1, -1.5F, 0}, {1, -0.5F, 1}}), "a box outside near the apex is accepted");
}

void degenerate_and_vertical_triangles() {
  const Triangle collinear{{0, 0, 0}, {1, 1, 1}, {2, 2, 2}};
  Check::that(!collinear.plane().has_value(), "collinear triangle has no plane");
  Check::that(!collinear.z_at_xy(1, 1).has_value(), "collinear triangle has no height");

  const Triangle wall{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};  // the plane y = 0
  const auto plane = wall.plane();
  Check::that(plane.has_value(), "a wall has a plane");
  expect_vector(plane->normal, {0, -1, 0}, "wall normal");
  Check::that(!wall.z_at_xy(0.2F, 0).has_value(), "a wall has no height");

  const Triangle floor{{0, 0, 2}, {4, 0, 2}, {0, 4, 2}};
  expect_vector(floor.plane()->normal, {0, 0, 1}, "counter-clockwise from above faces up");
  expect_float(floor.plane()->d, -2.0F, "floor offset");
  // Height is defined off the triangle too.
  const Triangle ramp{{0, 0, 0}, {10, 0, 5}, {0, 10, 0}};
  expect_float(*ramp.z_at_xy(20, 3), 10.0F, "ramp height beyond the triangle");
  Check::equal(ramp.aabb(), Aabb{{0, 0, 0}, {10, 10, 5}}, "ramp box");
}

void closest_point_in_each_region() {
  const Triangle t{{0, 0, 0}, {4, 0, 0}, {0, 4, 0}};
  struct Case {
    const char* what;
    Vector3 p;
    Vector3 expected;
  };
  const Case cases[] = {
      {"vertex a", {-1, -1, 3}, {0, 0, 0}},
      {"vertex b", {6, -1, 0}, {4, 0, 0}},
      {"edge ab", {2, -3, 1}, {2, 0, 0}},
      {"vertex c", {-1, 6, 0}, {0, 4, 0}},
      {"edge ac", {-2, 1, 0}, {0, 1, 0}},
      {"edge bc", {3, 3, 0}, {2, 2, 0}},
      {"interior, projected onto the face", {1, 1, 5}, {1, 1, 0}},
  };
  for (const auto& c : cases) {
    const Vector3 got = t.closest_point(c.p);
    Check::that(std::fabs(got.x - c.expected.x) < 1e-5F && std::fabs(got.y - c.expected.y) < 1e-5F &&
                    std::fabs(got.z - c.expected.z) < 1e-5F,
                fmt::format("{}: expected {}, got {}", c.what, c.expected, got));
  }
}

}  // namespace

void register_geometry_scenarios(std::vector<Scenario>& out) {
  out.push_back({"geometry/box_rotated_45_degrees_and_moved", box_rotated_45_degrees_and_moved});
  out.push_back({"geometry/invalid_box_transforms_to_itself", invalid_box_transforms_to_itself});
  out.push_back({"geometry/headings_of_rotations_and_directions", headings_of_rotations_and_directions});
  out.push_back({"geometry/frustum_rejects_box_behind_one_plane", frustum_rejects_box_behind_one_plane});
  out.push_back({"geometry/degenerate_and_vertical_triangles", degenerate_and_vertical_triangles});
  out.push_back({"geometry/closest_point_in_each_region", closest_point_in_each_region});
}

}  // namespace sorrelwick::scenarios
