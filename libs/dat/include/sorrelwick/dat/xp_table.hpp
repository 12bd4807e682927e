// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// The experience table of the portal data (id 0x0E000018): the experience each rank of an
/// attribute, vital and skill costs, and each character level's experience and skill credits.
///
/// Layout, little-endian:
///   u32 id
///   i32 attribute_count, i32 vital_count, i32 trained_skill_count, i32 specialized_skill_count
///   u32 level_count
///   u32 attribute_xp_list[attribute_count + 1]
///   u32 vital_xp_list[vital_count + 1]
///   u32 trained_skill_xp_list[trained_skill_count + 1]
///   u32 specialized_skill_xp_list[specialized_skill_count + 1]
///   u64 character_level_xp_list[level_count + 1]
///   u32 character_level_skill_credit_list[level_count + 1]
/// Each list runs from rank (or level) 0 to its count inclusive. The signed "count + 1" is formed
/// in signed 32-bit arithmetic and fails when negative; the unsigned one wraps (a level count of
/// 0xFFFFFFFF gives empty level lists).

#include <cstdint>
#include <span>
#include <vector>

#include "sorrelwick/dat/archive.hpp"
#include "sorrelwick/dat/binary_reader.hpp"
#include "sorrelwick/dat/error.hpp"

namespace sorrelwick::dat {

/// The experience table. A default-constructed table is the built-in default: the game's id,
/// every count 0 and each list holding the single value 0.
struct XpTable {
  static constexpr std::uint32_t kId = 0x0E000018;

  std::uint32_t id = kId;
  std::int32_t attribute_count = 0;
  std::int32_t vital_count = 0;
  std::int32_t trained_skill_count = 0;
  std::int32_t specialized_skill_count = 0;
  std::uint32_t level_count = 0;
  std::vector<std::uint32_t> attribute_xp_list{0};
  std::vector<std::uint32_t> vital_xp_list{0};
  std::vector<std::uint32_t> trained_skill_xp_list{0};
  std::vector<std::uint32_t> specialized_skill_xp_list{0};
  std::vector<std::uint64_t> character_level_xp_list{0};
  std::vector<std::uint32_t> character_level_skill_credit_list{0};

  /// The built-in default, the same as a default-constructed table.
  [[nodiscard]] static XpTable default_() { return {}; }

  /// Reads a table at the cursor. A failure names the field ("While parsing field 'level_count'
  /// in XpTable"); a negative signed list length fails before the list is read with
  /// "count -1 out of range". The cursor is left where the table started.
  [[nodiscard]] static BinResult<XpTable> read(BinaryReader& cursor);
  /// Reads a table from its record bytes; failures surface as `DatError::BinRead`.
  [[nodiscard]] static DatResult<XpTable> from_bytes(std::span<const std::uint8_t> bytes);
  /// Reads the table stored in `archive` under "legacy/portal" and `kId`.
  [[nodiscard]] static DatResult<XpTable> from_archive(const SwaReader& archive);

  friend bool operator==(const XpTable&, const XpTable&) = default;
};

}  // namespace sorrelwick::dat
