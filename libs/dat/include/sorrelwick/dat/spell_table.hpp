// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// The spell table of the portal data (id 0x0E00000E): every spell's name, costs, effects and
/// components, and the spell sets.
///
/// Layout, little-endian, offsets counted from the table's first byte:
///   u32 id
///   packed hash table: spell id -> SpellBase
///   packed hash table: set id -> SpellSet
/// SpellBase:
///   scrambled string name, align 4, scrambled string description, align 4,
///   u32 school, icon_id, category, bitfield, base_mana, f32 base_range_constant,
///   f32 base_range_mod, u32 power, f32 spell_economy_mod, u32 formula_version,
///   f32 component_loss, u32 meta_spell_type, u32 meta_spell_id,
///   SpellExtras (chosen by meta_spell_type, no alignment after it),
///   u32 raw_components[8], u32 caster_effect, target_effect, fizzle_effect,
///   f64 recovery_interval, f32 recovery_amount, u32 display_order,
///   non_component_target_type, mana_mod
/// SpellExtras:
///   meta_spell_type 1 or 12: f64 duration, f32 degrade_modifier, f32 degrade_limit
///   meta_spell_type 7:       f64 portal_lifetime
///   otherwise:               nothing
/// SpellSet: packed hash table tier key -> SpellSetTiers
/// SpellSetTiers: i32 spell_count, then spell_count u32 spell ids
/// "align 4" advances to the next multiple of 4 from the table's start.

#include <array>
#include <concepts>
#include <cstdint>
#include <span>
#include <string>
#include <type_traits>
#include <string_view>
#include <variant>
#include <vector>

#include "sorrelwick/dat/archive.hpp"
#include "sorrelwick/dat/binary_reader.hpp"
#include "sorrelwick/dat/error.hpp"
#include "sorrelwick/dat/packed_hash_table.hpp"

namespace sorrelwick::dat {

/// The extra fields of a spell, by its meta spell type.
namespace spell_extras {
/// Timed spells (meta spell types 1 and 12).
struct Enchantment {
  double duration = 0.0;
  float degrade_modifier = 0.0f;
  float degrade_limit = 0.0f;
  friend bool operator==(const Enchantment&, const Enchantment&) = default;
};
/// Portal summoning (meta spell type 7).
struct PortalSummon {
  double portal_lifetime = 0.0;
  friend bool operator==(const PortalSummon&, const PortalSummon&) = default;
};
/// Every other meta spell type: nothing stored.
struct None {
  friend bool operator==(const None&, const None&) = default;
};
}  // namespace spell_extras

/// One of the three kinds of extras. Exactly one kind's guard holds for any meta spell type;
/// the texts below are what a failed spell reports for the kinds it skipped.
struct SpellExtras {
  using Variant = std::variant<spell_extras::None, spell_extras::Enchantment, spell_extras::PortalSummon>;

  static constexpr std::string_view kEnchantmentGuard = "assertion failed: `meta_spell_type == 1 || meta_spell_type == 12`";
  static constexpr std::string_view kPortalSummonGuard = "assertion failed: `meta_spell_type == 7`";
  static constexpr std::string_view kNoneGuard =
      "assertion failed: `meta_spell_type != 1 && meta_spell_type != 12 && meta_spell_type != 7`";

  Variant value;

  /// Reads the extras chosen by `meta_spell_type`, trying Enchantment, PortalSummon and None in
  /// that order. When the chosen kind's fields cannot be read, the error lists every kind with
  /// its reason: the guard text for the skipped ones, the read error for the chosen one.
  [[nodiscard]] static BinResult<SpellExtras> read(BinaryReader& cursor, std::uint32_t meta_spell_type);

  [[nodiscard]] const spell_extras::Enchantment* enchantment() const {
    return std::get_if<spell_extras::Enchantment>(&value);
  }
  [[nodiscard]] const spell_extras::PortalSummon* portal_summon() const {
    return std::get_if<spell_extras::PortalSummon>(&value);
  }
  [[nodiscard]] bool is_none() const { return std::holds_alternative<spell_extras::None>(value); }

