// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// The skill table of the portal data (id 0x0E000004): every skill's name, description, costs and
/// the formula of its base value.
///
/// Layout, little-endian, offsets counted from the table's first byte:
///   u32 id
///   packed hash table (see packed_hash_table.hpp): skill id -> SkillBase
/// SkillBase:
///   PString (16-bit length) description, align 4, PString name, align 4,
///   u32 icon_id, trained_cost, specialized_cost, category, chargen_use, min_level,
///   SkillFormula (u32 w, x, y, z, attr1, attr2), f64 upper_bound, lower_bound, learn_mod
/// "align 4" advances to the next multiple of 4 from the table's start.

#include <concepts>
#include <cstdint>
#include <span>
#include <string>
#include <type_traits>

#include "sorrelwick/dat/archive.hpp"
#include "sorrelwick/dat/binary_reader.hpp"
#include "sorrelwick/dat/error.hpp"
#include "sorrelwick/dat/packed_hash_table.hpp"

namespace sorrelwick::dat {

/// How a skill's base value derives from attributes: attr1 and attr2 are attribute ids (0 for
/// none), z the divisor; the stat calculation gives the rest their meaning.
struct SkillFormula {
  std::uint32_t w = 0;
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint32_t z = 0;
  std::uint32_t attr1 = 0;
  std::uint32_t attr2 = 0;

  friend bool operator==(const SkillFormula&, const SkillFormula&) = default;
};

/// One skill of the table.
struct SkillBase {
  std::string description;
  std::string name;
  std::uint32_t icon_id = 0;
  std::uint32_t trained_cost = 0;      ///< skill credits to train it
  std::uint32_t specialized_cost = 0;  ///< skill credits to specialise it
  std::uint32_t category = 0;
  std::uint32_t chargen_use = 0;
  std::uint32_t min_level = 0;
  SkillFormula formula;
  double upper_bound = 0.0;
  double lower_bound = 0.0;
  double learn_mod = 0.0;

  friend bool operator==(const SkillBase&, const SkillBase&) = default;
};

/// Calls `f(name, field)` for each field of a skill formula (const or not), in the record's order.
template <typename Formula, typename F>
  requires std::same_as<std::remove_const_t<Formula>, SkillFormula>
void for_each_field(Formula& formula, F&& f) {
  f("w", formula.w);
  f("x", formula.x);
  f("y", formula.y);
  f("z", formula.z);
  f("attr1", formula.attr1);
  f("attr2", formula.attr2);
}

/// Calls `f(name, field)` for each field of a skill (const or not), in the order the record
/// stores them. The table reader and the Python package's dicts both walk a skill through this.
template <typename Skill, typename F>
  requires std::same_as<std::remove_const_t<Skill>, SkillBase>
void for_each_field(Skill& s, F&& f) {
  f("description", s.description);
  f("name", s.name);
  f("icon_id", s.icon_id);
  f("trained_cost", s.trained_cost);
  f("specialized_cost", s.specialized_cost);
  f("category", s.category);
  f("chargen_use", s.chargen_use);
  f("min_level", s.min_level);
  f("formula", s.formula);
  f("upper_bound", s.upper_bound);
  f("lower_bound", s.lower_bound);
  f("learn_mod", s.learn_mod);
}

/// The skill table. A default-constructed table is the built-in default: the game's id and no
/// entries (the retired skills are added only when a table is read).
struct SkillTable {
  static constexpr std::uint32_t kId = 0x0E000004;

  std::uint32_t id = kId;
  PackedHashTable<SkillBase> skill_base_hash;

  /// The built-in default, the same as a default-constructed table.
  [[nodiscard]] static SkillTable default_() { return {}; }

  /// Reads a table at the cursor, then adds the ten retired weapon skills for ids it does not
  /// store (see `retired_skills`). A failure names the field that failed ("While parsing field
  /// 'name' in SkillBase", then "While parsing field 'skill_base_hash' in SkillTable") and
  /// leaves the cursor where the table started.
  [[nodiscard]] static BinResult<SkillTable> read(BinaryReader& cursor);
  /// Reads a table from its record bytes; failures surface as `DatError::BinRead`.
  [[nodiscard]] static DatResult<SkillTable> from_bytes(std::span<const std::uint8_t> bytes);
  /// Reads the table stored in `archive` under "legacy/portal" and `kId`.
  [[nodiscard]] static DatResult<SkillTable> from_archive(const SwaReader& archive);

  [[nodiscard]] const SkillBase* find(std::uint32_t skill_id) const {
    auto it = skill_base_hash.find(skill_id);
    return it == skill_base_hash.end() ? nullptr : &it->second;
  }

  friend bool operator==(const SkillTable&, const SkillTable&) = default;
};

namespace skill_table {

/// A retired skill: the id and name under which the reader adds it, and its formula's terms.
struct RetiredSkill {
  std::uint32_t id;
  std::string_view name;
  std::uint32_t attr1;
  std::uint32_t attr2;
  std::uint32_t z;
};

/// The weapon skills the game retired, which current data no longer stores. Readers add them,
/// in this order, so characters that still carry them resolve.
[[nodiscard]] std::span<const RetiredSkill> retired_skills() noexcept;

/// The `SkillBase` the reader adds for a retired skill: "Retired skill: <name>", category,
/// chargen use and minimum level 1, formula w 0, x 1, y 0 with the skill's attributes and
/// divisor, every cost, the icon and the bounds 0.
[[nodiscard]] SkillBase retired_skill_base(const RetiredSkill& skill);

/// Reads a skill description: a PString with a 16-bit length, decoded as all data-file text.
[[nodiscard]] BinResult<std::string> parse_description(BinaryReader& cursor);

}  // namespace skill_table

}  // namespace sorrelwick::dat
