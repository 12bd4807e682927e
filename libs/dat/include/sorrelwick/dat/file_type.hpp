// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// The record-family code of a game-data id, worked out from the id alone without reading any file.
/// The legacy import stores it as the type of each archive entry it writes, so the codes are part of
/// the archive format: a code, once written, keeps its meaning.

#include <compare>
#include <cstdint>

#include <fmt/format.h>

namespace sorrelwick::dat {

/// The file-type code of a record id. Codes 1 to 120 name the record families of the portal data
/// file by the id's top byte (6 covers both 0x06 and 0x07); the cell data's landblock-style ids
/// are classified by their low 16 bits instead (`kLandblockInfo`, `kLandblock`, `kEnvCell`),
/// and one reserved id has its own code. 0 means no known family.
class DatFileType {
 public:
  static constexpr std::uint32_t kUnknown = 0;
  /// A cell-file id whose low half is neither 0xFFFF nor 0xFFFE: an interior cell.
  static constexpr std::uint32_t kEnvCell = 253;
  /// Low half 0xFFFF: a landblock's terrain.
  static constexpr std::uint32_t kLandblock = 254;
  /// Low half 0xFFFE: a landblock's object information.
  static constexpr std::uint32_t kLandblockInfo = 255;
  /// The reserved id 0xFFFF0001.
  static constexpr std::uint32_t kReservedId = 65025;

  constexpr DatFileType() = default;
  constexpr explicit DatFileType(std::uint32_t code) noexcept : code_(code) {}

  /// Classifies an id, in this order: the reserved id 0xFFFF0001; low half 0xFFFE, then 0xFFFF;
  /// the family of the top byte; otherwise an interior cell when the low half is not 0, else 0.
  [[nodiscard]] static constexpr DatFileType from_id(std::uint32_t id) noexcept {
    if (id == 0xFFFF0001u) return DatFileType(kReservedId);
    const std::uint32_t low = id & 0xFFFFu;
    if (low == 0xFFFEu) return DatFileType(kLandblockInfo);
    if (low == 0xFFFFu) return DatFileType(kLandblock);
    if (const std::uint32_t family = classify_portal_prefix(static_cast<std::uint8_t>(id >> 24)); family != 0) {
      return DatFileType(family);
    }
    return DatFileType(low != 0 ? kEnvCell : kUnknown);
  }

  /// The family of a portal-file id's top byte, or 0 when no family uses that prefix.
  [[nodiscard]] static constexpr std::uint32_t classify_portal_prefix(std::uint8_t prefix) noexcept {
    const std::uint32_t p = prefix;
    if (p == 7) return 6;  // 0x07 ids belong to the 0x06 family
    const bool known = (p >= 1 && p <= 6) || (p >= 8 && p <= 10) || (p >= 13 && p <= 25) || (p >= 32 && p <= 39) ||
                       (p >= 48 && p <= 52) || p == 56 || p == 57 || (p >= 64 && p <= 66) || p == 120;
    return known ? p : 0;
  }

  [[nodiscard]] constexpr std::uint32_t code() const noexcept { return code_; }

  friend constexpr bool operator==(DatFileType, DatFileType) = default;
  friend constexpr auto operator<=>(DatFileType, DatFileType) = default;

 private:
  std::uint32_t code_ = kUnknown;
};

}  // namespace sorrelwick::dat

template <>
struct fmt::formatter<sorrelwick::dat::DatFileType> : fmt::formatter<std::uint32_t> {
  template <typename Ctx>
  auto format(sorrelwick::dat::DatFileType t, Ctx& ctx) const {
    return fmt::formatter<std::uint32_t>::format(t.code(), ctx);
  }
};
