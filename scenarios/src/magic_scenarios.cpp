// SPDX-License-Identifier: MIT
// Scenarios of the enchantment arithmetic and the spell catalogue: which effect of a category
// counts, what a selection makes of armour and resistances, display names, and spell lookups.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "scenario_support.hpp"
#include "sorrelwick/dat/spell_table.hpp"
#include "sorrelwick/world/magic/enchantment.hpp"
#include "sorrelwick/world/spell/spell_catalog.hpp"

namespace sorrelwick::scenarios {

namespace {

using support::expect_float;
using world::magic::Enchantment;
namespace magic = world::magic;
namespace stat_mod = world::magic::stat_mod;

// The resistance selection: one float property, multiplicative, single statistic.
constexpr std::uint32_t kResistanceFactor = stat_mod::kSingleStat | stat_mod::kMultiplicative | stat_mod::kFloatProperty;
// The additive counterpart of kResistanceFactor: both name a single float property, and the
// additive and multiplicative bits are what tell the two apart. Records of this type shift a
// resistance instead of scaling it.
constexpr std::uint32_t kResistanceAmount = stat_mod::kSingleStat | stat_mod::kAdditive | stat_mod::kFloatProperty;
// The property key is what an effect and a lookup must share. The naming scenario below expects
// key 67 to print as "ResistFire".
constexpr std::uint32_t kResistFire = 67;
constexpr std::uint32_t kResistNether = 166;

// Builds an effect from the fields that most scenarios vary. The remaining fields keep the
// defaults of Enchantment, so a scenario that depends on set membership or start time has to
// assign set_id and start_time afterwards.
Enchantment effect(std::uint16_t spell_id, std::uint16_t category, std::uint32_t power, std::uint32_t type,
                   std::uint32_t key, float value) {
  Enchantment e;
  e.spell_id = spell_id;
  e.spell_category = category;
  e.power_level = power;
  e.stat_mod_type = type;
  e.stat_mod_key = key;
  e.stat_mod_value = value;
  return e;
}

// Effects stack across categories but not within one. Category 10 keeps its power 100 record (0.8)
// and drops the power 50 one, and category 20 adds 0.9, giving 0.72. If the weaker record counted
// as well, the product would be 0.504.
void strongest_of_each_category_multiplies() {
  const std::vector<Enchantment> list{
      effect(1, 10, 100, kResistanceFactor, kResistFire, 0.8F),
      effect(2, 10, 50, kResistanceFactor, kResistFire, 0.7F),  // weaker in its category: ignored
      effect(3, 20, 90, kResistanceFactor, kResistFire, 0.9F),
  };
  const auto top = magic::get_top_enchantments(list, magic::selection::kResistanceMultiplier, kResistFire);
  Check::equal(top.size(), std::size_t{2}, "one per category");
  expect_float(magic::selection_multiplier(top), 0.8F * 0.9F, "multiplier");
  expect_float(magic::selection_multiplier(top), 0.72F, "multiplier as printed");
  // Another key selects nothing: multiplier 1, sum 0.
  Check::equal(magic::enchantment_multiplier(list, magic::selection::kResistanceMultiplier, 68), 1.0F, "other key");
  // The list holds multiplicative records only, so the additive selection finds nothing for the
  // same key. Zero is the neutral result of a sum, as 1 is of a product.
  Check::equal(magic::enchantment_sum(list, magic::selection::kResistanceAddition, kResistFire), 0.0F, "no additions");
}

// Within a category, the held effect (listed first) against a challenger (listed second).
void category_replacement_rules() {
  // One duel between two effects of the same category. The flag at the end says whose record must
  // survive; the label is printed when the check fails.
  struct Case {
    const char* what;
    std::uint32_t held_power, challenger_power;
    std::optional<std::uint32_t> held_set, challenger_set;
    std::uint16_t held_spell, challenger_spell;
    double held_start, challenger_start;
    bool challenger_wins;
  };
  // Precedence runs from power, through set membership, to a last tie-break that depends on the
  // membership. Two set effects compare spell ids and two ordinary ones compare start times. The
  // set rows give the loser the later start (9.0 against 1.0), so they would fail if start time
  // still decided. Sets 7 and 8 differ, so the id rule does not need a common set.
  const Case cases[] = {
      {"higher power wins", 10, 11, std::nullopt, std::nullopt, 1, 2, 5.0, 1.0, true},
      {"lower power never wins, even later", 11, 10, std::nullopt, std::nullopt, 1, 2, 1.0, 5.0, false},
      {"equal power: later start wins", 10, 10, std::nullopt, std::nullopt, 1, 2, 1.0, 2.0, true},
      {"equal power, same start: the first stays", 10, 10, std::nullopt, std::nullopt, 1, 2, 1.0, 1.0, false},
      {"equal power, earlier start loses", 10, 10, std::nullopt, std::nullopt, 1, 2, 2.0, 1.0, false},
      {"both from sets: higher spell id wins", 10, 10, 7U, 8U, 1, 2, 9.0, 1.0, true},
      {"both from sets: lower spell id loses", 10, 10, 7U, 8U, 2, 1, 1.0, 9.0, false},
      {"only the challenger from a set: it wins", 10, 10, std::nullopt, 8U, 1, 2, 9.0, 1.0, true},
      {"only the holder from a set: it stays", 10, 10, 7U, std::nullopt, 1, 2, 1.0, 9.0, false},
      {"power beats set membership", 11, 10, std::nullopt, 8U, 1, 2, 1.0, 1.0, false},
  };
  for (const Case& c : cases) {
    // Both effects share category 4, type and key, so they compete for one place. Their values
    // differ (0.5 and 0.25) but do not decide the outcome: the same pair of values is used whether
    // the holder or the challenger wins.
    Enchantment held = effect(c.held_spell, 4, c.held_power, kResistanceFactor, kResistFire, 0.5F);
    held.set_id = c.held_set;
    held.start_time = c.held_start;
    Enchantment challenger = effect(c.challenger_spell, 4, c.challenger_power, kResistanceFactor, kResistFire, 0.25F);
    challenger.set_id = c.challenger_set;
    challenger.start_time = c.challenger_start;
    const std::vector<Enchantment> list{held, challenger};
    // The selection yields pointers into the list, so the list must outlive the result and must
    // not be resized while it is in use.
    const auto top = magic::get_top_enchantments(list, magic::selection::kResistanceMultiplier, kResistFire);
    Check::equal(top.size(), std::size_t{1}, c.what);
    // The winner is identified by its address in the list, which tells the two records apart
    // whatever fields they have in common. The size is checked first because front() needs a
    // non-empty vector.
    Check::equal(top.front() == &list[1], c.challenger_wins, c.what);
  }
}

// A multiplicative effect scales the base passed in: 1.2 × 0.6 = 0.72. An additive one is added to
// it before the result is limited.
void resistance_enchantment_scales_its_base() {
  const std::vector<Enchantment> list{effect(1, 1, 1, kResistanceFactor, kResistFire, 0.6F)};
  expect_float(magic::get_enchanted_resistance(list, kResistFire, 1.2F), 1.2F * 0.6F, "fire");
  expect_float(magic::get_enchanted_resistance(list, kResistFire, 1.2F), 0.72F, "fire as printed");
  // The result stays within -2..2.
  const std::vector<Enchantment> huge{effect(1, 1, 1, kResistanceAmount, kResistFire, 5.0F)};
  // 1 + 5 = 6 is cut to 2.
  Check::equal(magic::get_enchanted_resistance(huge, kResistFire, 1.0F), 2.0F, "clamped high");
  const std::vector<Enchantment> deep{effect(1, 1, 1, kResistanceAmount, kResistFire, -5.0F)};
  // 1 - 5 = -4 is raised to -2, so a resistance may turn negative but not without bound.
  Check::equal(magic::get_enchanted_resistance(deep, kResistFire, 1.0F), -2.0F, "clamped low");
}

// The additive path gives base plus 250, including for a base of 0. Changing only the key must
// leave the sum alone, unlike the resistance selection, where another key selects nothing.
void armor_addition_ignores_the_key() {
  // Beneficial, additive, body armour: 0x0200A080.
  const std::vector<Enchantment> list{effect(1, 1, 1, 0x0200A080, 0, 250.0F)};
  Check::equal(magic::get_enchanted_armor(0, list), 250, "armour 0");
  Check::equal(magic::get_enchanted_armor(100, list), 350, "armour 100");
  // A copy is changed, so the original list keeps its key of 0.
  Enchantment keyed = list.front();
  keyed.stat_mod_key = 42;  // armour selections never look at the key
  Check::equal(magic::get_enchanted_armor(100, std::vector<Enchantment>{keyed}), 350, "key 42");
  // Negative results round half away from zero: 0.5 × -21 = -10.5 -> -11.
  const std::vector<Enchantment> halved{effect(2, 2, 1, stat_mod::kMultiplicative | stat_mod::kBodyArmor, 0, 0.5F)};
  // The tie at -10.5 is chosen to tell rounding modes apart: truncation and rounding half to even
  // would both give -10.
  Check::equal(magic::get_enchanted_armor(-21, halved), -11, "halved -21");
}

// The natural cap and the protection are both factors, so the stronger one is the smaller number,
// and the two do not multiply. With 125 + 125 the cap is about 0.917, so a protection of 0.6 wins
// and the result is 1.25 × 0.6 = 0.75.
void player_resistance_takes_the_stronger_of_cap_and_protection() {
  const float base = 1.25F;
  // Strength + endurance 250: natural cap 1 + 0.5 × 50 / -300 = 0.9166667, weaker than 0.6.
  const std::vector<Enchantment> one{effect(1, 1, 1, kResistanceFactor, kResistFire, 0.6F)};
  expect_float(magic::get_player_enchanted_resistance(one, kResistFire, 125, 125, 0, base), base * 0.6F,
               "protection 0.6");
  // Without protection the natural cap applies alone.
  expect_float(magic::get_player_enchanted_resistance({}, kResistFire, 125, 125, 0, base), base * 0.9166667F,
               "natural cap");
  // Up to 200 there is no natural resistance; past 500 it bottoms out at 0.5.
  expect_float(magic::get_player_enchanted_resistance({}, kResistFire, 100, 100, 0, base), base, "total 200");
  // The attribute total is limited before it enters the formula. At 500 the formula gives 1 + 0.5
  // × 300 / -300 = 0.5; an unlimited 800 would give 0, which is full immunity.
  expect_float(magic::get_player_enchanted_resistance({}, kResistFire, 400, 400, 0, base), base * 0.5F, "total 800");

  // A protection and a vulnerability in different categories; the additive record plays no part.
  const std::vector<Enchantment> mixed{
      effect(1, 1, 1, kResistanceFactor, kResistFire, 0.8F),
      effect(2, 2, 1, kResistanceFactor, kResistFire, 1.2F),
      effect(3, 3, 1, kResistanceAmount, kResistFire, 0.67F),
  };
  // Only the protection is compared with the natural cap: 0.8 beats 0.917, giving 1.25 × 0.8 =
  // 1.0. The vulnerability is then applied on top in full, for 1.2. Adding the 0.67 record would
  // change that figure.
  expect_float(magic::get_player_enchanted_resistance(mixed, kResistFire, 125, 125, 0, base), 1.2F * (base * 0.8F),
               "vulnerability after protection");

  // Augmentations take 10 % each off what remains, at most all of it.
  expect_float(magic::get_player_enchanted_resistance(one, kResistFire, 125, 125, 3, base),
               base * (0.6F * (1.0F - 0.3F)), "three augmentations");
  // Twelve augmentations would leave a factor of 1 - 1.2 = -0.2. The factor stops at 0, so damage
  // is not turned into healing and the result can be compared exactly.
  Check::equal(magic::get_player_enchanted_resistance(one, kResistFire, 125, 125, 12, base), 0.0F,
               "twelve augmentations");
}

// The attribute totals tried are 0, 200 and 2000. The formula used for fire would give 1, 1 and
// 0.5, so the first two show that nether ignores attributes altogether.
void nether_cap_is_half_whatever_the_attributes() {
  for (const std::uint32_t each : {0U, 100U, 1000U}) {
    expect_float(magic::get_player_enchanted_resistance({}, kResistNether, each, each, 0, 1.0F), 0.5F,
                 fmt::format("attributes {}", each));
  }
  // A protection stronger than the cap wins over it.
  const std::vector<Enchantment> strong{effect(1, 1, 1, kResistanceFactor, kResistNether, 0.4F)};
  // The smaller factor still wins here: 0.4 is used instead of the fixed 0.5, and the two are not
  // multiplied to 0.2.
  expect_float(magic::get_player_enchanted_resistance(strong, kResistNether, 0, 0, 0, 1.0F), 0.4F, "protection 0.4");
}

// A name is looked up by spell id first. Without one it is derived from the statistic that the
// type bits select, and a key with no known name falls back to the kind and the number, as in
// "Skill #55".
void enchantment_names_and_their_fallbacks() {
  const magic::SpellNames names{{1337, "L33t Spell"}};
  struct Case {
    std::uint16_t spell_id;
    std::uint32_t type;
    std::uint32_t key;
    const char* expected;
  };
  // The first row would read "Strength" if the spell's own name did not take precedence. The rows
  // with two bits pin the test order: body armour before damage, and damage before variance. Type
  // 0 matches no statistic and ends in the general "Mod" fallback. Reordering the tests in the
  // naming code changes these results.
  const Case cases[] = {
      {1337, stat_mod::kAttribute, 1, "L33t Spell"},
      {1, stat_mod::kAttribute, 1, "Strength"},
      {1, stat_mod::kAttribute, 9, "Attr #9"},
      {1, stat_mod::kSkill, 6, "Melee Defense"},
      {1, stat_mod::kSkill, 55, "Skill #55"},
      {1, stat_mod::kVitalMax, 2, "Max Health"},
      {1, stat_mod::kVitalMax, 3, "Max Stamina"},
      {1, stat_mod::kVitalMax, 6, "Max Mana"},
      {1, stat_mod::kVitalMax, 7, "Vital #7"},
      {1, stat_mod::kIntProperty, 28, "ArmorLevel"},
      {1, stat_mod::kIntProperty, 400, "Int #400"},
      {1, stat_mod::kFloatProperty, 67, "ResistFire"},
      {1, stat_mod::kFloatProperty, 200, "Float #200"},
      {1, stat_mod::kBodyArmor | stat_mod::kDamage, 0, "Armor"},
      {1, stat_mod::kDamage | stat_mod::kDamageVariance, 0, "Damage"},
      {1, stat_mod::kDamageVariance, 0, "Variance"},
      {1, stat_mod::kVitae | stat_mod::kMultiplicative, 0, "Vitae"},
      {1, 0, 666, "Mod #666"},
      // The statistic bits are tested in a fixed order: attribute before skill before vital.
      {1, stat_mod::kSkill | stat_mod::kAttribute, 2, "Endurance"},
      {1, stat_mod::kVitalMax | stat_mod::kSkill, 24, "Run"},
  };
  for (const Case& c : cases) {
    // Category, power and value stay at 1, since the rows vary only spell id, type and key.
    Enchantment e = effect(c.spell_id, 1, 1, c.type, c.key, 1.0F);
    Check::equal(magic::get_enchantment_name(e, names), std::string(c.expected),
                 fmt::format("spell {} type {:#x} key {}", c.spell_id, c.type, c.key));
  }
}

// Returns a table with exactly one spell. It is returned by value, so a caller can add more to it,
// such as a spell set, before handing it to the catalogue.
dat::SpellTable table_with(std::uint32_t id, dat::SpellBase spell) {
  dat::SpellTable table;
  table.spells.emplace(id, std::move(spell));
  return table;
}

// The spell is stored under the plain id 1337. Looking up 0x80000539, the same id with bit 31 set,
// must reach the same record, both for the name alone and for the full record.
void catalogue_resolves_ids_with_or_without_bit_31() {
  dat::SpellBase spell;
  spell.name = "L33t Spell";
  spell.description = "Does leet things.";
  spell.base_mana = 50;
  const auto catalog = world::spell::SpellCatalog::from(table_with(1337, spell));
  Check::equal(support::describe(catalog.spell_name(1337)), std::string("L33t Spell"), "1337");
  Check::equal(support::describe(catalog.spell_name(0x80000000U | 1337U)), std::string("L33t Spell"), "bit 31 set");
  Check::that(!catalog.spell_name(999), "999 is unknown");
  const auto info = catalog.spell_info(0x80000000U | 1337U);
  // The optional is checked before the lines below dereference it.
  Check::that(info.has_value(), "record with bit 31 set");
  Check::equal(info->description, std::string("Does leet things."), "description");
  Check::equal(info->base_mana, 50U, "base mana");
}

// The values sit on both sides of the limit: 5 is the last school kept, while 6 and 7 are stored
// as 0. The spell itself stays in the catalogue, so only its school is lost.
void catalogue_keeps_schools_below_six_only() {
  for (const auto& [school, stored] : {std::pair{5U, 5U}, std::pair{6U, 0U}, std::pair{7U, 0U}}) {
    dat::SpellBase spell;
    spell.school = school;
    const auto catalog = world::spell::SpellCatalog::from(table_with(1, spell));
    Check::equal(catalog.spell_info(1)->school, stored, fmt::format("school {}", school));
  }
}

// Checks that the parts of a record which are nested or variable in length survive the move from
// table to catalogue.
void catalogue_copies_components_extras_and_set_tiers() {
  dat::SpellBase spell;
  spell.raw_components = {11, 12, 0, 0, 0, 0, 0, 0};
  spell.meta_spell_type = 1;
  spell.extras.value = dat::spell_extras::Enchantment{1800.0, 0.5F, 0.25F};
  dat::SpellTable table = table_with(3, spell);
  dat::SpellSet set;
  // Tier 2 names spells 3 and 4, although the table defines only spell 3. The catalogue is
  // expected to keep both ids, so set tiers are not filtered against the known spells.
  set.tiers.emplace(2, dat::SpellSetTiers{2, {3, 4}});
  table.spell_sets.emplace(77, set);

  // The table is given up here, so the checks below read from the catalogue alone.
  const auto catalog = world::spell::SpellCatalog::from(std::move(table));
  const auto info = catalog.spell_info(3);
  Check::that(info.has_value(), "spell 3");
  Check::that(info->raw_components == std::array<std::uint32_t, 8>{11, 12, 0, 0, 0, 0, 0, 0}, "components");
  // The pointer is tested first because enchantment() gives null when the extras are of another
  // kind.
  Check::that(info->extras.enchantment() != nullptr && info->extras.enchantment()->duration == 1800.0, "extras");
  const auto tiers = catalog.spell_sets.find(77);
  Check::that(tiers != catalog.spell_sets.end(), "set 77");
  Check::that(tiers->second.tiers.at(2) == std::vector<std::uint32_t>{3, 4}, "tier 2 spells");
}

}  // namespace

// The scenarios have internal linkage, so an entry here is the only way they can be reached from
// outside. A new function that is not added does not run. The prefix separates the enchantment
// arithmetic from the catalogue lookups.
void register_magic_scenarios(std::vector<Scenario>& out) {
  out.push_back({"magic/strongest_of_each_category_multiplies", strongest_of_each_category_multiplies});
  out.push_back({"magic/category_replacement_rules", category_replacement_rules});
  out.push_back({"magic/resistance_enchantment_scales_its_base", resistance_enchantment_scales_its_base});
  out.push_back({"magic/armor_addition_ignores_the_key", armor_addition_ignores_the_key});
  out.push_back({"magic/player_resistance_takes_the_stronger_of_cap_and_protection",
                 player_resistance_takes_the_stronger_of_cap_and_protection});
  out.push_back({"magic/nether_cap_is_half_whatever_the_attributes", nether_cap_is_half_whatever_the_attributes});
  out.push_back({"magic/enchantment_names_and_their_fallbacks", enchantment_names_and_their_fallbacks});
  out.push_back({"spell/catalogue_resolves_ids_with_or_without_bit_31", catalogue_resolves_ids_with_or_without_bit_31});
  out.push_back({"spell/catalogue_keeps_schools_below_six_only", catalogue_keeps_schools_below_six_only});
  out.push_back({"spell/catalogue_copies_components_extras_and_set_tiers",
                 catalogue_copies_components_extras_and_set_tiers});
}

}  // namespace sorrelwick::scenarios
