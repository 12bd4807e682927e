// SPDX-License-Identifier: MIT
#include "sorrelwick/scenarios/dat_fixtures.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>

#include <fmt/format.h>

namespace sorrelwick::scenarios::fixtures {

using dat::BinaryWriter;

// Builds sample game records and encodes them as the byte streams that scenarios decode and
// compress. The sample functions derive their numbers from a seed by plain arithmetic. The encode
// functions write fields without tags or names, so the order of the calls is the format. Text
// passes through encode_text, which puts EF BB BF before anything that is not pure ASCII, and then
// through a length-prefixed writer: plain for skills, nibble-swapped for spells. compress_lrs
// stands apart and packs whatever bytes it is given.
Bytes encode_text(std::string_view utf8) {
  const bool ascii = std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  const std::size_t at = ascii ? 0 : 3;
  Bytes out(at + utf8.size());
  if (!ascii) {
    out[0] = 0xEF;
    out[1] = 0xBB;
    out[2] = 0xBF;
  }
  // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
  if (!utf8.empty()) std::memcpy(out.data() + at, utf8.data(), utf8.size());
  return out;
}

// The count is in encoded bytes, not characters: a lone é becomes two bytes behind a three-byte
// mark and gives a count of 5. It has 16 bits, so raw may hold at most 65535 bytes.
void write_pstring(BinaryWriter& out, std::span<const std::uint8_t> raw) {
  out.write_u16(static_cast<std::uint16_t>(raw.size()));
  out.write_bytes(raw);
}

// Swaps the two halves of each byte, so 0x41 goes out as 0x14; swapping again restores it. Only
// the text is changed, and the length in front of it stays plain.
void write_scrambled(BinaryWriter& out, std::span<const std::uint8_t> raw) {
  Bytes scrambled(raw.begin(), raw.end());
  for (auto& b : scrambled) b = static_cast<std::uint8_t>((b << 4) | (b >> 4));
  write_pstring(out, scrambled);
}

namespace {

// Entries in ascending key order, so that equal tables encode to equal bytes.
template <typename V>
std::map<std::uint32_t, const V*> sorted(const dat::PackedHashTable<V>& table) {
  // The map points into the table instead of copying values, so the table must outlive it and stay
  // unmodified meanwhile.
  std::map<std::uint32_t, const V*> out;
  for (const auto& [key, value] : table) out.emplace(key, &value);
  return out;
}

// After the two 16-bit counts, each key is followed by whatever write_value emits. Tables nest by
// calling this again inside write_value, as the spell sets do. A table may hold at most 65535
// entries.
template <typename V, typename F>
void write_hash_table(BinaryWriter& out, const dat::PackedHashTable<V>& table, F&& write_value) {
  out.write_u16(static_cast<std::uint16_t>(table.size()));
  out.write_u16(static_cast<std::uint16_t>(table.size()));  // bucket count: ignored by readers
  for (const auto& [key, value] : sorted(table)) {
    out.write_u32(key);
    write_value(*value);
  }
}

}  // namespace

Bytes encode_skill_table(const dat::SkillTable& table) {
  BinaryWriter out;
  out.write_u32(table.id);
  write_hash_table(out, table.skill_base_hash, [&](const dat::SkillBase& s) {
    write_pstring(out, encode_text(s.description));
    // A string can end at any offset, so alignment is restored before the next field.
    out.align(4);
    write_pstring(out, encode_text(s.name));
    out.align(4);
    for (std::uint32_t v : {s.icon_id, s.trained_cost, s.specialized_cost, s.category, s.chargen_use, s.min_level,
                            s.formula.w, s.formula.x, s.formula.y, s.formula.z, s.formula.attr1, s.formula.attr2}) {
      out.write_u32(v);
    }
    out.write_f64(s.upper_bound);
    out.write_f64(s.lower_bound);
    out.write_f64(s.learn_mod);
  });
  return std::move(out).take();
}

Bytes encode_spell_table(const dat::SpellTable& table) {
  BinaryWriter out;
  out.write_u32(table.id);
  write_hash_table(out, table.spells, [&](const dat::SpellBase& s) {
    write_scrambled(out, encode_text(s.name));
    out.align(4);
    write_scrambled(out, encode_text(s.description));
    out.align(4);
    for (std::uint32_t v : {s.school, s.icon_id, s.category, s.bitfield, s.base_mana}) out.write_u32(v);
    out.write_f32(s.base_range_constant);
    out.write_f32(s.base_range_mod);
    out.write_u32(s.power);
    out.write_f32(s.spell_economy_mod);
    out.write_u32(s.formula_version);
    out.write_f32(s.component_loss);
    out.write_u32(s.meta_spell_type);
    out.write_u32(s.meta_spell_id);
    // The branch follows the kind of extras held, not the meta_spell_type written above, so the
    // two must agree. An enchantment adds 16 bytes, a portal summon 8, other spells nothing.
    if (const auto* e = s.extras.enchantment()) {
      out.write_f64(e->duration);
      out.write_f32(e->degrade_modifier);
      out.write_f32(e->degrade_limit);
    } else if (const auto* p = s.extras.portal_summon()) {
      out.write_f64(p->portal_lifetime);
    }
    // No count precedes the components, so unused slots must be written too.
    for (std::uint32_t c : s.raw_components) out.write_u32(c);
    out.write_u32(s.caster_effect);
    out.write_u32(s.target_effect);
    out.write_u32(s.fizzle_effect);
    out.write_f64(s.recovery_interval);
    out.write_f32(s.recovery_amount);
    out.write_u32(s.display_order);
    out.write_u32(s.non_component_target_type);
    out.write_u32(s.mana_mod);
  });
  write_hash_table(out, table.spell_sets, [&](const dat::SpellSet& set) {
    write_hash_table(out, set.tiers, [&](const dat::SpellSetTiers& tiers) {
      // The count comes from its own field, not from the size of spells, so whoever builds the
      // tier must keep them equal.
      out.write_i32(tiers.spell_count);
      for (std::uint32_t id : tiers.spells) out.write_u32(id);
    });
  });
  return std::move(out).take();
}

Bytes encode_xp_table(const dat::XpTable& table) {
  BinaryWriter out;
  out.write_u32(table.id);
  // The lists below carry no lengths of their own. sample_xp_table gives each one entry more than
  // its count, because rank and level 0 are included.
  out.write_i32(table.attribute_count);
  out.write_i32(table.vital_count);
  out.write_i32(table.trained_skill_count);
  out.write_i32(table.specialized_skill_count);
  out.write_u32(table.level_count);
  for (const auto* list : {&table.attribute_xp_list, &table.vital_xp_list, &table.trained_skill_xp_list,
                           &table.specialized_skill_xp_list}) {
    for (std::uint32_t v : *list) out.write_u32(v);
  }
  for (std::uint64_t v : table.character_level_xp_list) out.write_u64(v);
  for (std::uint32_t v : table.character_level_skill_credit_list) out.write_u32(v);
  return std::move(out).take();
}

// Small remainders vary the fields from record to record. Seed 3 gives costs 7 and 11, category 1,
// chargen_use 2, attr1 4 and bounds 103 and 1.5.
dat::SkillBase sample_skill(std::string description, std::string name, std::uint32_t seed) {
  dat::SkillBase s;
  s.description = std::move(description);
  s.name = std::move(name);
  s.icon_id = 0x06000000 + seed;
  s.trained_cost = 4 + seed % 8;
  s.specialized_cost = 8 + seed % 8;
  s.category = 1 + seed % 3;
  s.chargen_use = 1 + seed % 2;
  s.min_level = 1;
  s.formula = {.w = 0, .x = 1, .y = 0, .z = 2 + seed % 2, .attr1 = 1 + seed % 6, .attr2 = seed % 2 == 0 ? 0u : 4u};
  s.upper_bound = 100.0 + seed;
  s.lower_bound = 0.5 * seed;
  s.learn_mod = 1.0;
  return s;
}

dat::SpellBase sample_spell(std::string name, std::uint32_t meta_spell_type, std::uint32_t seed) {
  dat::SpellBase s;
  s.name = std::move(name);
  // Reads s.name because the parameter was moved from on the line above.
  s.description = fmt::format("Increases the target's {} by {} points.", s.name, 10 + seed % 40);
  s.school = 1 + seed % 4;
  s.icon_id = 0x06001000 + seed;
  s.category = seed % 200;
  s.bitfield = 0x0000C010 ^ (seed << 4);
  s.base_mana = 10 * (1 + seed % 8);
  s.base_range_constant = 5.0f;
  s.base_range_mod = seed % 2 == 0 ? 0.0f : 1.0f;
  s.power = 50 * (1 + seed % 8);
  s.spell_economy_mod = 1.0f;
  s.formula_version = 1;
  s.component_loss = 0.25f;
  s.meta_spell_type = meta_spell_type;
  s.meta_spell_id = seed + 1;
  // Types 1 and 12 carry an enchantment and type 7 a portal summon; for others the extras keep
  // their default. encode_spell_table relies on this match.
  if (meta_spell_type == 1 || meta_spell_type == 12) {
    s.extras.value = dat::spell_extras::Enchantment{.duration = 1800.0, .degrade_modifier = 0.0f, .degrade_limit = -666.0f};
  } else if (meta_spell_type == 7) {
    s.extras.value = dat::spell_extras::PortalSummon{.portal_lifetime = 120.0};
  }
  for (std::size_t i = 0; i < s.raw_components.size(); ++i) {
    // The first five slots get values from 1 to 90 and the rest 0. Seed 2 gives 15, 28, 41, 54 and
    // 67.
    s.raw_components[i] = i < 5 ? static_cast<std::uint32_t>(1 + (seed * 7 + i * 13) % 90) : 0;
  }
  s.caster_effect = 0x2A + seed % 3;
  s.target_effect = 0x2D + seed % 5;
  s.fizzle_effect = 0x50;
  s.recovery_interval = 0.0;
  s.recovery_amount = 0.0f;
  s.display_order = seed;
  s.non_component_target_type = 0x10;
  s.mana_mod = seed % 3;
  return s;
}

dat::SkillTable sample_skill_table(std::uint32_t skills) {
  static constexpr std::array<std::string_view, 8> kNames = {
      "Melee Defense", "Missile Defense", "Arcane Lore", "Magic Defense",
      "Mana Conversion", "Item Tinkering", "Assess Person", "Deception"};
  dat::SkillTable table;
  for (std::uint32_t i = 0; i < skills; ++i) {
    // Index 2 gives id 8, and index 3 gives 9 + 5 = 14.
    const std::uint32_t id = 6 + i + (6 + i >= 9 ? 5 : 0);  // skip the retired ids 9 to 13
    // Past the eight names the index is appended, so index 8 becomes "Melee Defense 8".
    std::string name = i < kNames.size() ? std::string(kNames[i]) : fmt::format("{} {}", kNames[i % kNames.size()], i);
    table.skill_base_hash.emplace(id, sample_skill(fmt::format("Helps you {} better.", name), std::move(name), i));
  }
  return table;
}

dat::SpellTable sample_spell_table(std::uint32_t spells) {
  // Six spells in a row reach each extras branch of the encoder: enchantment, portal summon and
  // none.
  static constexpr std::array<std::uint32_t, 6> kMetaTypes = {1, 2, 12, 7, 3, 1};
  dat::SpellTable table;
  for (std::uint32_t i = 0; i < spells; ++i) {
    table.spells.emplace(i + 1, sample_spell(fmt::format("Strength Self {}", i % 8 + 1), kMetaTypes[i % 6], i));
  }
  for (std::uint32_t set = 0; set < 6; ++set) {
    dat::SpellSet s;
    for (std::uint32_t tier = 0; tier < 3; ++tier) {
      dat::SpellSetTiers t;
      // A tier holds tier + set % 3 + 1 ids, so set 2, tier 2 has five. With 60 spells they are 17
      // to 21. The max keeps the remainder defined when there are no spells.
      for (std::uint32_t k = 0; k <= tier + set % 3; ++k) t.spells.push_back(1 + (set * 31 + tier * 7 + k) % std::max(spells, 1u));
      t.spell_count = static_cast<std::int32_t>(t.spells.size());
      s.tiers.emplace(tier * 2 + 1, std::move(t));
    }
    table.spell_sets.emplace(0x10 + set, std::move(s));
  }
  return table;
}

dat::XpTable sample_xp_table() {
  dat::XpTable t;
  t.attribute_count = 190;
  t.vital_count = 196;
  t.trained_skill_count = 208;
  t.specialized_skill_count = 226;
  t.level_count = 275;
  auto ranks = [](std::int32_t count, std::uint32_t scale) {
    std::vector<std::uint32_t> out;
    for (std::int32_t r = 0; r <= count; ++r) {
      const auto x = static_cast<std::uint64_t>(r);
      // The product is divided as an integer, so rank 2 at scale 11 gives 88 / 10 = 8. The cap
      // keeps the cast within 32 bits.
      out.push_back(static_cast<std::uint32_t>(std::min<std::uint64_t>(x * x * x * scale / 10, 4000000000u)));
    }
    return out;
  };
  t.attribute_xp_list = ranks(t.attribute_count, 11);
  t.vital_xp_list = ranks(t.vital_count, 7);
  t.trained_skill_xp_list = ranks(t.trained_skill_count, 5);
  t.specialized_skill_xp_list = ranks(t.specialized_skill_count, 3);
  t.character_level_xp_list.clear();
  t.character_level_skill_credit_list.clear();
  for (std::uint32_t level = 0; level <= t.level_count; ++level) {
    const std::uint64_t x = level;
    // Level 2 needs 48 + 2000 = 2048, while level 275 needs 17157696875, which is why this list
    // has 64-bit entries.
    t.character_level_xp_list.push_back(level <= 1 ? 0 : x * x * x * x * 3 + x * 1000);
    // From level 2 on, multiples of five give 2 credits and other levels give 1 below 50 and 0
    // above: level 50 gives 2, level 51 none.
    t.character_level_skill_credit_list.push_back(level <= 1 ? 0 : (level % 5 == 0 ? 2 : level < 50 ? 1 : 0));
  }
  return t;
}

// Greedy LZ packer. The output is the input size in four little-endian bytes, then groups of one
// flag byte and up to eight items. A clear flag bit means a literal byte, a set one a two-byte
// back reference. The limits follow from that pair: 12 bits of distance reach 4095, and four bits
// of length minus 2 reach 17.
Bytes compress_lrs(std::span<const std::uint8_t> data) {
  constexpr std::size_t kWindow = 4095;
  constexpr std::size_t kMinMatch = 3;
  constexpr std::size_t kMaxMatch = 17;
  constexpr std::size_t kChainDepth = 32;
  constexpr std::size_t kHashBits = 14;

  Bytes out;
  const auto size = static_cast<std::uint32_t>(data.size());
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(size >> (8 * i)));

