// SPDX-License-Identifier: MIT
// Scenarios of the salvage preview: how many units items yield with the player's skills, and how
// the units, items and workmanship fill bags of 100.

#include <cstdint>
#include <string>
#include <vector>

#include "scenario_support.hpp"
#include "sorrelwick/world/crafting/salvage.hpp"

namespace sorrelwick::scenarios {

namespace {

using world::crafting::SalvageBag;
using world::crafting::SalvageInput;
using world::crafting::SalvageSkills;
using world::crafting::kSalvageItemType;

std::string describe(const std::vector<SalvageBag>& bags) {
  std::string out;
  for (const auto& b : bags) {
    out += fmt::format("[material {} units {} workmanship {}]", b.material, b.units, b.workmanship);
  }
  return out;
}

void expect_bags(const std::vector<SalvageBag>& actual, const std::vector<SalvageBag>& expected, std::string_view what) {
  Check::that(actual == expected, fmt::format("{}: expected {}, got {}", what, describe(expected), describe(actual)));
}

void one_stack_fills_a_bag_and_spills_into_a_second() {
  const SalvageInput input{64, 0x1, 6, 0, 10, 1};
  const SalvageSkills skills{387, 50, 0};
  // a = floor(387 / 194 x 10) = 19, b = floor(50 / 194 x 10) = 2, c = 10:
  // max(20 x 6, 6 x min(10, 3)) = 120.
  Check::equal(world::crafting::salvage_amount(input, skills), 120U, "units");
  const auto preview = world::crafting::predict_salvage_preview(std::vector<SalvageInput>{input}, skills);
  // The stack's whole workmanship and size go with each bag it touches.
  expect_bags(preview.bags, {{10.0, 100, 64}, {10.0, 20, 64}}, "bags");
  Check::equal(preview.input_count, std::size_t{1}, "input count");
}

void salvage_overflowing_a_bag_splits_its_items() {
  const std::vector<SalvageInput> inputs{
      {64, 256, 3, 0, 10, 1},
      {64, kSalvageItemType, 1, 80, 40, 8},
  };
  const SalvageSkills skills{387, 0, 0};
  Check::equal(world::crafting::salvage_amount(inputs[0], skills), 60U, "the item yields 60 (a = 19)");
  Check::equal(world::crafting::salvage_amount(inputs[1], skills), 80U, "salvage yields its units");

  const auto preview = world::crafting::predict_salvage_preview(inputs, skills);
  // First bag: 60 units with sum 30 over 3 items; the salvage adds 40 units, 4 of its 8 items and
  // 40 - 20 held back: sum 50 over 7. Second bag: 40 units, the other 4 items, sum 20.
  expect_bags(preview.bags, {{50.0 / 7.0, 100, 64}, {5.0, 40, 64}}, "bags");
  Check::equal(preview.input_count, std::size_t{2}, "input count");
}

void skills_and_materials_shape_the_bags() {
  // Augmentations raise the salvaging term: 194 / 194 x 10 x (2 x 0.25 + 1) = 15.
  const SalvageInput plate{20, 0x2, 1, 0, 10, 1};
  Check::equal(world::crafting::salvage_amount(plate, {194, 0, 2}), 16U, "(15 + 1) x 1");
  // Tinkering alone is capped by the rounded workmanship: min(10, 20 + 1) = 10.
  Check::equal(world::crafting::salvage_amount(plate, {0, 388, 0}), 10U, "tinkering capped at workmanship");
  // Without skills an item still yields one unit per stacked item.
  Check::equal(world::crafting::salvage_amount({20, 0x2, 0, 0, 0, 0}, {}), 1U, "no skill, no workmanship");
  // Workmanship is per merged item: 10 over 4 items is 2.5, rounded half away from zero to 3.
  Check::equal(world::crafting::salvage_amount({20, 0x2, 1, 0, 10, 4}, {0, 1000, 0}), 3U, "per-item workmanship");

  const std::vector<SalvageInput> inputs{
      {20, 0x2, 1, 0, 10, 1},              // 16 units of material 20
      {21, 0x2, 1, 0, 6, 1},               // floor(194 / 194 x 6 x 1.5) = 9: 10 units of material 21
      {20, kSalvageItemType, 1, 0, 50, 2},  // salvage without units: nothing to pack
      {20, 0x2, 2, 0, 4, 1},               // floor(6) + 1 = 7, times 2: 14 more of material 20
  };
  const auto preview = world::crafting::predict_salvage_preview(inputs, {194, 0, 2});
  expect_bags(preview.bags, {{6.0, 30, 20}, {6.0, 10, 21}}, "one bag per material");
  Check::equal(preview.input_count, std::size_t{4}, "every input counts");
}

}  // namespace

void register_salvage_scenarios(std::vector<Scenario>& out) {
  out.push_back({"salvage/one_stack_fills_a_bag_and_spills_into_a_second",
                 one_stack_fills_a_bag_and_spills_into_a_second});
  out.push_back({"salvage/salvage_overflowing_a_bag_splits_its_items", salvage_overflowing_a_bag_splits_its_items});
  out.push_back({"salvage/skills_and_materials_shape_the_bags", skills_and_materials_shape_the_bags});
}

}  // namespace sorrelwick::scenarios
