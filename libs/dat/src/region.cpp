// SPDX-License-Identifier: MIT
#include "sorrelwick/dat/region.hpp"

#include <algorithm>

#include "region_layout.hpp"

namespace sorrelwick::dat {

namespace {

// Converts a region record and its parts between bytes and structs. Region::unpack passes one
// reader down through the parts, and Region::pack emits the same fields in the same order, so a
// layout change has to be made on both sides. Texts are followed by an alignment step counted from
// the region's first byte, which is why that origin is handed down to the parts that need it. The
// parts_mask field decides which optional parts are present. Reading stops at the first failure,
// while writing carries on and reports the first failure at the end.
constexpr std::size_t kAmbientSoundSize = 20;
constexpr std::size_t kMinAmbientSTBDescSize = 4 + 4;  // stb_id, empty sound list
constexpr std::size_t kMinSceneTypeSize = 4 + 4;       // stb_index, empty scene list
// Leaves out the alignment step after the name, so it is a lower bound: from an aligned start an
// empty entry really takes 2 + 2 + 4 + 4 = 12 bytes. Too low a bound only reserves more than
// needed.
constexpr std::size_t kMinTerrainTypeSize = 2 + 4 + 4;  // empty name, color, empty index list
constexpr std::size_t kMapPairSize = 8;
// A u32 terrain type and ten u32 values: 4 + 10 x 4 = 44. It has to follow the array length used
// in read_terrain_tex.
constexpr std::size_t kTerrainTexSize = 44;

// N consecutive u32 values without a count.
template <std::size_t N>
BinResult<std::array<std::uint32_t, N>> read_u32_array(BinaryReader& in) {
  // Taking all the bytes in one read means a single length check covers the whole array; for N =
  // 256 that is 1024 bytes. The loads below then stay within the block.
  auto bytes = in.read_bytes(N * 4);
  if (!bytes) return tl::unexpected(std::move(bytes.error()));
  std::array<std::uint32_t, N> out{};
  for (std::size_t i = 0; i < N; ++i) out[i] = BinaryReader::load<std::uint32_t>(bytes->data() + 4 * i);
  return out;
}

// No length is written, so the reader has to use the same N or every later field shifts.
template <std::size_t N>
void write_u32_array(BinaryWriter& out, const std::array<std::uint32_t, N>& values) {
  for (std::uint32_t v : values) out.write_u32(v);
}

BinResult<AmbientSound> read_ambient_sound(BinaryReader& in) {
  RecordReader r(in, "AmbientSound");
  AmbientSound v;
  r.field("sound_type", v.sound_type).field("values", v.values, read_u32_array<4>);
  return r.finish(v);
}

BinResult<AmbientSTBDesc> read_ambient_stb_desc(BinaryReader& in) {
  RecordReader r(in, "AmbientSTBDesc");
  AmbientSTBDesc v;
  // The lambda fits read_counted, which also needs an element reader and a minimum size, to the
  // one-argument form that field calls. The other lists of records here do the same.
  r.field("stb_id", v.stb_id).field("sounds", v.sounds, [](BinaryReader& c) {
    return detail::read_counted(c, read_ambient_sound, kAmbientSoundSize);
  });
  return r.finish(std::move(v));
}

BinResult<SceneType> read_scene_type(BinaryReader& in) {
  RecordReader r(in, "SceneType");
  SceneType v;
  r.field("stb_index", v.stb_index).field("scenes", v.scenes, detail::read_counted_numbers<std::uint32_t>);
  return r.finish(std::move(v));
}

// Needs the origin because the name has a variable length. From an aligned start, the name "abc"
// takes 2 + 3 = 5 bytes, and the alignment step moves on to 8 before the color is read.
BinResult<TerrainType> read_terrain_type(BinaryReader& in, std::size_t origin) {
  RecordReader r(in, "TerrainType", origin);
  TerrainType v;
  r.field("name", v.name, [origin](BinaryReader& c) { return detail::read_text(c, origin); })
      .field("color", v.color)
      .field("scene_types", v.scene_types, detail::read_counted_numbers<std::uint32_t>);
  return r.finish(std::move(v));
}

BinResult<TerrainTex> read_terrain_tex(BinaryReader& in) {
  RecordReader r(in, "TerrainTex");
  TerrainTex v;
  r.field("terrain_type", v.terrain_type).field("values", v.values, read_u32_array<10>);
  return r.finish(v);
}

// A pair is just two u32 values, so the array reader serves as the element reader.
BinResult<std::vector<TerrainMapPair>> read_map_pairs(BinaryReader& in) {
  return detail::read_counted(in, read_u32_array<2>, kMapPairSize);
}

void write_map_pairs(BinaryWriter& out, const std::vector<TerrainMapPair>& pairs) {
  detail::write_count(out, pairs.size());
  for (const auto& p : pairs) write_u32_array(out, p);
}

}  // namespace

// Takes no origin: the part is made of u32 values and counts alone, with no text that would call
// for alignment.
BinResult<SoundDesc> SoundDesc::unpack(BinaryReader& in) {
  RecordReader r(in, "SoundDesc");
  SoundDesc v;
  r.field("stb_descs", v.stb_descs, [](BinaryReader& c) {
    return detail::read_counted(c, read_ambient_stb_desc, kMinAmbientSTBDescSize);
  });
  return r.finish(std::move(v));
}

// Returns nothing because no text is written here, and an overlong text is what makes a
// LayoutWriter fail by itself.
void SoundDesc::pack(BinaryWriter& out) const {
  detail::write_count(out, stb_descs.size());
  for (const auto& stb : stb_descs) {
    out.write_u32(stb.stb_id);
    detail::write_count(out, stb.sounds.size());
    for (const auto& s : stb.sounds) {
      out.write_u32(s.sound_type);
      write_u32_array(out, s.values);
    }
  }
}

// Both the outer list and the scenes inside each type carry their own u32 count, and neither needs
// alignment.
BinResult<SceneDesc> SceneDesc::unpack(BinaryReader& in) {
  RecordReader r(in, "SceneDesc");
  SceneDesc v;
  r.field("scene_types", v.scene_types,
          [](BinaryReader& c) { return detail::read_counted(c, read_scene_type, kMinSceneTypeSize); });
  return r.finish(std::move(v));
}

void SceneDesc::pack(BinaryWriter& out) const {
  detail::write_count(out, scene_types.size());
  for (const auto& t : scene_types) {
    out.write_u32(t.stb_index);
    detail::write_count(out, t.scenes.size());
    for (std::uint32_t s : t.scenes) out.write_u32(s);
  }
}

// The origin is the start of the enclosing region, not of this part. Passing the part's own
// position could change the padding after each name.
BinResult<TerrainDesc> TerrainDesc::unpack(BinaryReader& in, std::size_t origin) {
  RecordReader r(in, "TerrainDesc", origin);
  TerrainDesc v;
  r.field("terrain_types", v.terrain_types,
          [origin](BinaryReader& c) {
            return detail::read_counted(
                c, [origin](BinaryReader& e) { return read_terrain_type(e, origin); }, kMinTerrainTypeSize);
          })
      .field("surface_type", v.surface_type)
      .field("base_texture_size", v.base_texture_size)
      .field("corner_maps", v.corner_maps, read_map_pairs)
      .field("side_maps", v.side_maps, read_map_pairs)
      .field("road_maps", v.road_maps, read_map_pairs)
      .field("terrain_textures", v.terrain_textures,
             [](BinaryReader& c) { return detail::read_counted(c, read_terrain_tex, kTerrainTexSize); });
  return r.finish(std::move(v));
}

// Can fail, unlike the sound and scene parts, since a terrain name may be too long for its 16-bit
// length.
DatResult<void> TerrainDesc::pack(BinaryWriter& out, std::size_t origin) const {
  // The LayoutWriter writes to the same output as the direct calls below, so the bytes follow the
  // order of the statements whichever of the two is used.
  detail::LayoutWriter w(out, origin);
  w.count(terrain_types);
  for (const auto& t : terrain_types) {
    w.text(t.name);
    out.write_u32(t.color);
    w.count(t.scene_types);
    for (std::uint32_t s : t.scene_types) out.write_u32(s);
  }
  out.write_u32(surface_type);
  out.write_u32(base_texture_size);
  write_map_pairs(out, corner_maps);
  write_map_pairs(out, side_maps);
  write_map_pairs(out, road_maps);
  w.count(terrain_textures);
  for (const auto& t : terrain_textures) {
    out.write_u32(t.terrain_type);
    write_u32_array(out, t.values);
  }
  // An overlong name has not stopped the writes after it, so the error surfaces only here and the
  // output must then be discarded.
  return w.finish();
}

BinResult<RegionMisc> RegionMisc::unpack(BinaryReader& in) {
  RecordReader r(in, "RegionMisc");
  RegionMisc v;
  r.field("values", v.values, read_u32_array<6>);
  return r.finish(v);
}

void RegionMisc::pack(BinaryWriter& out) const { write_u32_array(out, values); }

BinResult<Region> Region::unpack(BinaryReader& in) {
  // Every alignment step of the record and its parts counts from here.
  const std::size_t origin = in.position();
  RecordReader r(in, "Region");
  Region v;
  // This fixed head ends with parts_mask, which has to be known before any optional part can be
  // looked for. The two arrays have no counts and take 8 x 4 = 32 and 256 x 4 = 1024 bytes.
  r.field("id", v.id)
      .field("region_number", v.region_number)
      .field("version", v.version)
      .field("region_name", v.region_name, [origin](BinaryReader& c) { return detail::read_text(c, origin); })
      .field("land_params", v.land_params, read_u32_array<8>)
      .field("land_height_table", v.land_height_table, read_u32_array<256>)
      .field("game_time", v.game_time, [origin](BinaryReader& c) { return GameTime::unpack(c, origin); })
      .field("parts_mask", v.parts_mask);
  // The optional parts come in this fixed order, whatever the order of their bits.
  if (r && (v.parts_mask & region_parts::SKY) != 0) {
    r.field("sky_desc", v.sky_desc, [origin](BinaryReader& c) { return SkyDesc::unpack(c, origin); });
  }
  if (r && (v.parts_mask & region_parts::SOUND) != 0) {
    r.field("sound_desc", v.sound_desc, SoundDesc::unpack);
  }
  if (r && (v.parts_mask & region_parts::SCENE) != 0) {
    r.field("scene_desc", v.scene_desc, SceneDesc::unpack);
  }
  // Terrain has no mask bit: it is read for every region, between the scene and misc parts.
  r.field("terrain_desc", v.terrain_desc, [origin](BinaryReader& c) { return TerrainDesc::unpack(c, origin); });
  if (r && (v.parts_mask & region_parts::MISC) != 0) {
    r.field("region_misc", v.region_misc, RegionMisc::unpack);
  }
  return r.finish(std::move(v));
}

DatResult<Region> Region::from_bytes(std::span<const std::uint8_t> bytes) {
  BinaryReader cursor(bytes);
  auto region = unpack(cursor);
  if (!region) return tl::unexpected(DatError(std::move(region.error())));
  return std::move(*region);
}

// A failed fetch is passed on as it is, while a failed decode is wrapped into a DatError by
// from_bytes.
DatResult<Region> Region::from_archive(const SwaReader& archive) {
  auto bytes = archive.get_file_in_namespace(kLegacyPortalNamespace, kId);
  if (!bytes) return tl::unexpected(std::move(bytes.error()));
  return from_bytes(*bytes);
}

DatResult<void> Region::pack(BinaryWriter& out) const {
  // Taken from the writer's current position, so a region may be appended after other data and
  // still be padded as unpack expects when it starts at the region's first byte.
  const std::size_t origin = out.position();
  detail::LayoutWriter w(out, origin);
  out.write_u32(id);
  out.write_u32(region_number);
  out.write_u32(version);
  w.text(region_name);
  write_u32_array(out, land_params);
  write_u32_array(out, land_height_table);
  // Keeps a failure of the game time without stopping, so the remaining parts are still written
  // and finish returns the error.
  w.nested(game_time.pack(out, origin));
  // Written as stored, not worked out from the parts that are set. A part whose bit is clear is
  // left out even if the region holds one, so whoever adds a part must set its bit too.
  out.write_u32(parts_mask);
  // A part the mask asks for but the region lacks is written empty.
  if ((parts_mask & region_parts::SKY) != 0) {
    w.nested(sky_desc ? sky_desc->pack(out, origin) : SkyDesc{}.pack(out, origin));
  }
  if ((parts_mask & region_parts::SOUND) != 0) {
    // An empty sound part is still a 4-byte count of zero. The reader goes by the mask and would
    // otherwise take the next part's bytes for that count.
    sound_desc ? sound_desc->pack(out) : SoundDesc{}.pack(out);
  }
  if ((parts_mask & region_parts::SCENE) != 0) {
    scene_desc ? scene_desc->pack(out) : SceneDesc{}.pack(out);
  }
  w.nested(terrain_desc.pack(out, origin));
  if ((parts_mask & region_parts::MISC) != 0) {
    // With no count to set to zero, even an empty misc part takes its full six values, 24 bytes.
    region_misc ? region_misc->pack(out) : RegionMisc{}.pack(out);
  }
  return w.finish();
}

DatResult<std::vector<std::uint8_t>> Region::to_bytes() const {
  BinaryWriter out;
  // On failure the partly written bytes go away with the local writer, so the caller gets either a
  // complete record or an error.
  if (auto written = pack(out); !written) return tl::unexpected(std::move(written.error()));
  return std::move(out).take();
}

}  // namespace sorrelwick::dat
