// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// The sky of a region: its day groups (weather variants), each with the objects drawn in the sky
/// and the lighting keyframes of the day. The sky evaluator animates these; this file only holds
/// them and their byte layout.
///
/// As for the calendar, alignment steps round the cursor up to a multiple of 4 counted from the
/// first byte of the region record, `origin`. A failed read returns the error and leaves the
/// cursor where the record started. The `pack` functions write the same layouts, texts as the
/// calendar's `pack` does.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sorrelwick/dat/binary_reader.hpp"
#include "sorrelwick/dat/binary_writer.hpp"
#include "sorrelwick/dat/error.hpp"

namespace sorrelwick::dat {

/// Something drawn in the sky (sun, moon, cloud layer) during a window of the day. 36 bytes:
///
///   begin_time f32, end_time f32      fractions of the day; begin > end crosses midnight
///   begin_angle f32, end_angle f32    degrees
///   tex_velocity_x f32, tex_velocity_y f32   texture offset change per second
///   gfx_object_id u32                 0x01... graphics object or 0x02... setup model
///   pes_object_id u32                 attached effect script, 0 for none
///   properties u32                    bit set, passed through
struct SkyObject {
  float begin_time = 0.0f;
  float end_time = 0.0f;
  float begin_angle = 0.0f;
  float end_angle = 0.0f;
  float tex_velocity_x = 0.0f;
  float tex_velocity_y = 0.0f;
  std::uint32_t gfx_object_id = 0;
  std::uint32_t pes_object_id = 0;
  std::uint32_t properties = 0;

  static constexpr std::size_t kSize = 36;

  [[nodiscard]] static BinResult<SkyObject> unpack(BinaryReader& in);
  void pack(BinaryWriter& out) const;

  friend bool operator==(const SkyObject&, const SkyObject&) = default;
};

/// A keyframe's override of one sky object. 24 bytes: object_index u32, gfx_obj_id u32 (0 keeps
/// the object's own model), then rotate, transparent, luminosity, max_bright as f32.
struct SkyObjectReplace {
  std::uint32_t object_index = 0;  ///< index into the day group's `sky_objects`
  std::uint32_t gfx_obj_id = 0;
  float rotate = 0.0f;  ///< kept, not evaluated
  float transparent = 0.0f;
  float luminosity = 0.0f;
  float max_bright = 0.0f;

  static constexpr std::size_t kSize = 24;

  [[nodiscard]] static BinResult<SkyObjectReplace> unpack(BinaryReader& in);
  void pack(BinaryWriter& out) const;

  friend bool operator==(const SkyObjectReplace&, const SkyObjectReplace&) = default;
};

/// A lighting keyframe. Colours are packed, four 8-bit channels in bits 31-24, 23-16, 15-8, 7-0.
///
///   begin f32, dir_bright f32, dir_heading f32 (deg), dir_pitch f32 (deg), dir_color u32,
///   amb_bright f32, amb_color u32, min_world_fog f32, max_world_fog f32,
///   world_fog_color u32, world_fog u32, align,
///   replaces: list of SkyObjectReplace, each followed by an align
struct SkyTimeOfDay {
  float begin = 0.0f;  ///< position in the day, 0.0 to 1.0
  float dir_bright = 0.0f;
  float dir_heading = 0.0f;
  float dir_pitch = 0.0f;
  std::uint32_t dir_color = 0;
  float amb_bright = 0.0f;
  std::uint32_t amb_color = 0;
  float min_world_fog = 0.0f;
  float max_world_fog = 0.0f;
  std::uint32_t world_fog_color = 0;
  std::uint32_t world_fog = 0;  ///< fog mode
  std::vector<SkyObjectReplace> replaces;

  [[nodiscard]] static BinResult<SkyTimeOfDay> unpack(BinaryReader& in, std::size_t origin = 0);
  void pack(BinaryWriter& out, std::size_t origin = 0) const;

  friend bool operator==(const SkyTimeOfDay&, const SkyTimeOfDay&) = default;
};

/// One weather variant of the day.
///
///   chance f32, day_name text,
///   sky_objects: list of SkyObject, each followed by an align,
///   sky_times: list of SkyTimeOfDay
struct DayGroup {
  float chance = 0.0f;  ///< kept; the evaluator's choice of day group does not use it
  std::string day_name;
  std::vector<SkyObject> sky_objects;
  std::vector<SkyTimeOfDay> sky_times;  ///< in ascending `begin` order

  [[nodiscard]] static BinResult<DayGroup> unpack(BinaryReader& in, std::size_t origin = 0);
  [[nodiscard]] DatResult<void> pack(BinaryWriter& out, std::size_t origin = 0) const;

  friend bool operator==(const DayGroup&, const DayGroup&) = default;
};

/// tick_size f64, light_tick_size f64, align, day_groups: list of DayGroup.
struct SkyDesc {
  double tick_size = 0.0;
  double light_tick_size = 0.0;
  std::vector<DayGroup> day_groups;

  [[nodiscard]] static BinResult<SkyDesc> unpack(BinaryReader& in, std::size_t origin = 0);
  [[nodiscard]] DatResult<void> pack(BinaryWriter& out, std::size_t origin = 0) const;

  friend bool operator==(const SkyDesc&, const SkyDesc&) = default;
};

}  // namespace sorrelwick::dat
