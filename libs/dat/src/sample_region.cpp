// SPDX-License-Identifier: MIT
#include "sorrelwick/dat/sample_region.hpp"

#include <bit>
#include <cassert>

namespace sorrelwick::dat {

namespace {

using namespace sample_region_ids;

// Assembles one fixed sample Region in memory and, on request, its encoded bytes. The helpers each
// build one part (calendar, two kinds of weather, terrain), sample_region joins them with values
// of its own, and sample_region_bytes packs the result. The parts refer to each other by position:
// a keyframe's replace entries name a sky object by its index in the same day group, so reordering
// sky_objects changes what the keyframes act on.
std::uint32_t float_bits(float f) { return std::bit_cast<std::uint32_t>(f); }

// Times of day start at fractions of a day, in steps of 0.125, so Dawn at 0.25 begins 1905 into a
// day_length of 7620. Seasons start at day numbers instead: 0, 90, 180 and 270 split the 360-day
// year into four equal parts.
GameTime sample_calendar() {
  GameTime t;
  t.start_ticks = 3600.0;
  t.start_year = 10;
  t.day_length = 7620.0f;
  t.days_per_year = 360;
  t.year_spec = std::string("Y");  // not = "Y": GCC 12 warns falsely (-Wrestrict) on that
  t.times_of_day = {
      {0.0f, true, "Deep Night"}, {0.125f, true, "Small Hours"}, {0.25f, false, "Dawn"},
      {0.375f, false, "Morning"}, {0.5f, false, "Midday"},       {0.625f, false, "Afternoon"},
      {0.75f, false, "Dusk"},     {0.875f, true, "Evening"},
  };
  t.days_of_week = {"Mornsday", "Tillday", "Marketday", "Restday", "Hearthday", "Feastday"};
  t.seasons = {{0, "Thaw"}, {90, "Bloom"}, {180, "Harvest"}, {270, "Frost"}};
  return t;
}

// The aggregate is filled by position, so the arguments must follow SkyObject's member order. Many
// neighbours share a type, and a swapped pair would still compile.
SkyObject object(float begin, float end, float begin_angle, float end_angle, float vx, float vy, std::uint32_t gfx,
                 std::uint32_t pes, std::uint32_t properties) {
  return SkyObject{begin, end, begin_angle, end_angle, vx, vy, gfx, pes, properties};
}

// Filled by position like object(), with the two fog distances before the fog color and mode.
// Leaving out replaces gives a keyframe that changes no sky object.
SkyTimeOfDay keyframe(float begin, float dir_bright, float heading, float pitch, std::uint32_t dir_color,
                      float amb_bright, std::uint32_t amb_color, float fog_min, float fog_max, std::uint32_t fog_color,
                      std::uint32_t fog_mode, std::vector<SkyObjectReplace> replaces = {}) {
  return SkyTimeOfDay{begin,   dir_bright, heading,   pitch,     dir_color, amb_bright, amb_color,
                      fog_min, fog_max,    fog_color, fog_mode, std::move(replaces)};
}

DayGroup sunny() {
  DayGroup g;
  g.chance = 0.6f;
  g.day_name = "Sunny";
  // Order matters here: the replaces below use indexes 0 (sun), 2 (dome), 5 (dawn glow) and 6
  // (dusk glow). A begin time later than the end time wraps past midnight, so the moon's 0.8 to
  // 0.2 covers 0.4 of a day.
  g.sky_objects = {
      object(0.22f, 0.78f, 90.0f, 270.0f, 0.0f, 0.0f, SUN, 0, 0x1),  // east, south, west
      object(0.8f, 0.2f, 260.0f, 100.0f, 0.0f, 0.0f, MOON, 0, 0x1),  // across midnight
      object(0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, SKY_DOME, 0, 0x4),   // always up
      object(0.0f, 0.0f, 0.0f, 0.0f, -0.013f, 0.004f, CLOUDS, 0, 0x2),
      object(0.85f, 0.15f, 0.0f, 0.0f, 0.0005f, 0.0f, STARS, 0, 0x0),
      object(0.2f, 0.32f, 80.0f, 85.0f, 0.0f, 0.0f, DAWN_GLOW, 0x33000A10, 0x0),
      object(0.68f, 0.8f, 275.0f, 280.0f, 0.0f, 0.0f, DUSK_GLOW, 0x33000A11, 0x0),
  };
  g.sky_times = {
      // Dawn: a warm, low sun, the dawn glow at full strength.
      keyframe(0.25f, 0.6f, 80.0f, 10.0f, 0xFFE0A070, 0.45f, 0xFF6070A0, 60.0f, 600.0f, 0xFFB09080, 1,
               {{0, 0, 0.0f, 0.2f, 0.8f, 0.9f}, {5, 0, 0.0f, 0.0f, 1.0f, 1.0f}}),
      keyframe(0.5f, 1.0f, 180.0f, 70.0f, 0xFFFFF8E8, 0.7f, 0xFFA0B0C8, 150.0f, 1200.0f, 0xFFC8D8F0, 1),
      // Dusk: the setting sun swaps to its reddened model.
      keyframe(0.75f, 0.55f, 280.0f, 8.0f, 0xFFF09050, 0.4f, 0xFF705878, 50.0f, 500.0f, 0xFFA07060, 1,
               {{0, 0x01001F69, 0.0f, 0.1f, 0.9f, 1.0f}, {6, 0, 0.0f, 0.0f, 1.0f, 1.0f}}),
      // Night: the dome swaps to its starry model; -1.0 leaves max_bright alone.
      keyframe(0.9f, 0.1f, 350.0f, 45.0f, 0xFF304060, 0.15f, 0xFF101830, 20.0f, 300.0f, 0xFF080810, 2,
               {{2, NIGHT_SKY_DOME, 0.0f, 0.0f, 0.3f, -1.0f}}),
  };
  return g;
}

DayGroup overcast() {
  DayGroup g;
  // Together with the 0.6 of the sunny group this makes 1.0, so a change to one chance calls for a
  // change to the other if the sum is to hold.
  g.chance = 0.4f;
  g.day_name = "Overcast";
  // The sun sits at index 2 in this group, not at 0 as in sunny(), and the replace entry in the
  // first keyframe below counts on that.
  g.sky_objects = {
      object(0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0x02000716, 0, 0x4),
      object(0.0f, 0.0f, 0.0f, 0.0f, 0.02f, -0.01f, 0x010015EF, 0, 0x2),
      object(0.25f, 0.75f, 90.0f, 270.0f, 0.0f, 0.0f, SUN, 0, 0x1),
  };
  g.sky_times = {
      keyframe(0.3f, 0.4f, 120.0f, 40.0f, 0xFFA0A0A8, 0.6f, 0xFF808890, 30.0f, 250.0f, 0xFF909098, 1,
               {{2, 0, 0.0f, 0.7f, 0.4f, 0.5f}}),
      keyframe(0.8f, 0.05f, 300.0f, 30.0f, 0xFF202028, 0.1f, 0xFF101014, 10.0f, 150.0f, 0xFF101010, 2),
  };
  return g;
}

TerrainDesc sample_terrain() {
  TerrainDesc t;
  // The last type has an empty list, as road_maps is empty further down, so the sample also covers
  // lists without entries.
  t.terrain_types = {
      {"Grassland", 0xFF4A8A3C, {0, 1}},
      {"Dirt Road", 0xFF8A6A4A, {1}},
      {"Shallow Water", 0xFF3060A0, {}},
  };
  t.surface_type = 1;
  t.base_texture_size = 512;
  t.corner_maps = {{0, 1}, {2, 3}};
  t.side_maps = {{1, 1}};
  t.road_maps = {};
  t.terrain_textures = {
      {0, {0x05000101, 0, 1, 0x05000201, 0, 0, 0x05000301, 0, 2, 512}},
      {1, {0x05000102, 0, 1, 0x05000202, 0, 0, 0x05000302, 0, 2, 512}},
      {2, {0x05000103, 1, 1, 0x05000203, 0, 0, 0x05000303, 0, 2, 256}},
  };
  return t;
}

}  // namespace

Region sample_region() {
  Region r;
  r.id = Region::kId;
  r.region_number = 1;
  r.version = 3;
  r.region_name = "Sorrelwick Vale";
  // The tables hold raw 32-bit words, so each float is stored by its bit pattern rather than
  // converted to an integer: entry 1 is 24.0f, stored as 0x41C00000, not as 24.
  for (std::size_t i = 0; i < r.land_params.size(); ++i) r.land_params[i] = float_bits(static_cast<float>(i) * 24.0f);
  for (std::size_t i = 0; i < r.land_height_table.size(); ++i) {
    r.land_height_table[i] = float_bits(static_cast<float>(i) * 2.0f);
  }
  r.game_time = sample_calendar();
  // These four flags match the sky, sound, scene and misc descriptions set below; keep the two in
  // step when adding or dropping a part. The calendar and the terrain are filled in without a flag
  // here.
  r.parts_mask = region_parts::SKY | region_parts::SOUND | region_parts::SCENE | region_parts::MISC;
  r.sky_desc = SkyDesc{32.0, 8.0, {sunny(), overcast()}};
  r.sound_desc = SoundDesc{{
      {0x20000001, {{1, {0x0A000010, 0x3F000000, 0x3F800000, 0}}, {2, {0x0A000011, 0x3E800000, 0x40000000, 1}}}},
      {0x20000002, {{1, {0x0A000020, 0x3F800000, 0x3F800000, 0}}}},
  }};
  r.scene_desc = SceneDesc{{{0, {0x12000001, 0x12000002}}, {1, {}}}};
  r.terrain_desc = sample_terrain();
  r.region_misc = RegionMisc{{1, 2, 3, 0x10, 0x20, 0x40}};
  return r;
}

std::vector<std::uint8_t> sample_region_bytes() {
  auto bytes = sample_region().to_bytes();
  // Every text of the sample is short: writing it cannot fail.
  assert(bytes.has_value());
  // With NDEBUG the assert is gone, and a failed encoding then gives an empty vector instead of
  // reading a value that is not there.
  return bytes ? std::move(*bytes) : std::vector<std::uint8_t>{};
}

}  // namespace sorrelwick::dat
