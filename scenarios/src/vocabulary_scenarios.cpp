// SPDX-License-Identifier: MIT
// Scenarios of the shared vocabularies: attribute, vital and skill ids with their names, and the
// text form of the game's bit sets.

#include <string>

#include "scenario_support.hpp"
#include "sorrelwick/common/character_options.hpp"
#include "sorrelwick/common/physics_state.hpp"
#include "sorrelwick/common/stats.hpp"
#include "sorrelwick/common/usable_flags.hpp"

namespace sorrelwick::scenarios {

namespace {

using common::CharacterOption;
using common::CharacterOptions1;
using common::CharacterOptions2;
using common::CharacterOptionSet;
using common::PhysicsState;
using common::SkillType;
using common::UsableFlags;
using common::VitalType;
using support::describe;

// Pins down the fixed tables that turn numeric ids into enum values and names, and bit sets into
// text. Id lookups return an empty optional for ids outside the vocabulary, so the scenarios probe
// values just past the ends as well as valid ones. Names are the display form, which is not a
// mechanical split of the identifier: "Arms and Armor Repair" has a small "and". The option
// lookups tie the other two together, since an option resolves to a set and a bit within it.
void skill_and_attribute_names() {
  Check::equal(fmt::format("{}", SkillType::Summoning), std::string("Summoning"), "skill 54");
  Check::equal(fmt::format("{}", SkillType::MeleeDefense), std::string("Melee Defense"), "skill 6");
  Check::equal(fmt::format("{}", SkillType::ArmsAndArmorRepair), std::string("Arms and Armor Repair"), "skill 26");
  Check::that(!common::skill_type_from_id(0).has_value(), "0 is not a skill");
  Check::that(!common::skill_type_from_id(55).has_value(), "55 is not a skill");
  Check::that(common::skill_type_from_id(54) == SkillType::Summoning, "54 is Summoning");
  Check::equal(fmt::format("{}", common::AttributeType::Self), std::string("Self"), "attribute 6");
  Check::that(!common::attribute_type_from_id(7).has_value() && !common::attribute_type_from_id(0).has_value(),
              "attributes are 1 to 6");
}

// The server uses two ids for each vital, and both lead to the same value: 1 and 2 to Health, 3
// and 4 to Stamina, 5 and 6 to Mana.
void vital_ids_fold_onto_three_vitals() {
  // Indexed by server id, so position matters. The empty entries at 0 and 7 are the ids just
  // outside the range.
  const std::optional<VitalType> expected[] = {std::nullopt,       VitalType::Health, VitalType::Health,
                                               VitalType::Stamina, VitalType::Stamina, VitalType::Mana,
                                               VitalType::Mana,    std::nullopt};
  // The bound must match the length of the expected array, or the loop would read past its end.
  for (std::uint32_t id = 0; id < 8; ++id) {
    Check::that(common::vital_type_from_server_id(id) == expected[id], fmt::format("server vital id {}", id));
  }
}

// The text form lists the names of the set bits, joined by bars, and ends with a hex literal for
// bits that have no name. An empty set prints as 0x0, never as an empty string.
void bit_sets_print_single_bits_before_combinations() {
  struct Case {
    std::string got;
    const char* expected;
  };
  // from_bits_retain keeps bits without a name, so they can reach the text. 0x14 is 0x10 plus
  // 0x04, two named bits; 0x0A000004 names 0x04 and leaves 0x0A000000 for the literal. The value
  // 0x80000000 has a name in CharacterOptions1 but none in PhysicsState, so the same number prints
  // differently in each set.
  const Case cases[] = {
      {PhysicsState::from_bits_retain(0x14).to_string(), "ETHEREAL | IGNORE_COLLISIONS"},
      {CharacterOptions1::from_bits_retain(0x80000000).to_string(), "USE_CRAFT_SUCCESS_DIALOG"},
      {PhysicsState{}.to_string(), "0x0"},
      {UsableFlags::UNDEF.to_string(), "0x0"},
      // Named bits first, then what no name covers, as one lower-case hex literal.
      {PhysicsState::from_bits_retain(0x0A000004).to_string(), "ETHEREAL | 0xa000000"},
      {PhysicsState::from_bits_retain(0x80000000).to_string(), "0x80000000"},
      // A combination whose bits all have single names never shows.
      {UsableFlags::CONTAINED_VIEWED.to_string(), "CONTAINED | VIEWED"},
      // A combination with a bit of its own beyond the single names shows after them.
      {UsableFlags::SOURCE_CONTAINED_TARGET_OBJSELF_OR_CONTAINED.to_string(),
       "CONTAINED | SOURCE_CONTAINED_TARGET_CONTAINED | SOURCE_CONTAINED_TARGET_OBJSELF_OR_CONTAINED"},
      {fmt::format("{}", CharacterOptions2::DEFAULT),
       "HEAR_GENERAL_CHAT | HEAR_TRADE_CHAT | HEAR_LFG_CHAT | LEAD_MISSILE_TARGETS | "
       "CONFIRM_VOLATILE_RARE_USE | SHOW_HELM | SHOW_CLOAK"},
  };
  for (const auto& c : cases) {
    // The expected text doubles as the label of the check, which identifies the failing row.
    Check::equal(c.got, std::string(c.expected), c.expected);
  }
}

// An option is identified by set and bit together, because the two option words number their bits
// independently and a bit alone would be ambiguous.
void character_option_lookups_name_set_and_bit() {
  const auto craft = common::character_option_bit(CharacterOption::UseCraftingChanceOfSuccessDialog);
  Check::equal(fmt::format("{}", craft.set), std::string("CharacterOptions1"), "crafting dialog set");
  Check::equal(craft.bit, 0x80000000u, "crafting dialog bit");
  const auto helm = common::character_option_bit(CharacterOption::ShowYourHelmOrHeadGear);
  Check::that(helm.set == CharacterOptionSet::CharacterOptions2 && helm.bit == 0x00100000, "helm is SHOW_HELM");
  const auto trade = common::character_option_bit(CharacterOption::ListenToTradeChat);
  Check::that(trade.set == CharacterOptionSet::CharacterOptions2 && trade.bit == 0x00000200, "trade chat bit");
  // The leading hex digit 5 is 0101 in binary, so the top bit 0x80000000 is clear. That agrees
  // with the check below that the crafting dialog is off by default.
  Check::equal(CharacterOptions1::DEFAULT.bits(), 0x50C4A54Au, "options 1 default");
  Check::that(CharacterOptions2::DEFAULT.contains(CharacterOptions2::SHOW_HELM), "helm shown by default");
  Check::that(!CharacterOptions1::DEFAULT.contains(CharacterOptions1::USE_CRAFT_SUCCESS_DIALOG),
              "crafting dialog off by default");
}

}  // namespace

void register_vocabulary_scenarios(std::vector<Scenario>& out) {
  out.push_back({"vocabulary/skill_and_attribute_names", skill_and_attribute_names});
  out.push_back({"vocabulary/vital_ids_fold_onto_three_vitals", vital_ids_fold_onto_three_vitals});
  out.push_back({"vocabulary/bit_sets_print_single_bits_before_combinations",
                 bit_sets_print_single_bits_before_combinations});
  out.push_back({"vocabulary/character_option_lookups_name_set_and_bit", character_option_lookups_name_set_and_bit});
}

}  // namespace sorrelwick::scenarios
