// SPDX-License-Identifier: MIT
#include "sorrelwick/dat/skill_table.hpp"

#include <array>

#include "record_io.hpp"
#include "sorrelwick/dat/utils.hpp"

namespace sorrelwick::dat {

namespace {

// Attribute ids: 1 strength, 3 coordination, 4 quickness (as the formulas of the current melee
// and missile skills use them).
constexpr std::array<skill_table::RetiredSkill, 10> kRetiredSkills = {{
    {1, "Axe", 1, 4, 3},
    {2, "Bow", 4, 0, 2},
    {3, "Crossbow", 4, 0, 2},
    {4, "Dagger", 3, 4, 3},
    {5, "Mace", 1, 4, 3},
    {9, "Spear", 1, 4, 3},
    {10, "Staff", 1, 4, 3},
    {11, "Sword", 1, 4, 3},
    {12, "Thrown Weapon", 4, 0, 2},
    {13, "Unarmed Combat", 1, 4, 3},
}};

// The smallest SkillBase: two empty strings (2 bytes each, aligned to 4) and 72 fixed bytes.
constexpr std::size_t kMinSkillBaseSize = 8 + 72;

BinResult<SkillFormula> read_formula(BinaryReader& in) {
  RecordReader r(in, "SkillFormula");
  SkillFormula f;
  for_each_field(f, [&r](std::string_view name, std::uint32_t& v) { r.field(name, v); });
  return r.finish(f);
}

// `table_start` is where the enclosing table begins: the alignment steps count from there.
BinResult<SkillBase> read_skill_base(BinaryReader& in, std::size_t table_start) {
  RecordReader r(in, "SkillBase", table_start);
  SkillBase s;
  for_each_field(s, [&r](std::string_view name, auto& v) {
    using T = std::remove_cvref_t<decltype(v)>;
    if constexpr (std::is_same_v<T, std::string>) {
      // The texts are 16-bit-length strings, each padded to a 4-byte boundary.
      r.field(name, v, skill_table::parse_description).align();
    } else if constexpr (std::is_same_v<T, SkillFormula>) {
      r.field(name, v, read_formula);
    } else {
      r.field(name, v);
    }
  });
  return r.finish(std::move(s));
}

}  // namespace

namespace skill_table {

std::span<const RetiredSkill> retired_skills() noexcept { return kRetiredSkills; }

SkillBase retired_skill_base(const RetiredSkill& skill) {
  SkillBase s;
  s.description = "Retired skill: " + std::string(skill.name);
  s.name = std::string(skill.name);
  s.category = 1;
  s.chargen_use = 1;
  s.min_level = 1;
  s.formula = SkillFormula{.w = 0, .x = 1, .y = 0, .z = skill.z, .attr1 = skill.attr1, .attr2 = skill.attr2};
  return s;
}

BinResult<std::string> parse_description(BinaryReader& cursor) { return utils::read_pstring(cursor, 2); }

}  // namespace skill_table

BinResult<SkillTable> SkillTable::read(BinaryReader& cursor) {
  RecordReader r(cursor, "SkillTable");
  SkillTable t;
  const std::size_t start = r.start();
  r.field("id", t.id).field("skill_base_hash", t.skill_base_hash, [start](BinaryReader& in) {
    // 16 extra slots: room for the retired skills added below.
    return read_packed_hash_table(in, [start](BinaryReader& entry) { return read_skill_base(entry, start); }, 16,
                                  kMinSkillBaseSize);
  });
  if (r) {
    for (const auto& retired : kRetiredSkills) {
      t.skill_base_hash.try_emplace(retired.id, skill_table::retired_skill_base(retired));
    }
  }
  return r.finish(std::move(t));
}

DatResult<SkillTable> SkillTable::from_bytes(std::span<const std::uint8_t> bytes) {
  return detail::record_from_bytes<SkillTable>(bytes);
}

DatResult<SkillTable> SkillTable::from_archive(const SwaReader& archive) {
  return detail::legacy_record_from_archive<SkillTable>(archive);
}

}  // namespace sorrelwick::dat
