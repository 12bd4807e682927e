// SPDX-License-Identifier: MIT
#include "sorrelwick/dat/xp_table.hpp"

#include "record_io.hpp"

namespace sorrelwick::dat {

// Decodes an XP table record: an id and five counts, then six lists whose lengths follow from
// those counts. The byte-span and archive entry points hand this type to shared helpers and do no
// decoding of their own.
BinResult<XpTable> XpTable::read(BinaryReader& cursor) {
  RecordReader r(cursor, "XpTable");
  XpTable t;
  r.field("id", t.id)
      .field("attribute_count", t.attribute_count)
      .field("vital_count", t.vital_count)
      .field("trained_skill_count", t.trained_skill_count)
      .field("specialized_skill_count", t.specialized_skill_count)
      .field("level_count", t.level_count);
  // Each list holds ranks 0 to count inclusive.
  const std::uint32_t levels = t.level_count + 1u;
  // The counts must already be read into t here, since they set the list lengths: a vital_count of
  // 5 asks for 6 entries. Both character-level lists share one length.
  r.list("attribute_xp_list", t.attribute_xp_list, wrapping_add(t.attribute_count, 1))
      .list("vital_xp_list", t.vital_xp_list, wrapping_add(t.vital_count, 1))
      .list("trained_skill_xp_list", t.trained_skill_xp_list, wrapping_add(t.trained_skill_count, 1))
      .list("specialized_skill_xp_list", t.specialized_skill_xp_list, wrapping_add(t.specialized_skill_count, 1))
      .list("character_level_xp_list", t.character_level_xp_list, levels)
      .list("character_level_skill_credit_list", t.character_level_skill_credit_list, levels);
  return r.finish(std::move(t));
}

DatResult<XpTable> XpTable::from_bytes(std::span<const std::uint8_t> bytes) {
  return detail::record_from_bytes<XpTable>(bytes);
}

DatResult<XpTable> XpTable::from_archive(const SwaReader& archive) {
  return detail::legacy_record_from_archive<XpTable>(archive);
}

}  // namespace sorrelwick::dat
