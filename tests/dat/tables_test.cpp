// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "sorrelwick/dat/binary_writer.hpp"
#include "sorrelwick/dat/skill_table.hpp"
#include "sorrelwick/dat/spell_table.hpp"
#include "sorrelwick/dat/xp_table.hpp"
#include "sorrelwick/fixtures/dat_fixtures.hpp"

namespace sorrelwick::dat {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Every proper prefix of a valid record fails as a read error, returns no record and leaves the
// cursor where the record started; the whole record reads and leaves the cursor at its end.
template <typename T>
void expect_every_prefix_fails(const Bytes& bytes) {
  // With the start away from zero, a reader that rewinds to the beginning of the buffer instead of
  // the beginning of the record is caught.
  const Bytes padded = [&] {
    Bytes out = {0xAB, 0xCD};  // the record starts 2 bytes into the buffer
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
  }();
  // Starting at 2 covers the empty record as well, and stopping short of the full size leaves the
  // complete record for the check after the loop.
  for (std::size_t len = 2; len < padded.size(); ++len) {
    BinaryReader in(std::span<const std::uint8_t>(padded).first(len), 2);
    auto r = T::read(in);
    ASSERT_FALSE(r) << "prefix of " << len - 2 << " bytes";
    ASSERT_EQ(in.position(), 2u) << "prefix of " << len - 2 << " bytes";
    // Each failure must name at least one field, whichever byte the cut falls on.
    ASSERT_FALSE(r.error().context().empty());
  }
  // Reading the complete record shows that the prefixes failed because they were cut, not because
  // the bytes were malformed to begin with.
  BinaryReader in(padded, 2);
  ASSERT_TRUE(T::read(in));
  EXPECT_EQ(in.position(), padded.size());
}

TEST(Tables, EveryPrefixOfASkillTableFails) {
  expect_every_prefix_fails<SkillTable>(fixtures::encode_skill_table(fixtures::sample_skill_table(4)));
}

TEST(Tables, EveryPrefixOfASpellTableFails) {
  expect_every_prefix_fails<SpellTable>(fixtures::encode_spell_table(fixtures::sample_spell_table(7)));
}

TEST(Tables, EveryPrefixOfAnXpTableFails) {
  XpTable small;
  // A count is the highest index rather than the number of elements, so a count of 2 goes with
  // three entries. Both level lists share level_count in the same way.
  small.attribute_count = 2;
  small.attribute_xp_list = {0, 10, 30};
  small.level_count = 2;
  small.character_level_xp_list = {0, 1000, 5000};
  small.character_level_skill_credit_list = {0, 1, 1};
  expect_every_prefix_fails<XpTable>(fixtures::encode_xp_table(small));
}

TEST(Tables, BinReadErrorTextThroughDatError) {
  // The first four bytes are the id 0x0E000018, low byte first. The fifth is a lone byte of
  // attribute_count, which needs four.
  const Bytes bytes = {0x18, 0x00, 0x00, 0x0E, 0x01};
  auto r = XpTable::from_bytes(bytes);
  ASSERT_FALSE(r);
  // The kind is asserted first because the next line dereferences the result of get_if, which is
  // null for another kind.
  ASSERT_EQ(r.error().kind(), DatError::Kind::BinRead);
  const auto& inner = r.error().get_if<dat_error::BinRead>()->error;
  EXPECT_EQ(inner.context(), std::vector<std::string>{"While parsing field 'attribute_count' in XpTable"});
  // The position is where the incomplete field starts, not offset 5 where the bytes run out.
  EXPECT_EQ(inner.position(), 4u);
  EXPECT_EQ(r.error().to_string(),
            "Binary read error: failed to fill whole buffer\n While parsing field 'attribute_count' in XpTable");
}

TEST(Tables, LaterDuplicateKeyReplacesTheEarlier) {
  // Two entries under key 6: the reader keeps the second.
  SkillTable one;
  one.skill_base_hash.emplace(6, fixtures::sample_skill("first", "A", 1));
  SkillTable two;
  two.skill_base_hash.emplace(6, fixtures::sample_skill("second", "B", 2));
  const Bytes a = fixtures::encode_skill_table(one);
  const Bytes b = fixtures::encode_skill_table(two);
  Bytes both(a.begin(), a.end());
  both[4] = 2;  // entry count 2
  // The first 8 bytes of the second table are its id and its hash header. Skipping them leaves the
  // bare entry, which joins the first table's entry under the raised count.
  both.insert(both.end(), b.begin() + 8, b.end());
  const auto table = SkillTable::from_bytes(both).value();
  EXPECT_EQ(table.find(6)->description, "second");
  // Reading adds the ten retired skills to what was stored. Key 6 is not among them, so 1 + 10 =
  // 11.
  EXPECT_EQ(table.skill_base_hash.size(), 11u);
}

TEST(Tables, StoredRetiredIdKeepsItsEntry) {
  SkillTable stored;
  stored.skill_base_hash.emplace(12, fixtures::sample_skill("Throw things.", "Thrown Weapon", 3));
  const auto table = SkillTable::from_bytes(fixtures::encode_skill_table(stored)).value();
  EXPECT_EQ(table.find(12)->description, "Throw things.");
  // Id 12 is itself a retired skill, so the stored entry takes its place instead of adding an
  // eleventh.
  EXPECT_EQ(table.skill_base_hash.size(), 10u);
  // The retired skills come in the documented order.
  std::vector<std::uint32_t> order;
  for (const auto& r : skill_table::retired_skills()) order.push_back(r.id);
  EXPECT_EQ(order, (std::vector<std::uint32_t>{1, 2, 3, 4, 5, 9, 10, 11, 12, 13}));
}

TEST(Tables, ParseDescriptionIsAPstringWithA16BitLength) {
  // The length 3 covers S, 0x80 and x. Byte 0x80 is the euro sign in Windows-1252 and comes back
  // as UTF-8. The final 0xFF lies outside the string and must stay unread.
  const Bytes bytes = {0x03, 0x00, 'S', 0x80, 'x', 0xFF};
  BinaryReader in(bytes);
  EXPECT_EQ(skill_table::parse_description(in).value(), "S\u20ACx");
  // Two length bytes and three characters end at 5, so no padding to a four-byte boundary is
  // consumed.
  EXPECT_EQ(in.position(), 5u);
  BinaryReader cut(std::span<const std::uint8_t>(bytes).first(4));
  EXPECT_FALSE(skill_table::parse_description(cut));
  // Unlike the table reads, a failed string read does not rewind, so a caller that wants to go
  // back must save the position itself.
  EXPECT_EQ(cut.position(), 4u);
}

TEST(Tables, SkillTableDefaultIsEmptyWithTheGameId) {
  EXPECT_EQ(SkillTable::default_(), SkillTable{});
  EXPECT_EQ(SkillTable{}.id, 0x0E000004u);
  // The retired skills are added by reading a table, not by constructing one.
  EXPECT_TRUE(SkillTable{}.skill_base_hash.empty());
}

TEST(Tables, SpellExtrasErrorsListEveryKind) {
  const Bytes seven_bytes(7, 0);
  BinaryReader in(seven_bytes, 0);
  // The variants are tried in order and every failure is kept. Type 7 is turned away by the guards
  // of Enchantment and None, and PortalSummon, whose guard it passes, finds seven bytes too few
  // for portal_lifetime.
  auto portal = SpellExtras::read(in, 7);
  ASSERT_FALSE(portal);
  EXPECT_EQ(portal.error().kind(), BinReadError::Kind::NoVariant);
  EXPECT_EQ(portal.error().variant_failures(),
            (std::vector<BinReadError::VariantFailure>{
                {"Enchantment", std::string(SpellExtras::kEnchantmentGuard)},
                {"PortalSummon",
                 "failed to fill whole buffer; While parsing field 'portal_lifetime' in SpellExtras::PortalSummon"},
                {"None", std::string(SpellExtras::kNoneGuard)}}));
  // The cursor is back at the start after all variants fail, which the later reads from the same
  // reader rely on.
  EXPECT_EQ(in.position(), 0u);
  EXPECT_EQ(portal.error().to_string(),
            "no variant of SpellExtras matched at 0x0\n"
            "  Enchantment: assertion failed: `meta_spell_type == 1 || meta_spell_type == 12`\n"
            "  PortalSummon: failed to fill whole buffer; While parsing field 'portal_lifetime' in "
            "SpellExtras::PortalSummon\n"
            "  None: assertion failed: `meta_spell_type != 1 && meta_spell_type != 12 && meta_spell_type != 7`");
  // Meta type 2 needs no bytes at all; type 1 needs 16.
  EXPECT_TRUE(SpellExtras::read(in, 2).value().is_none());
  EXPECT_EQ(in.position(), 0u);
  // Type 1 passes the Enchantment guard, but the same seven bytes cannot fill its 16.
  EXPECT_FALSE(SpellExtras::read(in, 1));
  const Bytes sixteen(16, 0);
  BinaryReader full(sixteen);
  EXPECT_NE(SpellExtras::read(full, 1).value().enchantment(), nullptr);
  EXPECT_EQ(full.position(), 16u);
}

TEST(Tables, XpCountsAtTheirLimits) {
  // A level count of 0xFFFFFFFF wraps to empty level lists.
  XpTable wrap = XpTable::default_();
  // The lists hold count + 1 entries, and in 32 unsigned bits 0xFFFFFFFF + 1 is 0. Both level
  // lists are cleared below so that the encoded record agrees with that.
  wrap.level_count = 0xFFFFFFFF;
  wrap.character_level_xp_list.clear();
  wrap.character_level_skill_credit_list.clear();
  EXPECT_EQ(XpTable::from_bytes(fixtures::encode_xp_table(wrap)).value(), wrap);

  // INT32_MAX + 1 wraps negative and fails before any element.
  XpTable max = XpTable::default_();
  // This count is extended as a signed number, so adding 1 gives -2147483648 and the range check
  // rejects it, where the level count simply wraps to zero.
  max.trained_skill_count = INT32_MAX;
  auto r = XpTable::from_bytes(fixtures::encode_xp_table(max));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().to_string(),
            "Binary read error: count -2147483648 out of range at 0x20\n"
            " While parsing field 'trained_skill_xp_list' in XpTable");

