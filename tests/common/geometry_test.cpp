// SPDX-License-Identifier: MIT
#include <cmath>
#include <limits>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "sorrelwick/common/position.hpp"
#include "sorrelwick/common/triangle.hpp"
#include "sorrelwick/common/vector3.hpp"

namespace sorrelwick::common {
namespace {

// Covers the geometry helpers: closest points on collapsed triangles, the text form of floats and
// positions, and the arithmetic on cell ids. The expected values are written out by hand, and
// finite guards the triangle results against NaN and infinity before they are compared.
bool finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Degenerate triangles reach the edge and interior formulas with 0/0; the closest point must
// still be a point of the (segment-shaped) triangle, never NaN.
TEST(TriangleClosestPoint, DegenerateTrianglesGiveThePointOnTheSegment) {
  struct Case {
    Triangle t;
    Vector3 p;
    Vector3 expected;
  };
  // With a == b the triangle is the segment from x = 0 to x = 1, so (0.5, 1, 0) drops straight
  // down to (0.5, 0, 0). With all corners equal the answer is that corner, wherever the query
  // point lies.
  const Case cases[] = {
      {{{0, 0, 0}, {0, 0, 0}, {1, 0, 0}}, {0.5F, 1, 0}, {0.5F, 0, 0}},   // a == b
      {{{0, 0, 0}, {1, 0, 0}, {1, 0, 0}}, {0.25F, 2, 0}, {0.25F, 0, 0}},  // b == c
      {{{2, 0, 0}, {0, 0, 0}, {2, 0, 0}}, {1, -1, 0}, {1, 0, 0}},          // c == a
      {{{3, 3, 3}, {3, 3, 3}, {3, 3, 3}}, {0, 0, 0}, {3, 3, 3}},           // a point
      {{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {1.5F, 1, 0}, {1.5F, 0, 0}},    // collinear
  };
  for (const auto& c : cases) {
    const Vector3 got = c.t.closest_point(c.p);
    ASSERT_TRUE(finite(got)) << fmt::format("{}", got);
    EXPECT_NEAR(got.x, c.expected.x, 1e-6F);
    EXPECT_NEAR(got.y, c.expected.y, 1e-6F);
    EXPECT_NEAR(got.z, c.expected.z, 1e-6F);
  }
}

TEST(FloatText, MatchesTheStructureForm) {
  // Whole numbers keep a ".0", and exponents carry neither a plus sign nor padding zeros.
  EXPECT_EQ(float_text(1.0F), "1.0");
  EXPECT_EQ(float_text(-0.5F), "-0.5");
  EXPECT_EQ(float_text(0.0F), "0.0");
  EXPECT_EQ(float_text(1e-7F), "1e-7");
  EXPECT_EQ(float_text(1.5e20F), "1.5e20");
  EXPECT_EQ(float_text(std::numeric_limits<float>::quiet_NaN()), "NaN");
  EXPECT_EQ(float_text(-std::numeric_limits<float>::infinity()), "-inf");
  EXPECT_EQ(fmt::format("{}", Vector3{1, 2.5F, -3}), "Vector3 { x: 1.0, y: 2.5, z: -3.0 }");
  EXPECT_EQ(fmt::format("{}", WorldPosition{0x12340001, {1, 2, 3}, {}}),
            "WorldPosition { landblock_id: 305397761, coords: Vector3 { x: 1.0, y: 2.0, z: 3.0 }, "
            "rotation: Quaternion { w: 1.0, x: 0.0, y: 0.0, z: 0.0 } }");
}

TEST(CellIds, ClassifyAndConvert) {
  EXPECT_TRUE(is_outdoor_cell(0xA9B40000));
  EXPECT_TRUE(is_outdoor_cell(0xA9B40040));
  EXPECT_FALSE(is_indoor_cell(0xA9B400FF));  // bits 15..8 clear: outdoor, whatever the low byte
  EXPECT_TRUE(is_indoor_cell(0xA9B40100));
  // Id 0 belongs to neither class, so the two predicates are not complements.
  EXPECT_FALSE(is_outdoor_cell(0) || is_indoor_cell(0));
  EXPECT_TRUE(same_landblock(0x016C0155, 0x016C0001));
  EXPECT_FALSE(same_landblock(0x016C0155, 0x016D0155));
  EXPECT_EQ(landblock_of(0x016C0155), 0x016C);
  // The id's top two bytes are the block's x and y, each worth 192 units: 1 * 192 + 12 = 204 and
  // 0x6C * 192 - 60 = 20676. z passes through unchanged.
  const Vector3 world = local_to_world(0x016C0155, {12, -60, 5});
  EXPECT_EQ(world, (Vector3{204, 20676, 5}));
  // Another cell of the same block gives the same origin. The result stays at y = -60, outside the
  // block, because the id picks the origin and not the point.
  EXPECT_EQ(world_to_local(0x016C0001, world), (Vector3{12, -60, 5}));
}

}  // namespace
}  // namespace sorrelwick::common
