// SPDX-License-Identifier: MIT
// A region described by the fuzzer (calendar, sky, sound, scene, terrain and misc parts, texts
// in both encodings, any float bits, any parts mask) is written and read back: the read must
// succeed and give the region again, and writing that gives the same bytes. Every cut of the
// written bytes fails to read.

#include <cstddef>
#include <cstdint>
#include <span>

#include "describe.hpp"
#include "sorrelwick/dat/region.hpp"

namespace {

using namespace sorrelwick::dat;
using sorrelwick::fuzz::Describe;

// Draws the length first, from 0 to max, then lets `fill` set each default-made element in order.
// Once the input is used up the drawn length is 0, so nested lists end as empty ones. T must be
// named by the caller, since it cannot be deduced from `fill`.
template <typename T, typename Fill>
std::vector<T> list(Describe& d, std::size_t max, Fill fill) {
  std::vector<T> out(d.count(max));
  for (auto& v : out) fill(v);
  return out;
}

// The length is part of the array's type, so no count is drawn, unlike in `list`.
template <std::size_t N>
void u32s(Describe& d, std::array<std::uint32_t, N>& values) {
  for (auto& v : values) v = d.u32();
}

// Each field is drawn in its own statement, which fixes the order of the draws. Moving one changes
// what every saved input describes.
GameTime game_time(Describe& d) {
  GameTime t;
  t.start_ticks = d.f64();
  t.start_year = d.in.ConsumeIntegral<std::int32_t>();
  t.day_length = d.f32();
  t.days_per_year = d.u32();
  t.year_spec = d.text(12);
  t.times_of_day = list<TimeOfDay>(d, 4, [&](TimeOfDay& v) {
    v.begin = d.f32();
    v.is_night = d.in.ConsumeBool();
    v.name = d.text(10);
  });
  t.days_of_week = list<std::string>(d, 4, [&](std::string& v) { v = d.text(10); });
  t.seasons = list<Season>(d, 4, [&](Season& v) {
    v.start_date = d.u32();
    v.name = d.text(10);
  });
  return t;
}

// Nests up to four lists deep: at most 3 groups, each with up to 3 objects and 3 times, and up to
// 2 replacements for each time, so 18 replacements at most.
SkyDesc sky(Describe& d) {
  SkyDesc s;
  s.tick_size = d.f64();
  s.light_tick_size = d.f64();
  s.day_groups = list<DayGroup>(d, 3, [&](DayGroup& g) {
    g.chance = d.f32();
    g.day_name = d.text(10);
    g.sky_objects = list<SkyObject>(d, 3, [&](SkyObject& o) {
      // The floats are drawn in the order listed here, whatever order the struct declares them in.
      for (float* f : {&o.begin_time, &o.end_time, &o.begin_angle, &o.end_angle, &o.tex_velocity_x, &o.tex_velocity_y}) {
        *f = d.f32();
      }
      o.gfx_object_id = d.u32();
      o.pes_object_id = d.u32();
      o.properties = d.u32();
    });
    g.sky_times = list<SkyTimeOfDay>(d, 3, [&](SkyTimeOfDay& t) {
      for (float* f : {&t.begin, &t.dir_bright, &t.dir_heading, &t.dir_pitch, &t.amb_bright, &t.min_world_fog,
                       &t.max_world_fog}) {
        *f = d.f32();
      }
      t.dir_color = d.u32();
      t.amb_color = d.u32();
      t.world_fog_color = d.u32();
      t.world_fog = d.u32();
      t.replaces = list<SkyObjectReplace>(d, 2, [&](SkyObjectReplace& r) {
        r.object_index = d.u32();
        r.gfx_obj_id = d.u32();
        for (float* f : {&r.rotate, &r.transparent, &r.luminosity, &r.max_bright}) *f = d.f32();
      });
    });
  });
  return s;
}

TerrainDesc terrain(Describe& d) {
  TerrainDesc t;
  t.terrain_types = list<TerrainType>(d, 3, [&](TerrainType& v) {
    v.name = d.text(10);
    v.color = d.u32();
    v.scene_types = list<std::uint32_t>(d, 3, [&](std::uint32_t& s) { s = d.u32(); });
  });
  t.surface_type = d.u32();
  t.base_texture_size = d.u32();
  // Each call draws a new list, so the three calls below must stay separate statements to keep
  // corner, side and road in that order.
  const auto pairs = [&] { return list<TerrainMapPair>(d, 3, [&](TerrainMapPair& p) { u32s(d, p); }); };
  t.corner_maps = pairs();
  t.side_maps = pairs();
  t.road_maps = pairs();
  t.terrain_textures = list<TerrainTex>(d, 2, [&](TerrainTex& v) {
    v.terrain_type = d.u32();
    u32s(d, v.values);
  });
  return t;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using sorrelwick::fuzz::fail;
  FuzzedDataProvider in(data, size);
  // Holds a reference to `in`, so draws made through either one advance the same input.
  Describe d{in};

  Region region;
  if (in.ConsumeBool()) region.id = d.u32();
  region.region_number = d.u32();
  region.version = d.u32();
  region.region_name = d.text(16);
  u32s(d, region.land_params);
  // Takes one of 0, 0x01000001, 0x02000002 or 0x03000003, so an entry costs one input byte instead
  // of four and short inputs still reach the parts after the table.
  for (auto& h : region.land_height_table) h = in.ConsumeIntegralInRange<std::uint32_t>(0, 3) * 0x01000001U;
  region.game_time = game_time(d);
  // The parts the mask names are present (the reader gives them all back); other bits are kept.
  region.parts_mask = d.u32();
  // A part whose bit is clear keeps its default value. Filling it anyway could make the comparison
  // below fail, since the mask would not name it.
  if (region.parts_mask & region_parts::SKY) region.sky_desc = sky(d);
  if (region.parts_mask & region_parts::SOUND) {
    region.sound_desc = SoundDesc{list<AmbientSTBDesc>(d, 3, [&](AmbientSTBDesc& s) {
      s.stb_id = d.u32();
      s.sounds = list<AmbientSound>(d, 3, [&](AmbientSound& a) {
        a.sound_type = d.u32();
        u32s(d, a.values);
      });
    })};
  }
  if (region.parts_mask & region_parts::SCENE) {
    region.scene_desc = SceneDesc{list<SceneType>(d, 3, [&](SceneType& s) {
      s.stb_index = d.u32();
      s.scenes = list<std::uint32_t>(d, 3, [&](std::uint32_t& v) { v = d.u32(); });
    })};
  }
  // Drawn whatever the mask says, like the calendar.
  region.terrain_desc = terrain(d);
  if (region.parts_mask & region_parts::MISC) {
    // The value has to be created before `values` can be filled through it.
    region.region_misc.emplace();
    u32s(d, region.region_misc->values);
  }

  const auto written = region.to_bytes();
  if (!written) fail("a region of short texts does not write");
  const auto read = Region::from_bytes(*written);
  if (!read) fail("a written region does not read");
  // A NaN is unequal to itself, so the comparison of regions is skipped once one was drawn. The
  // byte comparison below runs in either case and covers those inputs.
  if (!d.saw_nan && *read != region) fail("the region read back differs");
  const auto rewritten = read->to_bytes();
  if (!rewritten || *rewritten != *written) fail("the region read back writes different bytes");
  // A region is read whole or not at all.
  const std::size_t cut = in.ConsumeIntegralInRange<std::size_t>(0, written->size() - 1);
  if (Region::from_bytes(std::span(written->data(), cut))) fail("a truncated region reads");
  return 0;
}
