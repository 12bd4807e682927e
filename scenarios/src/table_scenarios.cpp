// SPDX-License-Identifier: MIT
// Scenarios of the skill, spell and experience tables: what the readers make of the game's record
// bytes, from memory and from archive entries, and how they fail.

#include <algorithm>

#include "scenario_support.hpp"
#include "sorrelwick/dat/archive.hpp"
#include "sorrelwick/dat/file_type.hpp"
#include "sorrelwick/dat/skill_table.hpp"
#include "sorrelwick/dat/spell_table.hpp"
#include "sorrelwick/dat/xp_table.hpp"
#include "sorrelwick/fixtures/dat_fixtures.hpp"
#include "sorrelwick/fixtures/temp_dir.hpp"

namespace sorrelwick::scenarios {

namespace {

using dat::BinaryReader;
using dat::BinaryWriter;
using dat::SkillTable;
using dat::SpellTable;
using dat::XpTable;
using Bytes = std::vector<std::uint8_t>;
using support::expect_error;
using support::expect_ok;

// Each scenario builds a table or raw record with the encoders, reads it back through
// `from_bytes`, `read` or `from_archive`, and compares the values or the exact error text. Nothing
// is shared between scenarios but the constants and two helpers here, so they can run in any
// order. Expected byte offsets are worked out by hand from the record layout, so a layout change
// breaks them as well as the value checks. The ids below must stay ascending, because they are
// compared element by element with the sorted output of `keys`.
constexpr std::uint32_t kRetiredIds[] = {1, 2, 3, 4, 5, 9, 10, 11, 12, 13};

// The keys of a table, ascending.
template <typename Map>
std::vector<std::uint32_t> keys(const Map& map) {
  std::vector<std::uint32_t> out;
  for (const auto& [key, value] : map) out.push_back(key);
  // Sorting makes the result independent of the map's own iteration order, so a hashed map
  // compares as reliably as an ordered one.
  std::sort(out.begin(), out.end());
  return out;
}

// Encodes a table with no entries and expects the read to supply all ten retired skills by itself.
// The encoder adds none of them: whatever shows up here comes from the reading side.
void empty_skill_table_reads_as_the_ten_retired_skills() {
  const auto table = expect_ok(SkillTable::from_bytes(fixtures::encode_skill_table(SkillTable{})), "read");
  Check::equal(table.id, 0x0E000004u, "id");
  // Comparing the whole key list catches an extra id as well as a missing one.
  Check::equal(keys(table.skill_base_hash), std::vector<std::uint32_t>(std::begin(kRetiredIds), std::end(kRetiredIds)),
               "ids");
  const auto& axe = *table.find(1);
  Check::equal(axe.description, std::string("Retired skill: Axe"), "description of 1");
  Check::equal(axe.name, std::string("Axe"), "name of 1");
  Check::that(axe.icon_id == 0 && axe.trained_cost == 0 && axe.specialized_cost == 0, "no icon, no costs");
  Check::that(axe.category == 1 && axe.chargen_use == 1 && axe.min_level == 1, "category, chargen use, level 1");
  Check::that(axe.upper_bound == 0.0 && axe.lower_bound == 0.0 && axe.learn_mod == 0.0, "bounds 0");
  // Three formulas are checked because they differ: axe and dagger share z = 3 but not attr1,
  // while bow has z = 2 and attr2 = 0. One formula reused for every retired skill would not pass.
  Check::that(axe.formula == dat::SkillFormula{.w = 0, .x = 1, .y = 0, .z = 3, .attr1 = 1, .attr2 = 4}, "axe formula");
  Check::that(table.find(2)->formula == dat::SkillFormula{.w = 0, .x = 1, .y = 0, .z = 2, .attr1 = 4, .attr2 = 0},
              "bow formula");
  Check::that(table.find(4)->formula == dat::SkillFormula{.w = 0, .x = 1, .y = 0, .z = 3, .attr1 = 3, .attr2 = 4},
              "dagger formula");
  // The retired skills are added while reading, not by `default_`, so a default table and a
  // decoded empty table are not equal.
  Check::that(SkillTable::default_().skill_base_hash.empty(), "the built-in default has no entries");
}

// A stored entry wins over the retired one with the same id. Id 4 is among the retired ids and id
// 6 is not, so the result holds 2 + 10 - 1 = 11 entries.
void stored_dagger_is_kept_and_nine_retired_added() {
  SkillTable stored;
  // The description differs from the "Retired skill: ..." pattern on purpose, so the checks below
  // can tell which of the two entries survived.
  stored.skill_base_hash.emplace(4, fixtures::sample_skill("Stab things.", "Dagger", 7));
  stored.skill_base_hash.emplace(6, fixtures::sample_skill("Avoid blows.", "Melee Defense", 2));
  const auto table = expect_ok(SkillTable::from_bytes(fixtures::encode_skill_table(stored)), "read");
  Check::equal(table.skill_base_hash.size(), std::size_t{11}, "two stored and nine retired");
  Check::that(*table.find(4) == stored.skill_base_hash.at(4), "stored Dagger kept as stored");
  Check::equal(table.find(4)->description, std::string("Stab things."), "Dagger description");
  Check::that(*table.find(6) == stored.skill_base_hash.at(6), "other stored skill");
}

// Checks the neighbouring ids 12 and 13 together, so that swapping their texts would be noticed.
void retired_skill_12_is_thrown_weapon() {
  const auto table = expect_ok(SkillTable::from_bytes(fixtures::encode_skill_table(SkillTable{})), "read");
  Check::equal(table.find(12)->description, std::string("Retired skill: Thrown Weapon"), "description of 12");
  Check::equal(table.find(13)->description, std::string("Retired skill: Unarmed Combat"), "description of 13");
}

// One skill entry by hand: key 7 at offset 8 (a multiple of 4), then its description.
Bytes one_skill_record(std::string_view description) {
  // Written field by field instead of through the table encoder, so that the padding is tested
  // against an independent layout. With "Fives" the header fills bytes 0 to 7, the key 8 to 11,
  // the description 12 to 18 and one pad byte 19. The name starts at 20, ends at 26 and is padded
  // to 28. Then come 48 bytes of integers and 24 of doubles, 100 bytes in all.
  BinaryWriter out;
  out.write_u32(SkillTable::kId);
  out.write_u16(1);
  out.write_u16(1);
  out.write_u32(7);
  fixtures::write_pstring(out, fixtures::encode_text(description));
  out.align(4);
  fixtures::write_pstring(out, fixtures::encode_text("Name"));
  out.align(4);
  // Consecutive values from 100 to 111 make a misplaced read visible: a field read one slot late
  // comes out one too high.
  for (std::uint32_t v = 0; v < 12; ++v) out.write_u32(v + 100);
  // Gives 0, 0.25 and 0.5, which binary floating point holds exactly, so the reader's result can
  // be compared with plain equality.
  for (int i = 0; i < 3; ++i) out.write_f64(0.25 * i);
  // `take` is called on an rvalue and hands over the buffer, so `out` must not be used afterwards.
  return std::move(out).take();
}

void skill_alignment_counts_from_the_record_start() {
  // Five text bytes: the description ends 7 bytes after the key, so 1 byte is skipped.
  const Bytes five = one_skill_record("Fives");
  // Offset 12 is where the description's two-byte length starts. Two length bytes and five text
  // bytes end at 19, which is not a multiple of 4, so byte 19 is padding.
  Check::equal(five[12 + 7], std::uint8_t{0}, "the skipped byte");
  Check::equal(five[12 + 8], std::uint8_t{4}, "name length right after it");
  // Six text bytes: already aligned, nothing skipped.
  const Bytes six = one_skill_record("Sixsix");
  // Two length bytes and six text bytes end at 20, already a multiple of 4. Padding that always
  // added at least one byte would fail here.
  Check::equal(six[12 + 8], std::uint8_t{4}, "name length at once");
  for (const auto& [bytes, text] : {std::pair{five, "Fives"}, std::pair{six, "Sixsix"}}) {
    const auto table = expect_ok(SkillTable::from_bytes(bytes), text);
    Check::equal(table.find(7)->description, std::string(text), "description");
    Check::equal(table.find(7)->name, std::string("Name"), "name");
    // 100 is the first integer written, so this holds only if the padding after the name was
    // skipped correctly.
    Check::equal(table.find(7)->icon_id, 100u, "icon_id after the second alignment");
    Check::equal(table.find(7)->learn_mod, 0.5, "last field");
  }
  // The same record three bytes into a larger buffer: alignment still counts from the record.
  Bytes shifted = {0xEE, 0xEE, 0xEE};
  // The record now starts at offset 3 and its description ends at 22. Counted from the record, one
  // byte is skipped to reach 23, where the name starts. Counted from the buffer, two would be
  // skipped to reach 24, and the name's length would be misread.
  shifted.insert(shifted.end(), five.begin(), five.end());
  BinaryReader in(shifted, 3);
  const auto table = expect_ok(SkillTable::read(in), "shifted");
  Check::equal(table.find(7)->name, std::string("Name"), "shifted name");
  // The cursor is absolute within the buffer: 3 leading bytes plus the 100-byte record give 103.
  Check::equal(in.position(), shifted.size(), "cursor at the record's end");
}

// The second argument of `sample_spell` is the meta type, which decides how many extra bytes
// follow and how they are read. Types 12 and 1 give an enchantment, 7 a portal lifetime and 2
// nothing.
void spell_extras_follow_the_meta_type() {
  SpellTable stored;
  stored.spells.emplace(1, fixtures::sample_spell("Strength Other I", 12, 1));
  stored.spells.emplace(2, fixtures::sample_spell("Summon Portal", 7, 2));
  stored.spells.emplace(3, fixtures::sample_spell("Harm Other", 2, 3));
  stored.spells.emplace(4, fixtures::sample_spell("Armor Self", 1, 4));
  const Bytes bytes = fixtures::encode_spell_table(stored);
  const auto table = expect_ok(SpellTable::from_bytes(bytes), "read");
  Check::that(table == stored, "decodes to what was stored");

  // The accessor returns a pointer that is null when the extras hold another variant, so it is
  // checked before use. It points into `table`, which has to stay alive while `boost` is used.
  const auto* boost = table.find(1)->extras.enchantment();
  Check::that(boost != nullptr, "meta type 12 carries an enchantment");
  Check::equal(boost->duration, 1800.0, "duration");
  Check::equal(boost->degrade_modifier, 0.0f, "degrade_modifier");
  Check::equal(boost->degrade_limit, -666.0f, "degrade_limit");
  Check::that(table.find(4)->extras.enchantment() != nullptr, "meta type 1 carries an enchantment");
  const auto* portal = table.find(2)->extras.portal_summon();
  Check::that(portal != nullptr, "meta type 7 carries a portal lifetime");
  Check::equal(portal->portal_lifetime, 120.0, "portal_lifetime");
  Check::that(table.find(3)->extras.is_none(), "meta type 2 carries nothing");
  // With no extras, the components start where the extras would have been. A reader that consumed
  // bytes there would shift this field and everything after it.
  Check::equal(table.find(3)->raw_components, stored.spells.at(3).raw_components, "components right after meta_spell_id");
  Check::equal(table.find(1)->name, std::string("Strength Other I"), "scrambled name");

  // The spell of meta type 2 is 16 bytes shorter than one of type 12 with the same texts.
  SpellTable twelve;
  twelve.spells.emplace(1, fixtures::sample_spell("Same", 12, 1));
  SpellTable two;
  two.spells.emplace(1, fixtures::sample_spell("Same", 2, 1));
  // Both spells use the same texts, so the size difference comes from the extras alone: 8 bytes
  // for the duration and 4 each for the two degrade values.
  Check::equal(fixtures::encode_spell_table(twelve).size() - fixtures::encode_spell_table(two).size(), std::size_t{16},
               "extras bytes of an enchantment");
}

// The extras are read by trying variants, so a cut inside one of them must report why each variant
// was refused, not just the last attempt.
void enchantment_cut_short_fails_the_whole_spell() {
  SpellTable stored;
  stored.spells.emplace(1, fixtures::sample_spell("Cut", 12, 1));
  Bytes bytes = fixtures::encode_spell_table(stored);
  // Back from the end: the empty spell sets (4 bytes), the 68 bytes after the extras, and the
  // 16 bytes of the enchantment. Cut 10 bytes into it, inside degrade_modifier.
  const std::size_t extras_at = bytes.size() - 4 - 68 - 16;
  // Ten bytes leave the 8-byte duration whole and 2 of the 4 bytes of `degrade_modifier`, so that
  // field is the one that runs out. `extras_at` has to be computed before this, while the buffer
  // still has its full length.
  bytes.resize(extras_at + 10);
  const auto r = SpellTable::from_bytes(bytes);
  Check::that(!r, "fails");
  Check::that(r.error().kind() == dat::DatError::Kind::BinRead, "a binary read error");
  const std::string text = r.error().to_string();
  // The reported offset is where the extras begin, not the point 10 bytes further on where the
  // data ran out.
  Check::that(text.starts_with(fmt::format("Binary read error: no variant of SpellExtras matched at 0x{:X}", extras_at)),
              text);
  Check::that(text.find("Enchantment: failed to fill whole buffer; While parsing field 'degrade_modifier' in "
                        "SpellExtras::Enchantment") != std::string::npos,
              text);
  Check::that(text.find(std::string(dat::SpellExtras::kPortalSummonGuard)) != std::string::npos, "portal guard text");
  Check::that(text.find(std::string(dat::SpellExtras::kNoneGuard)) != std::string::npos, "none guard text");
  // Context lines run from the innermost field outwards, so the table's own field comes last.
  Check::that(text.ends_with("While parsing field 'extras' in SpellBase\n While parsing field 'spells' in SpellTable"),
              text);
}

// Each stored count is the highest rank or level, and its list also holds an entry for zero. A
// count of 275 therefore means 276 values, and 191 attribute values mean a count of 190.
void xp_table_with_275_levels_has_276_values() {
  const XpTable stored = fixtures::sample_xp_table();
  const auto table = expect_ok(XpTable::from_bytes(fixtures::encode_xp_table(stored)), "read");
  Check::equal(table.level_count, 275u, "level_count");
  Check::equal(table.character_level_xp_list.size(), std::size_t{276}, "level XP values");
  Check::equal(table.character_level_skill_credit_list.size(), std::size_t{276}, "skill credit values");
  Check::equal(table.attribute_xp_list.size(), std::size_t{191}, "attribute ranks 0 to 190");
  Check::that(table == stored, "decodes to what was stored");
}

// Count 0 and a single entry per list follow the same count-plus-one rule, which is why the
// default survives encoding and decoding unchanged.
void xp_table_default_has_one_zero_in_each_list() {
  const XpTable table = XpTable::default_();
  Check::equal(table.id, 0x0E000018u, "id");
  Check::equal(table.character_level_xp_list.at(0), std::uint64_t{0}, "level-0 experience");
  for (const auto size : {table.attribute_xp_list.size(), table.vital_xp_list.size(), table.trained_skill_xp_list.size(),
                          table.specialized_skill_xp_list.size(), table.character_level_xp_list.size(),
                          table.character_level_skill_credit_list.size()}) {
    Check::equal(size, std::size_t{1}, "one entry per list");
  }
  Check::that(table.attribute_count == 0 && table.vital_count == 0 && table.trained_skill_count == 0 &&
                  table.specialized_skill_count == 0 && table.level_count == 0,
              "counts 0");
  // The default encodes and decodes to itself.
  Check::that(expect_ok(XpTable::from_bytes(fixtures::encode_xp_table(table)), "round trip") == table, "round trip");
}

// Two kinds of count are covered: a plain one, where -1 is already out of range, and the
// experience table's count-plus-one, where -1 is the lowest value accepted.
void negative_counts_fail_before_reading() {
  // SpellSetTiers with spell_count -1.
  SpellTable spells;
  dat::SpellSet set;
  // The offset expected below, 0x1C or 28, is the position just after the 4-byte `spell_count`:
  // the count is read first and refused before any list element.
  set.tiers.emplace(1, dat::SpellSetTiers{.spell_count = -1, .spells = {}});
  spells.spell_sets.emplace(5, std::move(set));
  const Bytes spell_bytes = fixtures::encode_spell_table(spells);
  // id 4, empty spells 4, set count 4, set key 4, tiers count 4, tier key 4, spell_count 4.
  expect_error(SpellTable::from_bytes(spell_bytes),
               "Binary read error: count -1 out of range at 0x1C\n"
               " While parsing field 'spells' in SpellSetTiers\n"
               " While parsing field 'tiers' in SpellSet\n"
               " While parsing field 'spell_sets' in SpellTable",
               "spell_count -1");

  // XpTable: vital_count -1 gives an empty list, -2 fails naming -1.
  XpTable minus_one = XpTable::default_();
  minus_one.vital_count = -1;
  // The default list holds one zero, but a count of -1 stands for -1 + 1 = 0 values, so the list
  // is emptied to agree with the count.
  minus_one.vital_xp_list.clear();
  const auto read = expect_ok(XpTable::from_bytes(fixtures::encode_xp_table(minus_one)), "vital_count -1");
  Check::that(read.vital_xp_list.empty(), "vital_count -1 reads an empty list");
  Check::equal(read.vital_count, -1, "the count is kept as read");

  XpTable minus_two = minus_one;
  // The error names -1 rather than the stored -2, because the range check is applied after one is
  // added. The list is already empty, having been copied from `minus_one`.
  minus_two.vital_count = -2;
  // id and five counts (24 bytes) and one attribute value: the vital list starts at 28.
  expect_error(XpTable::from_bytes(fixtures::encode_xp_table(minus_two)),
               "Binary read error: count -1 out of range at 0x1C\n While parsing field 'vital_xp_list' in XpTable",
               "vital_count -2");
}

void truncated_tables_name_the_failing_field() {
  const Bytes xp = fixtures::encode_xp_table(fixtures::sample_xp_table());
  // The id and four counts take 20 bytes, so 22 leaves only half of the fifth count.
  expect_error(XpTable::from_bytes(std::span(xp).first(22)),
               "Binary read error: failed to fill whole buffer\n While parsing field 'level_count' in XpTable",
               "cut inside level_count");
  // Dropping one byte hits the last list in the record, showing that a short tail is an error and
  // not a shorter list.
  expect_error(XpTable::from_bytes(std::span(xp).first(xp.size() - 1)),
               "Binary read error: failed to fill whole buffer\n"
               " While parsing field 'character_level_skill_credit_list' in XpTable",
               "cut in the last list");
  const Bytes skills = fixtures::encode_skill_table(fixtures::sample_skill_table(3));
  // Bytes 0 to 7 are the header, 8 to 11 the first key and 12 to 13 the description's length. The
  // length can be read, but none of the text it announces is there.
  expect_error(SkillTable::from_bytes(std::span(skills).first(14)),
               "Binary read error: failed to fill whole buffer\n"
               " While parsing field 'description' in SkillBase\n"
               " While parsing field 'skill_base_hash' in SkillTable",
               "cut in the first description");
  // Six bytes end inside the header that follows the id. No entry has been started, so the error
  // has no `SkillBase` line.
  expect_error(SkillTable::from_bytes(std::span(skills).first(6)),
               "Binary read error: failed to fill whole buffer\n While parsing field 'skill_base_hash' in SkillTable",
               "cut in the table header");
}

// Puts all three tables in one archive, so each `from_archive` must pick its own entry by id.
// `dir` is declared first and so destroyed last, after the readers opened on files inside it.
void tables_decode_from_archive_entries() {
  const fixtures::TempDir dir;
  const SkillTable skills_stored = fixtures::sample_skill_table();
  const SpellTable spells_stored = fixtures::sample_spell_table();
  const XpTable xp_stored = fixtures::sample_xp_table();
  dat::SwaWriter writer;
  for (const auto& [id, bytes] : {std::pair{SkillTable::kId, fixtures::encode_skill_table(skills_stored)},
                                  std::pair{SpellTable::kId, fixtures::encode_spell_table(spells_stored)},
                                  std::pair{XpTable::kId, fixtures::encode_xp_table(xp_stored)}}) {
    // The type code is derived from the id, which keeps the two consistent for each entry.
    expect_ok(writer.add(dat::kLegacyPortalNamespace, id, dat::DatFileType::from_id(id).code(), bytes), "add");
  }
  const auto path = dir.file("tables.swa");
  // Writing consumes the writer, so every entry has to be added before this and `writer` must not
  // be used after it.
  expect_ok(std::move(writer).write(path), "write");
  const auto archive = expect_ok(dat::SwaReader::open(path), "open");

  const auto skills = expect_ok(SkillTable::from_archive(archive), "skill table");
  // The sum holds only while the sample table contains none of the retired ids; each overlap would
  // lower the total by one. These added skills are also why the skill table is compared entry by
  // entry, while the other two are compared whole.
  Check::equal(skills.skill_base_hash.size(), skills_stored.skill_base_hash.size() + 10, "stored and retired skills");
  for (const auto& [id, skill] : skills_stored.skill_base_hash) {
    Check::that(*skills.find(id) == skill, fmt::format("skill {}", id));
  }
  Check::that(expect_ok(SpellTable::from_archive(archive), "spell table") == spells_stored, "spell table");
  Check::that(expect_ok(XpTable::from_archive(archive), "xp table") == xp_stored, "xp table");

  // An archive without them: the lookup's error comes through.
  const auto empty_path = dir.file("empty.swa");
  expect_ok(dat::SwaWriter{}.write(empty_path), "write empty");
  const auto empty = expect_ok(dat::SwaReader::open(empty_path), "open empty");
  // The entry is missing before any parsing begins, so the message carries no "While parsing
  // field" lines.
  expect_error(SpellTable::from_archive(empty), "File ID 0E00000E not found in provider", "missing spell table");
}

}  // namespace

// Appends to `out` and leaves entries already there in place. The scenario functions have internal
// linkage, so a new one needs its own line here to be reachable from other source files.
void register_table_scenarios(std::vector<Scenario>& out) {
  out.push_back({"tables/empty_skill_table_reads_as_the_ten_retired_skills", empty_skill_table_reads_as_the_ten_retired_skills});
  out.push_back({"tables/stored_dagger_is_kept_and_nine_retired_added", stored_dagger_is_kept_and_nine_retired_added});
  out.push_back({"tables/retired_skill_12_is_thrown_weapon", retired_skill_12_is_thrown_weapon});
  out.push_back({"tables/skill_alignment_counts_from_the_record_start", skill_alignment_counts_from_the_record_start});
  out.push_back({"tables/spell_extras_follow_the_meta_type", spell_extras_follow_the_meta_type});
  out.push_back({"tables/enchantment_cut_short_fails_the_whole_spell", enchantment_cut_short_fails_the_whole_spell});
  out.push_back({"tables/xp_table_with_275_levels_has_276_values", xp_table_with_275_levels_has_276_values});
  out.push_back({"tables/xp_table_default_has_one_zero_in_each_list", xp_table_default_has_one_zero_in_each_list});
  out.push_back({"tables/negative_counts_fail_before_reading", negative_counts_fail_before_reading});
  out.push_back({"tables/truncated_tables_name_the_failing_field", truncated_tables_name_the_failing_field});
  out.push_back({"tables/decode_from_archive_entries", tables_decode_from_archive_entries});
}

}  // namespace sorrelwick::scenarios
