// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// The player's derived statistics: effective attributes, vital maxima and skills from ranks,
/// starting values and enchantments; resistances, armour and vitae; the level summary; and the
/// change-detected `DerivedStatsUpdated` report.
///
/// Arithmetic is single precision in the order written; rounding is half away from zero and
/// float-to-integer conversions saturate (negative and NaN give 0 for unsigned results). Sums of
/// u32 values wrap. M and S below are the multiplier and sum of the enchantments
/// `magic::get_top_enchantments` selects.

#include <cstdint>
#include <optional>

#include "sorrelwick/common/properties.hpp"
#include "sorrelwick/common/property_keys.hpp"
#include "sorrelwick/common/stats.hpp"
#include "sorrelwick/dat/xp_table.hpp"
#include "sorrelwick/world/events/world_event.hpp"
#include "sorrelwick/world/player/derived_stats_data.hpp"
#include "sorrelwick/world/player/player_state.hpp"

namespace sorrelwick::world::player {

/// The player's 64-bit properties that the level information reads: the total and the unassigned
/// experience, and the sixth, which it reports as it is.
inline constexpr common::PropertyInt64 kTotalXpProperty{1};
inline constexpr common::PropertyInt64 kUnassignedXpProperty{2};
inline constexpr common::PropertyInt64 kInt64Property6{6};

/// Read access to the player entity's properties. The stat formulas take this rather than the
/// world so they run before a world exists; the world builds one from its player entity. A
/// default-constructed reader stands for "player not known yet": every read yields nothing.
class PlayerProperties {
 public:
  PlayerProperties() = default;
  /// Reads from `store`, which must outlive the reader; null means no player entity.
  explicit PlayerProperties(const common::WorldObjectProperties* store) noexcept : store_(store) {}

  [[nodiscard]] std::optional<std::int32_t> get_int(common::PropertyInt key) const noexcept;
  [[nodiscard]] std::optional<std::int64_t> get_int64(common::PropertyInt64 key) const noexcept;
  [[nodiscard]] std::optional<double> get_float(common::PropertyFloat key) const noexcept;

 private:
  const common::WorldObjectProperties* store_ = nullptr;
};

/// Which attribute values a formula reads: the records' `base` or `get_attribute_current`.
enum class AttributeSource : std::uint8_t { Base, Current };

/// How a skill's attribute part derives: (first + second) / divisor, rounded.
struct SkillFormula {
  common::AttributeType first;
  std::optional<common::AttributeType> second;  ///< absent for single-attribute skills
  std::uint32_t divisor;

  friend bool operator==(const SkillFormula&, const SkillFormula&) = default;
};

/// The formula of a skill (nothing for a value outside 1..54). These are the game's fixed
/// formulas; the skill table's own formula fields are not consulted.
[[nodiscard]] std::optional<SkillFormula> skill_formula(common::SkillType skill) noexcept;

/// An attribute under its enchantments: round(M × base + S), floored at 10 when base is at least
/// 10 and at 1 otherwise. A missing record counts as base 0.
[[nodiscard]] std::uint32_t get_attribute_current(const PlayerState& player, common::AttributeType attribute);

/// The attribute part of a vital's maximum: half of Endurance (rounded) for Health, Endurance for
/// Stamina, Self for Mana.
[[nodiscard]] std::uint32_t calculate_vital_attribute_contribution(const PlayerState& player, common::VitalType vital,
                                                                   AttributeSource source);

/// A vital's maximum under current attributes and vital enchantments, floored at 5 when ranks,
/// start and contribution reach 5, at 1 otherwise.
[[nodiscard]] std::uint32_t calculate_vital_current(const PlayerState& player, common::VitalType vital);

/// A skill's value: ranks + start + its attribute part. From current attributes, the skill
/// enchantments apply too and the result is floored at 0.
[[nodiscard]] std::uint32_t derive_skill_value(const PlayerState& player, common::SkillType skill, std::uint32_t ranks,
                                               std::uint32_t start, AttributeSource source);

/// Recomputes every cached derived value of the records: attribute `current`; vital `base_max`
/// and `current_max` (lowering `current` to the new maximum); skill `base` and `current` from
/// the stored raw inputs.
void refresh_cached_derived_stat_inputs(PlayerState& player);

/// The player's resistance for a `PropertyFloat` key: the entity's own value (1.0 when absent)
/// under the player's enchantments, natural resistance and resistance augmentations.
[[nodiscard]] float player_resistance_current(const PlayerState& player, const PlayerProperties& properties,
                                              common::PropertyFloat key);

/// The eight resistances, slash to nether.
[[nodiscard]] Resistances player_resistances(const PlayerState& player, const PlayerProperties& properties);

/// The reported armour: the entity's ArmorLevel (0 when absent) under armour enchantments,
/// never below -400.
[[nodiscard]] std::int32_t player_armor(const PlayerState& player, const PlayerProperties& properties);

/// Product of the vitae enchantments; 1.0 without any.
[[nodiscard]] float player_vitae(const PlayerState& player);

/// Refreshes the cached values and builds the report data from the player's current state.
[[nodiscard]] DerivedStatsData derive_player_stats(PlayerState& player, const PlayerProperties& properties);

/// The change-detected report: refreshes, builds the data and, unless it equals the last report,
/// stores it as `last_sent_stats` and emits `DerivedStatsUpdated` with a copy. Returns whether
/// it emitted. Two reports in a row without a change in between emit once.
bool report_player_derived_stats(PlayerState& player, const PlayerProperties& properties,
                                 events::WorldEvents& events);

/// The level summary from the player's properties and the character level list of `xp_table`.
[[nodiscard]] LevelInfo get_level_info(const PlayerProperties& properties, const dat::XpTable& xp_table);

}  // namespace sorrelwick::world::player
