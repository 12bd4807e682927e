// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// The motion kinematics asset: for each motion table, the linear velocity and turn rate of each
/// motion cycle, and the default motion table of each character setup. Stored in the packed
/// archive under "sorrelwick/core", id 0x4D4F544B ("MOTK"), file type 0xFFFFFF01.
///
/// Layout (little-endian, no alignment or padding anywhere):
///
///   OFFSET  SIZE  MEANING
///   0       4     magic, stored as is (0x4D4F544B: bytes 4B 54 4F 4D)
///   4       4     version
///   8       4     setup count N
///   12      8*N   N x (setup model id u32, default motion table id u32)
///   ..      4     table count M
///   ..      ..    M tables: motion_table_id u32, default_style u32, cycle count K u32, then K
///                 cycles: cycle key u32, flags u8 (bit 0 velocity present, bit 1 omega present),
///                 velocity (3 x f32) if bit 0, omega (3 x f32) if bit 1
///
/// The writer emits setups, tables and cycles in ascending key order, so equal assets encode to
/// identical bytes whatever order their entries were inserted in.

#include <cstdint>
#include <optional>

#include <absl/container/flat_hash_map.h>
#include <fmt/format.h>

#include "sorrelwick/common/vector3.hpp"
#include "sorrelwick/dat/binary_reader.hpp"
#include "sorrelwick/dat/binary_writer.hpp"

namespace sorrelwick::dat {

/// The archive id of the asset: "MOTK" read as a big-endian 32-bit code.
inline constexpr std::uint32_t kMotionKinematicsId = 0x4D4F544B;
/// The archive file type of the asset.
inline constexpr std::uint32_t kMotionKinematicsFileType = 0xFFFFFF01;
/// The magic and version of assets this code builds.
inline constexpr std::uint32_t kMotionKinematicsMagic = 0x4D4F544B;
inline constexpr std::uint32_t kMotionKinematicsVersion = 1;

/// The key of a motion cycle: the low 16 bits of the style in bits 31..16, OR the low 20 bits of
/// the motion in bits 19..0. The two overlap in bits 19..16 and are combined as they are, so the
/// full style 0x8000003D and its low half 61 give the same key (0x003D0005 for motion 0x45000005).
[[nodiscard]] constexpr std::uint32_t motion_cycle_key(std::uint32_t style, std::uint32_t motion) noexcept {
  return (style << 16) | (motion & 0xFFFFFU);
}

/// How fast one motion cycle moves: linear velocity and angular velocity in the cycle's own
/// frame, each optional.
struct MotionCommandKinematics {
  std::optional<common::Vector3> velocity;
  std::optional<common::Vector3> omega;

  friend bool operator==(const MotionCommandKinematics&, const MotionCommandKinematics&) = default;
};

/// The kinematics of one motion table's cycles.
struct MotionKinematicsTable {
  absl::flat_hash_map<std::uint32_t, MotionCommandKinematics> cycles;
  std::uint32_t motion_table_id = 0;
  /// The style used when none is given (e.g. 0x8000003D).
  std::uint32_t default_style = 0;

  MotionKinematicsTable() = default;
  /// A table with no cycles.
  MotionKinematicsTable(std::uint32_t table_id, std::uint32_t style) : motion_table_id(table_id), default_style(style) {}
  [[nodiscard]] static MotionKinematicsTable new_(std::uint32_t table_id, std::uint32_t style) {
    return {table_id, style};
  }

  /// Stores `kinematics` under the cycle key of (`style`, `motion`) and returns what that key
  /// held before, if anything.
  std::optional<MotionCommandKinematics> insert_cycle_kinematics(std::uint32_t style, std::uint32_t motion,
                                                                 MotionCommandKinematics kinematics);

  friend bool operator==(const MotionKinematicsTable&, const MotionKinematicsTable&) = default;
};

/// The whole asset. Immutable once loaded; the world holds it through a shared handle.
struct MotionKinematics {
  std::uint32_t magic = kMotionKinematicsMagic;
  std::uint32_t version = kMotionKinematicsVersion;
  /// Setup model id -> default motion table id.
  absl::flat_hash_map<std::uint32_t, std::uint32_t> setup_defaults;
  /// Motion table id -> its kinematics (keyed by the table's own id).
  absl::flat_hash_map<std::uint32_t, MotionKinematicsTable> tables;

  /// An empty asset with the current magic and version (the same as a default-constructed one).
  [[nodiscard]] static MotionKinematics new_() { return {}; }

  /// Decodes an asset at the cursor. Magic and version are taken as stored, unchecked; repeated
  /// keys keep the last entry. Any shortfall fails the whole read with the unexpected-end error
  /// ("failed to fill whole buffer"), returns no partial asset and leaves the cursor where it was.
  [[nodiscard]] static BinResult<MotionKinematics> read(BinaryReader& in);

  /// Encodes the asset at the cursor, overwriting or extending the buffer (a cursor beyond the end
  /// zero-fills the gap first). Setups, tables and cycles go in ascending key order. Writing into
  /// memory cannot fail.
  void write(BinaryWriter& out) const;

  [[nodiscard]] const MotionKinematicsTable* motion_table(std::uint32_t table_id) const;
  [[nodiscard]] std::optional<std::uint32_t> default_motion_table_for_setup(std::uint32_t setup_id) const;
  /// The kinematics of (`style`, `motion`) in table `table_id`; null when the table or the cycle
  /// is absent.
  [[nodiscard]] const MotionCommandKinematics* cycle_kinematics(std::uint32_t table_id, std::uint32_t style,
                                                                std::uint32_t motion) const;

  friend bool operator==(const MotionKinematics&, const MotionKinematics&) = default;
};

}  // namespace sorrelwick::dat

/// "MotionCommandKinematics { velocity: Some(Vector3 { ... }), omega: None }"
template <>
struct fmt::formatter<sorrelwick::dat::MotionCommandKinematics> : fmt::formatter<std::string_view> {
  template <typename Ctx>
  auto format(const sorrelwick::dat::MotionCommandKinematics& k, Ctx& ctx) const {
    const auto opt = [](const std::optional<sorrelwick::common::Vector3>& v) {
      return v ? fmt::format("Some({})", *v) : std::string("None");
    };
    return fmt::formatter<std::string_view>::format(
        fmt::format("MotionCommandKinematics {{ velocity: {}, omega: {} }}", opt(k.velocity), opt(k.omega)), ctx);
  }
};