  // head holds the latest position for each hash and prev the one before it, with -1 ending the
  // chain.
  std::vector<std::int64_t> head(std::size_t{1} << kHashBits, -1);
  std::vector<std::int64_t> prev(data.size(), -1);
  auto hash = [&](std::size_t at) {
    const std::uint32_t v = data[at] | data[at + 1] << 8 | data[at + 2] << 16;
    return (v * 2654435761u) >> (32 - kHashBits);
  };
  auto insert = [&](std::size_t at) {
    // The hash reads three bytes, so the last two positions are never entered.
    if (at + kMinMatch > data.size()) return;
    const auto h = hash(at);
    prev[at] = head[h];
    head[h] = static_cast<std::int64_t>(at);
  };

  // An index rather than a pointer, since push_back may move the buffer before the flag byte is
  // complete.
  std::size_t flag_at = 0;
  unsigned mask = 0;
  std::size_t pos = 0;
  while (pos < data.size()) {
    if (mask == 0) {
      flag_at = out.size();
      out.push_back(0);
      mask = 0x80;
    }
    std::size_t best_len = 0;
    std::size_t best_dist = 0;
    if (pos + kMinMatch <= data.size()) {
      const std::size_t limit = std::min(kMaxMatch, data.size() - pos);
      std::int64_t cand = head[hash(pos)];
      // Chains run from newest to oldest, so the first candidate outside the window ends the
      // search. Different triples can share a hash, hence the byte comparison below.
      for (std::size_t depth = 0; cand >= 0 && depth < kChainDepth; ++depth, cand = prev[static_cast<std::size_t>(cand)]) {
        const auto c = static_cast<std::size_t>(cand);
        if (pos - c > kWindow) break;
        std::size_t len = 0;
        while (len < limit && data[c + len] == data[pos + len]) ++len;  // may overlap pos: fine
        // Strictly longer, so that among equal matches the nearest is kept.
        if (len > best_len) {
          best_len = len;
          best_dist = pos - c;
          if (len == limit) break;
        }
      }
    }
    if (best_len >= kMinMatch) {
      out[flag_at] = static_cast<std::uint8_t>(out[flag_at] | mask);
      out.push_back(static_cast<std::uint8_t>(best_dist & 0xFF));
      // Distance 0x123 with length 5 is stored as 23 13.
      out.push_back(static_cast<std::uint8_t>(((best_dist >> 8) << 4) | (best_len - 2)));
      // The positions inside the match are entered too, so later matches can start there. Entering
      // follows the search, or pos would match itself at distance 0.
      for (std::size_t k = 0; k < best_len; ++k) insert(pos + k);
      pos += best_len;
    } else {
      out.push_back(data[pos]);
      insert(pos);
      ++pos;
    }
    mask >>= 1;
  }
  return out;
}

}  // namespace sorrelwick::scenarios::fixtures
