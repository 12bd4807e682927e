// SPDX-License-Identifier: MIT
// Scenarios of cell identifiers and positions: the outdoor grid, cell normalisation and the
// landblock-crossing projection, including interior cells and the map edge.

#include <cmath>
#include <limits>
#include <optional>

#include "scenario_support.hpp"
#include "sorrelwick/common/guid.hpp"
#include "sorrelwick/common/position.hpp"

namespace sorrelwick::scenarios {

namespace {

using common::project_pose_by_offset;
using common::Quaternion;
using common::Vector3;
using common::WorldPosition;
using support::describe;
using support::expect_float;

// A recognisable rotation, to show that no projection touches it.
constexpr Quaternion kTurned{0.92388F, 0, 0, 0.38268F};

// Coordinates go through world space, where a float keeps about 2 mm of precision at the far
// end of the map; the examples print the local values rounded. `tolerance` 0 asks for the
// exact value (within a few ulp), anything else is an absolute bound in metres.
void expect_pose(const WorldPosition& actual, std::uint32_t id, const Vector3& coords, std::string_view what,
                 float tolerance = 0.0F) {
  // Identifiers are compared as hex text of fixed width, so a failure message shows the landblock
  // and cell digits directly instead of a decimal number.
  Check::equal(fmt::format("{:#010x}", actual.landblock_id), fmt::format("{:#010x}", id), fmt::format("{} id", what));
  const float got[] = {actual.coords.x, actual.coords.y, actual.coords.z};
  const float want[] = {coords.x, coords.y, coords.z};
  for (int axis = 0; axis < 3; ++axis) {
    const auto label = fmt::format("{} {}", what, "xyz"[axis]);
    // Zero works as a switch here, not as a bound of zero metres. Callers leave it at the default
    // where the expected values are exact in a float, such as 108 + 5 = 113.
    if (tolerance == 0.0F) {
      expect_float(got[axis], want[axis], label);
    } else {
      // The test is phrased as "within tolerance", so a NaN coordinate fails it: a comparison with
      // NaN is false.
      Check::that(std::fabs(got[axis] - want[axis]) <= tolerance,
                  fmt::format("{}: expected {} within {}, got {}", label, want[axis], tolerance, got[axis]));
    }
  }
  // The expected rotation is fixed, so a pose given to this helper must have been built with
  // kTurned.
  Check::equal(actual.rotation, kTurned, fmt::format("{} rotation", what));
}

void guid_text_is_eight_upper_case_hex_digits() {
  Check::equal(fmt::format("{}", common::Guid{0x5000000A}), std::string("0x5000000A"), "0x5000000A");
  Check::equal(fmt::format("{}", common::Guid{0x1F}), std::string("0x0000001F"), "0x1F");
  Check::equal(fmt::format("{}", common::Guid::null()), std::string("0x00000000"), "null guid");
  Check::that(common::Guid::null().is_null() && common::Guid{} == common::Guid::null(), "null is 0");
}

// Cells are 24 m squares, eight to a side, numbered from 1 with y running fastest: floor(x / 24) *
// 8 + floor(y / 24) + 1. For (84, 7) that is 3 * 8 + 0 + 1 = 25, or 0x19. The identifier starts
// with a cell half of 0, so the result can come from the coordinates alone.
void outdoor_cell_derived_from_coordinates() {
  const WorldPosition bare{0xA9B40000, {84, 7, 0}, kTurned};
  Check::equal(describe(bare.derived_outdoor_cell_id()), fmt::format("{}", 0x19), "cell of (84, 7)");
  Check::equal(bare.normalize_outdoor_cell().landblock_id, 0xA9B40019u, "current cell");

  struct Case {
    float x, y;
    std::uint32_t cell;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Both sides of the 24 m boundary are covered, and so are values outside the landblock. Each
  // axis index is held within 0 to 7: 192 and 500 count as 7, -3 counts as 0, and NaN ends up in
  // cell 1. (24, 47.9) gives 1 * 8 + 1 + 1 = 10, or 0x0A.
  const Case grid[] = {
      {0, 0, 0x01},        {0, 24, 0x02},     {24, 0, 0x09},      {191, 191, 0x40},
      {192, 5, 0x39},      {500, 500, 0x40},  {191.99F, 0, 0x39}, {-3, -3, 0x01},
      {nan, nan, 0x01},    {23.999F, 0, 0x01}, {24, 47.9F, 0x0A},
  };
  for (const auto& c : grid) {
    const WorldPosition p{0x12340001, {c.x, c.y, 0}, {}};
    Check::equal(describe(p.derived_outdoor_cell_id()), fmt::format("{}", c.cell),
                 fmt::format("cell of ({}, {})", c.x, c.y));
  }
}

void normalize_touches_only_outdoor_cells() {
  // Cell 0x39 belongs to column 7, row 0, but (7, 57.94) lies in column 0, row 2, so the right
  // cell is 0 * 8 + 2 + 1 = 3.
  const WorldPosition stale{0x34190039, {7, 57.94F, 12.77F}, kTurned};
  const WorldPosition fixed = stale.normalize_outdoor_cell();
  Check::equal(fixed.landblock_id, 0x34190003u, "outdoor cell re-derived, landblock kept");
  Check::equal(fixed.coords, stale.coords, "coordinates unchanged");
  Check::equal(fixed.rotation, stale.rotation, "rotation unchanged");

  // At (50, 50) the grid formula would give 0x13. The absent result therefore comes from the
  // identifier, not from the coordinates.
  const WorldPosition nowhere{0, {50, 50, 0}, kTurned};
  Check::that(!nowhere.derived_outdoor_cell_id().has_value(), "identifier 0 has no outdoor cell");
  Check::equal(nowhere.normalize_outdoor_cell(), nowhere, "identifier 0 unchanged");

  // The same coordinates with 0x0155 in the low half: interior cells are not laid out on the
  // outdoor grid, so no index may be derived for them.
  const WorldPosition indoor{0x016C0155, {50, 50, 0}, kTurned};
  Check::that(!indoor.derived_outdoor_cell_id().has_value(), "interior cell has no outdoor cell");
  Check::equal(indoor.normalize_outdoor_cell(), indoor, "interior cell unchanged");
}

void projection_inside_a_landblock_rederives_the_cell() {
  // The move ends at (84, 113), so the cell is 3 * 8 + 4 + 1 = 29, or 0x1D.
  expect_pose(project_pose_by_offset({0x6D710000, {84, 108, 1.5F}, kTurned}, {0, 5, 0}, std::nullopt), 0x6D71001D,
              {84, 113, 1.5F}, "walk north in 0x6D71");
  // 57.94 has no exact float form and is rounded again once the landblock origin of 0x19 * 192 =
  // 4800 m is added, hence the bound of 1 mm.
  expect_pose(project_pose_by_offset({0x34190039, {6, 57.94F, 12.77F}, kTurned}, {1, 0, 0}, std::nullopt),
              0x34190003, {7, 57.94F, 12.77F}, "stale cell index corrected", 0.001F);
  // An outdoor hint is ignored.
  expect_pose(project_pose_by_offset({0x6D710000, {84, 108, 1.5F}, kTurned}, {0, 5, 0}, 0x01020003), 0x6D71001D,
              {84, 113, 1.5F}, "outdoor hint ignored");
}

void projection_with_indoor_hint_subtracts_target_origin() {
  // The result is measured from the origin of the hinted landblock. In x both landblocks have
  // index 1, so 180 + 20 stays 200, past 192 and not wrapped. In y the target lies one landblock
  // further north, so 188 + 10 - 192 = 6.
  const auto moved = project_pose_by_offset({0x016C0000, {180, 188, 0}, kTurned}, {20, 10, 0}, 0x016D0100);
  expect_pose(moved, 0x016D0100, {200, 6, 0}, "outdoor into the interior cell of the next landblock");
}

void indoor_projection_adds_without_wrapping() {
  const auto moved =
      project_pose_by_offset({0x016C0155, {12.108F, -60.660F, 0.005F}, kTurned}, {8.346F, 15.940F, 0}, std::nullopt);
  // Outdoors, y = -44.72 would mean the landblock to the south. Indoors it is an ordinary local
  // coordinate and the identifier must not change. The bound is wider here because floats near
  // 20,700 m are about 2 mm apart.
  expect_pose(moved, 0x016C0155, {20.454F, -44.720F, 0.005F}, "indoor stays indoor, negative y kept", 0.003F);
  // An outdoor hint does not pull a body out of its interior cell either.
  const auto hinted =
      project_pose_by_offset({0x016C0155, {12.108F, -60.660F, 0.005F}, kTurned}, {8.346F, 15.940F, 0}, 0x016C0001);
  Check::equal(hinted.landblock_id, 0x016C0155u, "outdoor hint ignored indoors");
}

void projection_crosses_landblocks_east_and_west() {
  // Landblock x index 5, y index 0x20.
  expect_pose(project_pose_by_offset({0x05200000, {190, 30, 0}, kTurned}, {4, 0, 0}, std::nullopt), 0x06200002,
              {2, 30, 0}, "crossing east");
  // 1 - 3 = -2 wraps to 190 in the landblock with x index 4. The cell is 7 * 8 + 1 + 1 = 58, or
  // 0x3A.
  expect_pose(project_pose_by_offset({0x05200000, {1, 30, 0}, kTurned}, {-3, 0, 0}, std::nullopt), 0x0420003A,
              {190, 30, 0}, "crossing west");
  // Going north changes the y index, the second byte: 195 wraps to 3 and 0x20 becomes 0x21.
  expect_pose(project_pose_by_offset({0x05200000, {100, 190, 0}, kTurned}, {0, 5, 0}, std::nullopt), 0x05210021,
              {100, 3, 0}, "crossing north");
}

void projection_saturates_at_the_map_edge() {
  // The index cannot go below 0, yet the coordinate still wraps, so the body lands at the far side
  // of the same landblock: x goes from 1 to 190.
  expect_pose(project_pose_by_offset({0x00100000, {1, 30, 0}, kTurned}, {-3, 0, 0}, std::nullopt), 0x0010003A,
              {190, 30, 0}, "west edge: index stays 0, x wraps");
  expect_pose(project_pose_by_offset({0xFF100000, {190, 30, 0}, kTurned}, {4, 0, 0}, std::nullopt), 0xFF100002,
              {2, 30, 0}, "east edge: index stays 255, x wraps");
  // Here the y index is the one held at 0. The cell for (30, 190) is 1 * 8 + 7 + 1 = 16, or 0x10.
  expect_pose(project_pose_by_offset({0x10000000, {30, 1, 0}, kTurned}, {0, -3, 0}, std::nullopt), 0x10000010,
              {30, 190, 0}, "south edge");
}

void tiny_offset_returns_pose_untouched() {
  // Two changes would show if the early return were skipped: the stale 0x39 would be repaired to
  // 0x03, or the interior hint would replace the identifier.
  const WorldPosition stale{0x34190039, {6, 57.94F, 12.77F}, kTurned};
  // Squared length 1e-8: below float epsilon, so nothing happens, not even the cell repair.
  const auto same = project_pose_by_offset(stale, {1e-4F, 0, 0}, 0x34190100);
  Check::equal(same, stale, "pose unchanged");
}

}  // namespace

// The scenario functions have internal linkage, so this list is the way they are reached from
// outside; a new one must be added here.
void register_position_scenarios(std::vector<Scenario>& out) {
  out.push_back({"guid/text_is_eight_upper_case_hex_digits", guid_text_is_eight_upper_case_hex_digits});
  out.push_back({"position/outdoor_cell_derived_from_coordinates", outdoor_cell_derived_from_coordinates});
  out.push_back({"position/normalize_touches_only_outdoor_cells", normalize_touches_only_outdoor_cells});
  out.push_back({"position/projection_inside_a_landblock_rederives_the_cell",
                 projection_inside_a_landblock_rederives_the_cell});
  out.push_back({"position/projection_with_indoor_hint_subtracts_target_origin",
                 projection_with_indoor_hint_subtracts_target_origin});
  out.push_back({"position/indoor_projection_adds_without_wrapping", indoor_projection_adds_without_wrapping});
  out.push_back({"position/projection_crosses_landblocks_east_and_west", projection_crosses_landblocks_east_and_west});
  out.push_back({"position/projection_saturates_at_the_map_edge", projection_saturates_at_the_map_edge});
  out.push_back({"position/tiny_offset_returns_pose_untouched", tiny_offset_returns_pose_untouched});
}

}  // namespace sorrelwick::scenarios
