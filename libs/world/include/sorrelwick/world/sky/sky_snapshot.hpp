// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// What the sky evaluator hands a renderer for one instant: the blended light and fog, and every
/// sky object of the chosen day group with its model, angles, visibility, texture scroll and
/// colour overrides.

#include <cstdint>
#include <string>
#include <vector>

#include <fmt/format.h>

namespace sorrelwick::world::sky {

/// The value of `transparent`, `luminosity` and `max_bright` when no keyframe overrides them.
inline constexpr float kNoOverride = -1.0f;

struct SkyObjectSnapshot {
  std::uint32_t gfx_object_id = 0;  ///< the model to draw, after keyframe replacement
  float heading = 0.0f;             ///< degrees
  float pitch = 0.0f;               ///< radians, 0 to pi/2
  float begin_angle_deg = 0.0f;     ///< the object's own angles and window, unchanged
  float end_angle_deg = 0.0f;
  float begin_time = 0.0f;
  float end_time = 0.0f;
  float current_progress = 0.0f;  ///< 0.0 to 1.0 through the window; 0 when not visible
  float tex_offset_x = 0.0f;      ///< in [0, 1)
  float tex_offset_y = 0.0f;
  float transparent = kNoOverride;
  float luminosity = kNoOverride;
  float max_bright = kNoOverride;
  bool visible = false;
  std::uint32_t properties = 0;
  std::uint32_t pes_object_id = 0;

  friend bool operator==(const SkyObjectSnapshot&, const SkyObjectSnapshot&) = default;
};

/// Colours are packed, four 8-bit channels in bits 31-24, 23-16, 15-8 and 7-0.
struct SkySnapshot {
  std::uint32_t dir_color = 0;
  float dir_bright = 0.0f;
  float dir_heading = 0.0f;  ///< degrees, not normalised
  float dir_pitch = 0.0f;
  std::uint32_t amb_color = 0;
  float amb_bright = 0.0f;
  std::uint32_t fog_color = 0;
  float fog_min = 0.0f;
  float fog_max = 0.0f;
  std::uint32_t world_fog = 0;  ///< fog mode, taken from the nearer keyframe, never blended
  float time_of_day = 0.0f;     ///< the time of day used, 0.0 to 1.0 for calendar time
  std::uint32_t day_group_index = 0;
  std::vector<SkyObjectSnapshot> objects;  ///< one per sky object, in the day group's order

  friend bool operator==(const SkySnapshot&, const SkySnapshot&) = default;
};

/// Calls `f(name, value)` for each field of `o` in declaration order. The text form below and the
/// Python package's dicts both list an object's fields through this.
template <typename F>
void for_each_field(const SkyObjectSnapshot& o, F&& f) {
  f("gfx_object_id", o.gfx_object_id);
  f("heading", o.heading);
  f("pitch", o.pitch);
  f("begin_angle_deg", o.begin_angle_deg);
  f("end_angle_deg", o.end_angle_deg);
  f("begin_time", o.begin_time);
  f("end_time", o.end_time);
  f("current_progress", o.current_progress);
  f("tex_offset_x", o.tex_offset_x);
  f("tex_offset_y", o.tex_offset_y);
  f("transparent", o.transparent);
  f("luminosity", o.luminosity);
  f("max_bright", o.max_bright);
  f("visible", o.visible);
  f("properties", o.properties);
  f("pes_object_id", o.pes_object_id);
}

/// As above for the snapshot's own fields; `objects`, listed after them, is left to the caller.
template <typename F>
void for_each_field(const SkySnapshot& s, F&& f) {
  f("dir_color", s.dir_color);
  f("dir_bright", s.dir_bright);
  f("dir_heading", s.dir_heading);
  f("dir_pitch", s.dir_pitch);
  f("amb_color", s.amb_color);
  f("amb_bright", s.amb_bright);
  f("fog_color", s.fog_color);
  f("fog_min", s.fog_min);
  f("fog_max", s.fog_max);
  f("world_fog", s.world_fog);
  f("time_of_day", s.time_of_day);
  f("day_group_index", s.day_group_index);
}

/// "SkyObjectSnapshot { gfx_object_id: 16785255, heading: 0.0, ... }"
[[nodiscard]] std::string to_string(const SkyObjectSnapshot& object);
/// "SkySnapshot { dir_color: 0, ..., objects: [SkyObjectSnapshot { ... }] }"
[[nodiscard]] std::string to_string(const SkySnapshot& snapshot);

}  // namespace sorrelwick::world::sky

template <>
struct fmt::formatter<sorrelwick::world::sky::SkyObjectSnapshot> : fmt::formatter<std::string_view> {
  template <typename Ctx>
  auto format(const sorrelwick::world::sky::SkyObjectSnapshot& v, Ctx& ctx) const {
    return fmt::formatter<std::string_view>::format(sorrelwick::world::sky::to_string(v), ctx);
  }
};

template <>
struct fmt::formatter<sorrelwick::world::sky::SkySnapshot> : fmt::formatter<std::string_view> {
  template <typename Ctx>
  auto format(const sorrelwick::world::sky::SkySnapshot& v, Ctx& ctx) const {
    return fmt::formatter<std::string_view>::format(sorrelwick::world::sky::to_string(v), ctx);
  }
};
