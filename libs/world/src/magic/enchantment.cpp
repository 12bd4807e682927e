// SPDX-License-Identifier: MIT
#include "sorrelwick/world/magic/enchantment.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "sorrelwick/common/numeric.hpp"
#include "sorrelwick/common/property_keys.hpp"
#include "sorrelwick/common/stats.hpp"

namespace sorrelwick::world::magic {

namespace {

// Whether `challenger` displaces the kept `holder` of its category.
bool replaces(const Enchantment& challenger, const Enchantment& holder) noexcept {
  // Power decides first, so set membership, spell id and start time count only between equals: a
  // cast effect of power 7 displaces a set effect of power 6.
  if (challenger.power_level != holder.power_level) {
    return challenger.power_level > holder.power_level;  // a weaker effect never displaces
  }
  const bool challenger_in_set = challenger.set_id.has_value();
  const bool holder_in_set = holder.set_id.has_value();
  // Between two set effects of equal power the higher spell id wins and start time is never
  // consulted; equal ids keep the holder.
  if (challenger_in_set && holder_in_set) {
    return challenger.spell_id > holder.spell_id;
  }
  if (challenger_in_set != holder_in_set) {
    return challenger_in_set;  // an item-set effect outranks a cast one of equal power
  }
  return challenger.start_time > holder.start_time;  // the later cast wins; a tie keeps the first
}

// The resistance cap strength and endurance grant: none up to a total of 200, then 0.5 % less
// damage taken per 3 points, bottoming out at half damage (total 500).
float natural_resistance_cap(std::uint32_t resistance_key, std::uint32_t strength, std::uint32_t endurance) noexcept {
  constexpr std::uint32_t kResistNether = 166;
  // This key bypasses the formula: its cap is 0.5 even when strength and endurance are both zero.
  if (resistance_key == kResistNether) {
    return 0.5F;
  }
  const std::uint32_t total = common::wrapping_add(strength, endurance);
  if (total <= 200) {
    return 1.0F;
  }
  // The total exceeds 200 here, so the unsigned subtraction cannot wrap. A total of 350 gives 1 +
  // 0.5 * 150 / -300 = 0.75; beyond 500 the max holds the result at 0.5.
  return std::max(1.0F + 0.5F * static_cast<float>(total - 200) / -300.0F, 0.5F);
}

// Two neighbouring keys share each label. A key outside 1 to 6 is shown by number, so the caller
// still gets a usable text.
std::string vital_label(std::uint32_t key) {
  switch (key) {
    case 1:
    case 2:
      return "Max Health";
    case 3:
    case 4:
      return "Max Stamina";
    case 5:
    case 6:
      return "Max Mana";
    default:
      return fmt::format("Vital #{}", key);
  }
}

}  // namespace

// Keeps one winner per spell category among the records that pass the mask and, if required, the
// key. The pointers refer into `list`, so they must not outlive its storage. Winners stand in the
// order their categories first appeared, because a replacement takes over the slot of the record
// it displaces.
std::vector<const Enchantment*> get_top_enchantments(std::span<const Enchantment> list, std::uint32_t mask,
                                                     std::uint32_t key, KeyMatch key_match) {
  // One candidate per category. Lists are short (tens of records, a handful of categories per
  // statistic), so a linear scan of the candidates beats hashing.
  std::vector<const Enchantment*> top;
  for (const Enchantment& record : list) {
    // All bits of the mask must be present, not just one: a mask of 0x5 accepts type 0x7 but
    // rejects 0x4.
    if ((record.stat_mod_type & mask) != mask) {
      continue;
    }
    if (key_match == KeyMatch::Required && record.stat_mod_key != key) {
      continue;
    }
    // Only records that passed both filters compete, so with a required key a stronger record of
    // the same category but another key cannot shut out a matching one.
    const auto held = std::find_if(top.begin(), top.end(), [&](const Enchantment* candidate) {
      return candidate->spell_category == record.spell_category;
    });
    if (held == top.end()) {
      top.push_back(&record);
    } else if (replaces(record, **held)) {
      *held = &record;
    }
  }
  return top;
}

// An empty selection yields 1, which leaves the scaled value unchanged; selection_sum starts at 0
// for the same reason.
float selection_multiplier(std::span<const Enchantment* const> selected) noexcept {
  float product = 1.0F;
  for (const Enchantment* record : selected) {
    product *= record->stat_mod_value;
  }
  return product;
}

float selection_sum(std::span<const Enchantment* const> selected) noexcept {
  float sum = 0.0F;
  for (const Enchantment* record : selected) {
    sum += record->stat_mod_value;
  }
  return sum;
}

// Only category winners enter the product: values 1.2 and 1.5 in one category give the value of
// whichever wins, not 1.8.
float enchantment_multiplier(std::span<const Enchantment> list, std::uint32_t mask, std::uint32_t key,
                             KeyMatch key_match) {
  return selection_multiplier(get_top_enchantments(list, mask, key, key_match));
}

float enchantment_sum(std::span<const Enchantment> list, std::uint32_t mask, std::uint32_t key, KeyMatch key_match) {
  return selection_sum(get_top_enchantments(list, mask, key, key_match));
}

// Multiplies before adding, so additions are not scaled: base 100, factor 1.5 and sum 20 give 170.
// The two selections run separately, and rounding happens once, on the final value.
std::int32_t get_enchanted_armor(std::int32_t base, std::span<const Enchantment> list) {
  const float m = enchantment_multiplier(list, selection::kArmorMultiplier, 0, KeyMatch::Ignored);
  const float s = enchantment_sum(list, selection::kArmorAddition, 0, KeyMatch::Ignored);
  return common::saturating_cast<std::int32_t>(common::round_half_away_from_zero(m * static_cast<float>(base) + s));
}

// Combines like the armor value but stays a float bounded to -2 through 2: base 1, factor 0.5 and
// sum 0.25 give 0.75.
float get_enchanted_resistance(std::span<const Enchantment> list, std::uint32_t resistance_key, float base) {
  const float m = enchantment_multiplier(list, selection::kResistanceMultiplier, resistance_key);
  const float s = enchantment_sum(list, selection::kResistanceAddition, resistance_key);
  return std::clamp(base * m + s, -2.0F, 2.0F);
}

// Unlike get_enchanted_resistance, this reads no additive records and does not clamp the result.
// Protections and vulnerabilities are multiplied up separately so that the natural cap and
// augmentations act on the protective part alone. A value of exactly 1 joins neither product.
float get_player_enchanted_resistance(std::span<const Enchantment> list, std::uint32_t resistance_key,
                                      std::uint32_t strength, std::uint32_t endurance,
                                      std::int32_t augmentation_count, float base) {
  float protection = 1.0F;
  float vulnerability = 1.0F;
  for (const Enchantment* record : get_top_enchantments(list, selection::kResistanceMultiplier, resistance_key)) {
    if (record->stat_mod_value < 1.0F) {
      protection *= record->stat_mod_value;
    } else if (record->stat_mod_value > 1.0F) {
      vulnerability *= record->stat_mod_value;
    }
  }
  // The natural cap and the protections do not stack; the lower one counts. A cap of 0.75 with
  // protection 0.5 gives 0.5.
  float taken = std::min(natural_resistance_cap(resistance_key, strength, endurance), protection);
  if (augmentation_count > 0) {
    // Three augmentations turn 0.5 into 0.35. From ten on the factor is zero, and the min keeps it
    // from going negative.
    taken *= 1.0F - std::min(0.1F * static_cast<float>(augmentation_count), 1.0F);
  }
  return vulnerability * (base * taken);
}

// A known spell name wins. Otherwise the type bits are tested in a fixed order, so when several
// are set the first match here picks the label, and reordering the tests changes the names shown.
// Keys that match no known value fall back to a numbered label.
std::string get_enchantment_name(const Enchantment& enchantment, const SpellNames& spell_names) {
  if (const std::string* name = spell_names.get(enchantment.spell_id)) {
    return *name;
  }
  const std::uint32_t type = enchantment.stat_mod_type;
  const std::uint32_t key = enchantment.stat_mod_key;
  if ((type & stat_mod::kAttribute) != 0) {
    const auto attribute = common::attribute_type_from_id(key);
    return attribute ? std::string(*common::name_of(*attribute)) : fmt::format("Attr #{}", key);
  }
  if ((type & stat_mod::kSkill) != 0) {
    const auto skill = common::skill_type_from_id(key);
    return skill ? std::string(*common::name_of(*skill)) : fmt::format("Skill #{}", key);
  }
  if ((type & stat_mod::kVitalMax) != 0) {
    return vital_label(key);
  }
  if ((type & stat_mod::kIntProperty) != 0) {
    const auto property = common::from_repr<common::PropertyInt>(key);
    return property ? fmt::format("{}", *property) : fmt::format("Int #{}", key);
  }
  if ((type & stat_mod::kFloatProperty) != 0) {
    const auto property = common::from_repr<common::PropertyFloat>(key);
    return property ? fmt::format("{}", *property) : fmt::format("Float #{}", key);
  }
  if ((type & stat_mod::kBodyArmor) != 0) {
    return "Armor";
  }
  if ((type & stat_mod::kDamage) != 0) {
    return "Damage";
  }
  if ((type & stat_mod::kDamageVariance) != 0) {
    return "Variance";
  }
  if ((type & stat_mod::kVitae) != 0) {
    return "Vitae";
  }
  return fmt::format("Mod #{}", key);
}

}  // namespace sorrelwick::world::magic