  friend bool operator==(const SpellExtras&, const SpellExtras&) = default;
};

/// One spell of the table.
struct SpellBase {
  std::string name;
  std::string description;
  std::uint32_t school = 0;
  std::uint32_t icon_id = 0;
  std::uint32_t category = 0;
  std::uint32_t bitfield = 0;
  std::uint32_t base_mana = 0;
  float base_range_constant = 0.0f;
  float base_range_mod = 0.0f;
  std::uint32_t power = 0;
  float spell_economy_mod = 0.0f;
  std::uint32_t formula_version = 0;
  float component_loss = 0.0f;
  std::uint32_t meta_spell_type = 0;
  std::uint32_t meta_spell_id = 0;
  SpellExtras extras;
  std::array<std::uint32_t, 8> raw_components{};  ///< component ids, always eight
  std::uint32_t caster_effect = 0;
  std::uint32_t target_effect = 0;
  std::uint32_t fizzle_effect = 0;
  double recovery_interval = 0.0;
  float recovery_amount = 0.0f;
  std::uint32_t display_order = 0;
  std::uint32_t non_component_target_type = 0;
  std::uint32_t mana_mod = 0;

  friend bool operator==(const SpellBase&, const SpellBase&) = default;
};

/// Calls `f(name, field)` for each field of a spell (const or not), in the order the record
/// stores them. The table reader and the Python package's dicts both walk a spell through this.
template <typename Spell, typename F>
  requires std::same_as<std::remove_const_t<Spell>, SpellBase>
void for_each_field(Spell& s, F&& f) {
  f("name", s.name);
  f("description", s.description);
  f("school", s.school);
  f("icon_id", s.icon_id);
  f("category", s.category);
  f("bitfield", s.bitfield);
  f("base_mana", s.base_mana);
  f("base_range_constant", s.base_range_constant);
  f("base_range_mod", s.base_range_mod);
  f("power", s.power);
  f("spell_economy_mod", s.spell_economy_mod);
  f("formula_version", s.formula_version);
  f("component_loss", s.component_loss);
  f("meta_spell_type", s.meta_spell_type);
  f("meta_spell_id", s.meta_spell_id);
  f("extras", s.extras);
  f("raw_components", s.raw_components);
  f("caster_effect", s.caster_effect);
  f("target_effect", s.target_effect);
  f("fizzle_effect", s.fizzle_effect);
  f("recovery_interval", s.recovery_interval);
  f("recovery_amount", s.recovery_amount);
  f("display_order", s.display_order);
  f("non_component_target_type", s.non_component_target_type);
  f("mana_mod", s.mana_mod);
}

/// The spells of one tier of a spell set.
struct SpellSetTiers {
  std::int32_t spell_count = 0;  ///< as read; never negative in a table that decoded
  std::vector<std::uint32_t> spells;

  friend bool operator==(const SpellSetTiers&, const SpellSetTiers&) = default;
};

/// A spell set: its tiers by tier key.
struct SpellSet {
  PackedHashTable<SpellSetTiers> tiers;

  friend bool operator==(const SpellSet&, const SpellSet&) = default;
};

/// The spell table.
struct SpellTable {
  static constexpr std::uint32_t kId = 0x0E00000E;

  std::uint32_t id = kId;
  PackedHashTable<SpellBase> spells;
  PackedHashTable<SpellSet> spell_sets;

  /// Reads a table at the cursor. A failure names each field on the way down ("While parsing
  /// field 'spell_count' in SpellSetTiers", ..., "While parsing field 'spell_sets' in
  /// SpellTable") and leaves the cursor where the table started.
  [[nodiscard]] static BinResult<SpellTable> read(BinaryReader& cursor);
  /// Reads a table from its record bytes; failures surface as `DatError::BinRead`.
  [[nodiscard]] static DatResult<SpellTable> from_bytes(std::span<const std::uint8_t> bytes);
  /// Reads the table stored in `archive` under "legacy/portal" and `kId`.
  [[nodiscard]] static DatResult<SpellTable> from_archive(const SwaReader& archive);

  [[nodiscard]] const SpellBase* find(std::uint32_t spell_id) const {
    auto it = spells.find(spell_id);
    return it == spells.end() ? nullptr : &it->second;
  }

  friend bool operator==(const SpellTable&, const SpellTable&) = default;
};

}  // namespace sorrelwick::dat
