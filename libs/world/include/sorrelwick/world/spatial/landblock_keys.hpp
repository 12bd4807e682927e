// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// The two ways the scene files things by landblock. The entity index sets the cell bits of a key
/// (0x0A0AFFFF) while the geometry stores clear them (0xA9B40000); each store uses its own form
/// and the two never meet.

#include <cstdint>

namespace sorrelwick::world::spatial {

/// The landblock index key of a cell identifier: bits 15..0 set.
[[nodiscard]] constexpr std::uint32_t landblock_index_key(std::uint32_t cell_id) noexcept {
  return cell_id | 0xFFFFU;
}

/// The landblock geometry key of a cell identifier: bits 15..0 clear.
[[nodiscard]] constexpr std::uint32_t landblock_geometry_key(std::uint32_t cell_id) noexcept {
  return cell_id & 0xFFFF0000U;
}

/// The landblock geometry key of landblock indices (x, y), each 0..255.
[[nodiscard]] constexpr std::uint32_t landblock_geometry_key(std::uint32_t x, std::uint32_t y) noexcept {
  return (x << 24) | (y << 16);
}

}  // namespace sorrelwick::world::spatial
