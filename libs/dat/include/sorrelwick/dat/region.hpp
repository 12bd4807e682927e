// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// The region record (id 0x13000000): the world's calendar and sky, plus land, sound, scene and
/// terrain parts that are kept as read, without interpretation, so that what follows them can be
/// reached and the record can be written back.
///
/// Layout, little-endian, positions counted from the record's first byte:
///
///   id u32, region_number u32, version u32
///   region_name    text (u16 length, bytes), align to 4
///   land_params    8 x u32
///   land_height_table  256 x u32 (no count)
///   game_time      GameTime
///   parts_mask     u32
///   sky_desc       SkyDesc       only when parts_mask has 0x10
///   sound_desc     SoundDesc     only with 0x01
///   scene_desc     SceneDesc     only with 0x02
///   terrain_desc   TerrainDesc   always
///   region_misc    RegionMisc    only with 0x200
///
/// The optional parts always come in this order, whatever the numeric order of their bits; other
/// bits are ignored. Each read fails as a whole: no partial region is ever returned.
///
/// Throughout the record and its parts, a text is a u16 length and that many bytes (decoded by
/// `utils::decode_text`) followed by an alignment step; a list is a u32 count and then its
/// elements, with nothing between; and every alignment step rounds the position up to a multiple
/// of 4 counted from the record's first byte, however deep the part that takes it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sorrelwick/dat/archive.hpp"
#include "sorrelwick/dat/binary_reader.hpp"
#include "sorrelwick/dat/binary_writer.hpp"
#include "sorrelwick/dat/error.hpp"
#include "sorrelwick/dat/game_time.hpp"
#include "sorrelwick/dat/sky_desc.hpp"

namespace sorrelwick::dat {

/// The bits of `Region::parts_mask`.
namespace region_parts {
inline constexpr std::uint32_t SOUND = 0x01;
inline constexpr std::uint32_t SCENE = 0x02;
inline constexpr std::uint32_t SKY = 0x10;
inline constexpr std::uint32_t MISC = 0x200;
}  // namespace region_parts

/// 20 bytes: a sound type and four values.
struct AmbientSound {
  std::uint32_t sound_type = 0;
  std::array<std::uint32_t, 4> values{};

  friend bool operator==(const AmbientSound&, const AmbientSound&) = default;
};

struct AmbientSTBDesc {
  std::uint32_t stb_id = 0;
  std::vector<AmbientSound> sounds;

  friend bool operator==(const AmbientSTBDesc&, const AmbientSTBDesc&) = default;
};

/// A list of ambient sound tables. No alignment steps.
struct SoundDesc {
  std::vector<AmbientSTBDesc> stb_descs;

  [[nodiscard]] static BinResult<SoundDesc> unpack(BinaryReader& in);
  void pack(BinaryWriter& out) const;

  friend bool operator==(const SoundDesc&, const SoundDesc&) = default;
};

struct SceneType {
  std::uint32_t stb_index = 0;
  std::vector<std::uint32_t> scenes;

  friend bool operator==(const SceneType&, const SceneType&) = default;
};

/// A list of scene types, each a sound-table index and a list of scene ids.
struct SceneDesc {
  std::vector<SceneType> scene_types;

  [[nodiscard]] static BinResult<SceneDesc> unpack(BinaryReader& in);
  void pack(BinaryWriter& out) const;

  friend bool operator==(const SceneDesc&, const SceneDesc&) = default;
};

struct TerrainType {
  std::string name;  ///< text, then align
  std::uint32_t color = 0;
  std::vector<std::uint32_t> scene_types;

  friend bool operator==(const TerrainType&, const TerrainType&) = default;
};

/// Eleven 32-bit values, the first a terrain-type code.
struct TerrainTex {
  std::uint32_t terrain_type = 0;
  std::array<std::uint32_t, 10> values{};

  friend bool operator==(const TerrainTex&, const TerrainTex&) = default;
};

using TerrainMapPair = std::array<std::uint32_t, 2>;

/// terrain_types list, surface_type u32, base_texture_size u32, corner_maps, side_maps and
/// road_maps (lists of u32 pairs), terrain_textures (list of TerrainTex). The layout does not
/// depend on `surface_type`.
struct TerrainDesc {
  std::vector<TerrainType> terrain_types;
  std::uint32_t surface_type = 0;
  std::uint32_t base_texture_size = 0;
  std::vector<TerrainMapPair> corner_maps;
  std::vector<TerrainMapPair> side_maps;
  std::vector<TerrainMapPair> road_maps;
  std::vector<TerrainTex> terrain_textures;

  [[nodiscard]] static BinResult<TerrainDesc> unpack(BinaryReader& in, std::size_t origin = 0);
  [[nodiscard]] DatResult<void> pack(BinaryWriter& out, std::size_t origin = 0) const;

  friend bool operator==(const TerrainDesc&, const TerrainDesc&) = default;
};

/// Six values, kept as read.
struct RegionMisc {
  std::array<std::uint32_t, 6> values{};

  [[nodiscard]] static BinResult<RegionMisc> unpack(BinaryReader& in);
  void pack(BinaryWriter& out) const;

  friend bool operator==(const RegionMisc&, const RegionMisc&) = default;
};

struct Region {
  /// The id of the region record in the portal data and in the archive's "legacy/portal" namespace.
  static constexpr std::uint32_t kId = 0x13000000;

  std::uint32_t id = kId;
  std::uint32_t region_number = 0;
  std::uint32_t version = 0;
  std::string region_name;
  std::array<std::uint32_t, 8> land_params{};
  std::array<std::uint32_t, 256> land_height_table{};
  GameTime game_time;
  std::uint32_t parts_mask = 0;
  std::optional<SkyDesc> sky_desc;
  std::optional<SoundDesc> sound_desc;
  std::optional<SceneDesc> scene_desc;
  TerrainDesc terrain_desc;
  std::optional<RegionMisc> region_misc;

  /// Reads a region starting at the cursor; alignment is counted from that position. A failure
  /// names the failing field, innermost first ("While parsing field 'day_name' in DayGroup",
  /// ..., "While parsing field 'sky_desc' in Region"), and leaves the cursor where it was.
  [[nodiscard]] static BinResult<Region> unpack(BinaryReader& in);
  /// Reads a region from its record bytes; failures surface as `DatError::BinRead`.
  [[nodiscard]] static DatResult<Region> from_bytes(std::span<const std::uint8_t> bytes);
  /// Reads the region stored in `archive` under "legacy/portal" and `kId`.
  [[nodiscard]] static DatResult<Region> from_archive(const SwaReader& archive);

  /// Writes the region at the writer's cursor, alignment counted from there. `parts_mask` is
  /// written as it is and decides which optional parts follow: a part it asks for is written
  /// (empty, when the region holds none) and a part it does not ask for is left out even when
  /// present, so that the bytes always read back. Fails as the calendar's `pack` does.
  [[nodiscard]] DatResult<void> pack(BinaryWriter& out) const;
  /// The region's record bytes.
  [[nodiscard]] DatResult<std::vector<std::uint8_t>> to_bytes() const;

  friend bool operator==(const Region&, const Region&) = default;
};

}  // namespace sorrelwick::dat