  // A huge count on a short record fails at the end, without allocating for the count.
  XpTable huge = XpTable::default_();
  // Adding 1 gives INT32_MAX, the largest count that still passes the range check, so the read
  // goes on to the elements and runs out of bytes there.
  huge.attribute_count = INT32_MAX - 1;
  auto h = XpTable::from_bytes(fixtures::encode_xp_table(huge));
  ASSERT_FALSE(h);
  EXPECT_EQ(h.error().to_string(),
            "Binary read error: failed to fill whole buffer\n While parsing field 'attribute_xp_list' in XpTable");
}

TEST(Tables, HostileHashTableCountsAllocateOnlyWhatTheBytesHold) {
  // 65535 spell sets declared, each a declared 65535 tiers: fails at the end of a small buffer.
  BinaryWriter out;
  out.write_u32(SpellTable::kId);
  // One zero word stands for the whole hash header, which is a 16-bit count and a second 16-bit
  // value.
  out.write_u32(0);  // no spells
  out.write_u16(0xFFFF);
  out.write_u16(0);
  // Each set written is only a key and a header, 8 bytes, so the whole buffer is 12 + 1000 * 8 =
  // 8012 bytes against a declared 65535 * 65535 tiers. The first set already claims more tiers
  // than remain, so its read takes the later sets' bytes as its own.
  for (std::uint32_t set = 0; set < 1000; ++set) {
    out.write_u32(set);
    out.write_u16(0xFFFF);
    out.write_u16(0);
  }
  auto r = SpellTable::from_bytes(out.bytes());
  ASSERT_FALSE(r);
  // Only the outer field is checked, which leaves the test independent of the inner field at which
  // the bytes run out.
  EXPECT_NE(r.error().to_string().find("While parsing field 'spell_sets' in SpellTable"), std::string::npos);
}

}  // namespace
}  // namespace sorrelwick::dat
