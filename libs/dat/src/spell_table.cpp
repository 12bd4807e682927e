// SPDX-License-Identifier: MIT
#include "sorrelwick/dat/spell_table.hpp"

#include "record_io.hpp"
#include "sorrelwick/dat/utils.hpp"

namespace sorrelwick::dat {

namespace {

// The smallest SpellBase: two empty scrambled strings (2 bytes each, aligned to 4) and the 120
// fixed bytes of a spell without extras.
constexpr std::size_t kMinSpellBaseSize = 8 + 120;
// The smallest SpellSet: an empty packed hash table.
constexpr std::size_t kMinSpellSetSize = 4;
// The smallest SpellSetTiers: a count of 0.
constexpr std::size_t kMinSpellSetTiersSize = 4;

// One line per reason, so that the list of alternatives stays one line per alternative.
std::string one_line(const BinReadError& error) {
  std::string text = error.to_string();
  for (std::size_t at = text.find("\n "); at != std::string::npos; at = text.find("\n ", at)) {
    text.replace(at, 2, "; ");
  }
  return text;
}

BinResult<spell_extras::Enchantment> read_enchantment(BinaryReader& in) {
  RecordReader r(in, "SpellExtras::Enchantment");
  spell_extras::Enchantment e;
  r.field("duration", e.duration).field("degrade_modifier", e.degrade_modifier).field("degrade_limit", e.degrade_limit);
  return r.finish(e);
}

BinResult<spell_extras::PortalSummon> read_portal_summon(BinaryReader& in) {
  RecordReader r(in, "SpellExtras::PortalSummon");
  spell_extras::PortalSummon p;
  r.field("portal_lifetime", p.portal_lifetime);
  return r.finish(p);
}

BinResult<std::array<std::uint32_t, 8>> read_components(BinaryReader& in) {
  return read_list<std::uint32_t>(in, 8).map([](const std::vector<std::uint32_t>& ids) {
    std::array<std::uint32_t, 8> out{};
    std::copy(ids.begin(), ids.end(), out.begin());
    return out;
  });
}

// `table_start` is where the enclosing table begins: the alignment steps count from there.
BinResult<SpellBase> read_spell_base(BinaryReader& in, std::size_t table_start) {
  RecordReader r(in, "SpellBase", table_start);
  SpellBase s;
  for_each_field(s, [&r, &s](std::string_view name, auto& v) {
    using T = std::remove_cvref_t<decltype(v)>;
    if constexpr (std::is_same_v<T, std::string>) {
      r.field(name, v, utils::read_obfuscated_string).align();  // each text padded to 4 bytes
    } else if constexpr (std::is_same_v<T, SpellExtras>) {
      // Which extras follow depends on the meta spell type, read before them.
      r.field(name, v, [&s](BinaryReader& c) { return SpellExtras::read(c, s.meta_spell_type); });
    } else if constexpr (std::is_same_v<T, std::array<std::uint32_t, 8>>) {
      r.field(name, v, read_components);
    } else {
      r.field(name, v);
    }
  });
  return r.finish(std::move(s));
}

BinResult<SpellSetTiers> read_spell_set_tiers(BinaryReader& in) {
  RecordReader r(in, "SpellSetTiers");
  SpellSetTiers t;
  r.field("spell_count", t.spell_count).list("spells", t.spells, t.spell_count);
  return r.finish(std::move(t));
}

BinResult<SpellSet> read_spell_set(BinaryReader& in) {
  RecordReader r(in, "SpellSet");
  SpellSet s;
  r.field("tiers", s.tiers, [](BinaryReader& c) {
    return read_packed_hash_table(c, read_spell_set_tiers, 0, kMinSpellSetTiersSize);
  });
  return r.finish(std::move(s));
}

}  // namespace

BinResult<SpellExtras> SpellExtras::read(BinaryReader& cursor, std::uint32_t meta_spell_type) {
  // Each kind is tried in turn behind its guard; exactly one guard holds, so the others only
  // contribute their guard text to the error of a spell whose chosen kind is cut short.
  const std::size_t start = cursor.position();
  std::vector<BinReadError::VariantFailure> failures;
  if (meta_spell_type == 1 || meta_spell_type == 12) {
    auto e = read_enchantment(cursor);
    if (e) return SpellExtras{*e};
    failures.push_back({"Enchantment", one_line(e.error())});
  } else {
    failures.push_back({"Enchantment", std::string(kEnchantmentGuard)});
  }
  if (meta_spell_type == 7) {
    auto p = read_portal_summon(cursor);
    if (p) return SpellExtras{*p};
    failures.push_back({"PortalSummon", one_line(p.error())});
  } else {
    failures.push_back({"PortalSummon", std::string(kPortalSummonGuard)});
  }
  if (meta_spell_type != 1 && meta_spell_type != 12 && meta_spell_type != 7) {
    return SpellExtras{spell_extras::None{}};
  }
  failures.push_back({"None", std::string(kNoneGuard)});
  cursor.set_position(start);
  return tl::unexpected(BinReadError::no_variant("SpellExtras", std::move(failures), start));
}

BinResult<SpellTable> SpellTable::read(BinaryReader& cursor) {
  RecordReader r(cursor, "SpellTable");
  SpellTable t;
  const std::size_t start = r.start();
  r.field("id", t.id)
      .field("spells", t.spells,
             [start](BinaryReader& in) {
               return read_packed_hash_table(
                   in, [start](BinaryReader& entry) { return read_spell_base(entry, start); }, 0, kMinSpellBaseSize);
             })
      .field("spell_sets", t.spell_sets,
             [](BinaryReader& in) { return read_packed_hash_table(in, read_spell_set, 0, kMinSpellSetSize); });
  return r.finish(std::move(t));
}

DatResult<SpellTable> SpellTable::from_bytes(std::span<const std::uint8_t> bytes) {
  return detail::record_from_bytes<SpellTable>(bytes);
}

DatResult<SpellTable> SpellTable::from_archive(const SwaReader& archive) {
  return detail::legacy_record_from_archive<SpellTable>(archive);
}

}  // namespace sorrelwick::dat
