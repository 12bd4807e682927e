// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// Where things are: the 32-bit cell identifier, the outdoor cell grid, landblock-local versus
/// world-space coordinates, and the one rule by which a position moves across landblocks.
///
/// Cell identifier layout:
///   bits 31..24  landblock x index, 0..255, west to east
///   bits 23..16  landblock y index, 0..255, south to north
///   bits 15..0   cell index: 0x0001..0x0040 outdoor (8 x 8 grid of 24 m cells, y fastest),
///                0x0100 and above interior cells, 0 the bare landblock (outdoor)
/// The identifier 0 means nowhere.

#include <cstdint>
#include <optional>

#include <fmt/format.h>

#include "sorrelwick/common/quaternion.hpp"
#include "sorrelwick/common/vector3.hpp"

namespace sorrelwick::common {

/// The side of a landblock, in metres.
inline constexpr float kLandblockSize = 192.0F;
/// The side of an outdoor cell, in metres (8 per landblock side).
inline constexpr float kOutdoorCellSize = 24.0F;

/// The landblock part of a cell identifier: its high 16 bits (x index, y index).
[[nodiscard]] constexpr std::uint16_t landblock_of(std::uint32_t cell_id) noexcept {
  return static_cast<std::uint16_t>(cell_id >> 16);
}
/// The landblock x index (bits 31..24).
[[nodiscard]] constexpr std::uint32_t landblock_x(std::uint32_t cell_id) noexcept { return cell_id >> 24; }
/// The landblock y index (bits 23..16).
[[nodiscard]] constexpr std::uint32_t landblock_y(std::uint32_t cell_id) noexcept {
  return (cell_id >> 16) & 0xFFU;
}
/// The cell index inside the landblock (bits 15..0).
[[nodiscard]] constexpr std::uint16_t cell_index_of(std::uint32_t cell_id) noexcept {
  return static_cast<std::uint16_t>(cell_id & 0xFFFFU);
}
/// True when the two identifiers lie in the same landblock (equal in bits 31..16).
[[nodiscard]] constexpr bool same_landblock(std::uint32_t a, std::uint32_t b) noexcept {
  return (a ^ b) <= 0xFFFFU;
}
/// An interior cell: cell index 0x0100 or above.
[[nodiscard]] constexpr bool is_indoor_cell(std::uint32_t cell_id) noexcept { return (cell_id & 0xFF00U) != 0; }
/// An outdoor cell: not 0 and a cell index below 0x0100 (the bare landblock included).
[[nodiscard]] constexpr bool is_outdoor_cell(std::uint32_t cell_id) noexcept {
  return cell_id != 0 && (cell_id & 0xFF00U) == 0;
}

/// The outdoor cell index (0x01..0x40) that landblock-local (x, y) falls in: column from x, row
/// from y, index = column × 8 + row + 1. Negative and NaN coordinates count as 0; anything above
/// 191.9999 (and 192 itself) falls in the last column or row.
[[nodiscard]] std::uint32_t outdoor_cell_index(float x, float y) noexcept;

/// The world-space origin (south-west corner) of the landblock of `cell_id`.
[[nodiscard]] Vector3 landblock_origin(std::uint32_t cell_id) noexcept;
/// Landblock-local coordinates in world space: x + 192 × landblock x, y + 192 × landblock y, z.
[[nodiscard]] Vector3 local_to_world(std::uint32_t cell_id, const Vector3& local) noexcept;
/// World-space coordinates relative to the landblock of `cell_id` (no clamping or wrapping).
[[nodiscard]] Vector3 world_to_local(std::uint32_t cell_id, const Vector3& world) noexcept;

/// A placement in the world: the full cell identifier (despite the name, not only the
/// landblock), the position inside that landblock in metres and the orientation.
struct WorldPosition {
  std::uint32_t landblock_id = 0;
  Vector3 coords;
  Quaternion rotation;

  /// Not placed anywhere (an item inside a container reports such a position).
  [[nodiscard]] constexpr bool is_nowhere() const noexcept { return landblock_id == 0; }

  /// For an outdoor identifier, the cell index (0x01..0x40, without the landblock bits) that
  /// `coords` fall in; nothing for an interior cell or for 0.
  [[nodiscard]] std::optional<std::uint32_t> derived_outdoor_cell_id() const noexcept;

  /// This position with, for an outdoor identifier, the cell index replaced by the one its
  /// coordinates fall in (landblock bits kept). Interior and zero identifiers, coordinates and
  /// rotation are never changed.
  [[nodiscard]] WorldPosition normalize_outdoor_cell() const noexcept;

  /// `coords` in world space.
  [[nodiscard]] Vector3 world_coords() const noexcept { return local_to_world(landblock_id, coords); }

  friend constexpr bool operator==(const WorldPosition&, const WorldPosition&) = default;
};

/// Moves `pose` by `offset` (metres, world axes): the only place where a position changes
/// landblock.
///
/// - An offset whose squared length is at most float epsilon returns `pose` untouched, a stale
///   cell index included.
/// - With an interior `target_cell_hint`, or from an interior cell without one, the result keeps
///   that interior identifier and takes coordinates relative to its landblock, unclamped (they
///   may be negative or beyond 192).
/// - Otherwise (an outdoor hint is ignored) the moved point is split into landblock and local
///   coordinates in world space; the landblock indices saturate at 0 and 255 at the map edge
///   while the local coordinate keeps its wrapped value, and the cell index is re-derived.
/// The rotation is never changed.
[[nodiscard]] WorldPosition project_pose_by_offset(const WorldPosition& pose, const Vector3& offset,
                                                   std::optional<std::uint32_t> target_cell_hint) noexcept;

}  // namespace sorrelwick::common

/// "WorldPosition { landblock_id: 2847015193, coords: Vector3 { ... }, rotation: Quaternion { ... } }"
template <>
struct fmt::formatter<sorrelwick::common::WorldPosition> : fmt::formatter<std::string_view> {
  template <typename Ctx>
  auto format(const sorrelwick::common::WorldPosition& p, Ctx& ctx) const {
    return fmt::formatter<std::string_view>::format(
        fmt::format("WorldPosition {{ landblock_id: {}, coords: {}, rotation: {} }}", p.landblock_id, p.coords,
                    p.rotation),
        ctx);
  }
};
