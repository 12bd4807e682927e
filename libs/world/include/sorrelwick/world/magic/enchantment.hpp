// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// Enchantment arithmetic: which of the player's active effects count, and what they make of a
/// base value. Everything here is a pure function of an enchantment list.
///
/// Only the strongest effect of a spell category counts (`get_top_enchantments`); the survivors
/// of a selection are then multiplied (multiplicative effects) or summed (additive effects) in
/// single precision. A selection is described by a mask of `stat_mod_type` bits that a record
/// must all carry, and usually by the statistic's key.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "sorrelwick/common/flat_map.hpp"
#include "sorrelwick/protocol/enchantment.hpp"

namespace sorrelwick::world::magic {

/// One active effect, exactly as the server describes it. The arithmetic reads `spell_category`,
/// `power_level`, `start_time`, `set_id`, `spell_id` and the three `stat_mod_*` fields; the
/// others travel unchanged.
using Enchantment = protocol::Enchantment;

/// Bits of `Enchantment::stat_mod_type`.
namespace stat_mod {
inline constexpr std::uint32_t kAttribute = 0x00000001;      ///< key is an attribute id
inline constexpr std::uint32_t kVitalMax = 0x00000002;       ///< key is a server vital id 1..6
inline constexpr std::uint32_t kIntProperty = 0x00000004;    ///< key is a `PropertyInt` id
inline constexpr std::uint32_t kFloatProperty = 0x00000008;  ///< key is a `PropertyFloat` id
inline constexpr std::uint32_t kSkill = 0x00000010;          ///< key is a skill id
inline constexpr std::uint32_t kDamage = 0x00000020;
inline constexpr std::uint32_t kDamageVariance = 0x00000040;
inline constexpr std::uint32_t kBodyArmor = 0x00000080;
inline constexpr std::uint32_t kSingleStat = 0x00001000;
inline constexpr std::uint32_t kMultiplicative = 0x00004000;
inline constexpr std::uint32_t kAdditive = 0x00008000;
inline constexpr std::uint32_t kVitae = 0x00800000;
inline constexpr std::uint32_t kBeneficial = 0x02000000;
}  // namespace stat_mod

/// The selection masks the player model uses: multiplicative and additive variant per statistic.
namespace selection {
inline constexpr std::uint32_t kAttributeMultiplier = stat_mod::kMultiplicative | stat_mod::kAttribute;  // 0x4001
inline constexpr std::uint32_t kAttributeAddition = stat_mod::kAdditive | stat_mod::kAttribute;          // 0x8001
inline constexpr std::uint32_t kVitalMultiplier = stat_mod::kMultiplicative | stat_mod::kVitalMax;       // 0x4002
inline constexpr std::uint32_t kVitalAddition = stat_mod::kAdditive | stat_mod::kVitalMax;               // 0x8002
inline constexpr std::uint32_t kSkillMultiplier = stat_mod::kMultiplicative | stat_mod::kSkill;          // 0x4010
inline constexpr std::uint32_t kSkillAddition = stat_mod::kAdditive | stat_mod::kSkill;                  // 0x8010
inline constexpr std::uint32_t kArmorMultiplier = stat_mod::kMultiplicative | stat_mod::kBodyArmor;      // 0x4080
inline constexpr std::uint32_t kArmorAddition = stat_mod::kAdditive | stat_mod::kBodyArmor;              // 0x8080
inline constexpr std::uint32_t kResistanceMultiplier =
    stat_mod::kSingleStat | stat_mod::kMultiplicative | stat_mod::kFloatProperty;  // 0x5008
inline constexpr std::uint32_t kResistanceAddition =
    stat_mod::kSingleStat | stat_mod::kAdditive | stat_mod::kFloatProperty;  // 0x9008
inline constexpr std::uint32_t kVitae = stat_mod::kVitae | stat_mod::kMultiplicative;  // 0x804000
}  // namespace selection

/// Whether a selection compares `stat_mod_key` with the asked key.
enum class KeyMatch : std::uint8_t { Required, Ignored };

/// The enchantments of `list` that count for one statistic: those whose `stat_mod_type` holds
/// every bit of `mask` (and, unless `key_match` is `Ignored`, whose `stat_mod_key` is `key`),
/// reduced to one per `spell_category`. Within a category a later record replaces the kept one
/// when its power is higher; on equal power a set effect beats a non-set one, two set effects
/// compare by spell id and two non-set effects by start time (strictly greater wins each time).
///
/// The pointers refer into `list` and are valid while it is unchanged. The order is the order in
/// which each category was first met; callers only multiply or add the values.
[[nodiscard]] std::vector<const Enchantment*> get_top_enchantments(std::span<const Enchantment> list, std::uint32_t mask,
                                                                   std::uint32_t key,
                                                                   KeyMatch key_match = KeyMatch::Required);

/// Product of the selected values, 1.0 for an empty selection (single precision).
[[nodiscard]] float selection_multiplier(std::span<const Enchantment* const> selected) noexcept;
/// Sum of the selected values, 0.0 for an empty selection (single precision).
[[nodiscard]] float selection_sum(std::span<const Enchantment* const> selected) noexcept;

/// `selection_multiplier` of `get_top_enchantments` (M in the stat formulas).
[[nodiscard]] float enchantment_multiplier(std::span<const Enchantment> list, std::uint32_t mask, std::uint32_t key,
                                           KeyMatch key_match = KeyMatch::Required);
/// `selection_sum` of `get_top_enchantments` (S in the stat formulas).
[[nodiscard]] float enchantment_sum(std::span<const Enchantment> list, std::uint32_t mask, std::uint32_t key,
                                    KeyMatch key_match = KeyMatch::Required);

/// Body armour under the armour effects (keys ignored): round(M × base + S), halves away from
/// zero, saturated to the i32 range (NaN gives 0). No floor here; the derived-stats report
/// applies its own.
[[nodiscard]] std::int32_t get_enchanted_armor(std::int32_t base, std::span<const Enchantment> list);

/// A resistance (a `PropertyFloat` id) of anything but the player: base × M + S with the
/// single-stat float-property effects of that key, clamped to -2.0..2.0.
[[nodiscard]] float get_enchanted_resistance(std::span<const Enchantment> list, std::uint32_t resistance_key,
                                             float base);

/// The player's own resistance for `resistance_key`. Additive effects do not count. Protections
/// (factors below 1) and vulnerabilities (above 1) multiply separately; the stronger of the
/// natural resistance granted by strength + endurance and the protections applies (never both),
/// reduced further by 10 % per augmentation (at most 100 %), then the vulnerabilities apply:
/// V × (base × U). Nether ignores the attributes: its natural cap is always 0.5.
[[nodiscard]] float get_player_enchanted_resistance(std::span<const Enchantment> list, std::uint32_t resistance_key,
                                                    std::uint32_t strength, std::uint32_t endurance,
                                                    std::int32_t augmentation_count, float base);

/// Spell names by spell id, as the catalogue knows them.
using SpellNames = common::FlatMap<std::uint32_t, std::string>;

/// A display name for `enchantment`: the spell's name when `spell_names` knows the spell,
/// otherwise the statistic it modifies ("Strength", "Max Health", "ArmorLevel", ...) with a
/// numbered fallback for keys outside the vocabularies ("Attr #9", "Mod #666").
[[nodiscard]] std::string get_enchantment_name(const Enchantment& enchantment, const SpellNames& spell_names);

}  // namespace sorrelwick::world::magic
