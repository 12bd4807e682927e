// SPDX-License-Identifier: MIT
#include "sorrelwick/world/sky/sky_eval.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

namespace sorrelwick::world::sky {
namespace {

using dat::DayGroup;
using dat::GameTime;
using dat::SkyDesc;
using dat::SkyObject;
using dat::SkyTimeOfDay;

constexpr double kEpoch = 941500800.0;

GameTime calendar() {
  GameTime t;
  t.start_ticks = 3600.0;
  t.start_year = 10;
  t.day_length = 7620.0f;
  t.days_per_year = 360;
  return t;
}

SkyTimeOfDay keyframe(float begin, float bright, float heading, std::uint32_t fog_mode = 0) {
  SkyTimeOfDay k;
  k.begin = begin;
  k.dir_bright = bright;
  k.dir_heading = heading;
  k.world_fog = fog_mode;
  return k;
}

SkyDesc sky_with(std::vector<SkyTimeOfDay> times, std::vector<SkyObject> objects = {}) {
  DayGroup g;
  g.day_name = "Test";
  g.sky_times = std::move(times);
  g.sky_objects = std::move(objects);
  SkyDesc sky;
  sky.day_groups.push_back(std::move(g));
  return sky;
}

SkySnapshot at(const SkyDesc& sky, float t) {
  SkyEvalState state(kEpoch);
  state.time_of_day_override = t;
  return state.evaluate(sky, calendar(), kEpoch).value();
}

TEST(DayGroupHash, MatchesTheDefinitionForKnownDates) {
  // Expected values computed independently, in double precision, from the definition.
  struct Case {
    std::uint32_t day;
    std::int32_t year;
    std::uint32_t groups;
    std::uint32_t index;
  };
  for (const Case& c : {Case{0, 10, 20, 16}, Case{1, 10, 20, 5}, Case{42, 99, 7, 4}, Case{359, -1, 20, 2},
                        Case{100, 5, 3, 0}, Case{12, 5, 2, 1}, Case{0, 0, 1, 0}, Case{0, 0, 20, 10},
                        Case{77, 3, 0, 0}}) {
    EXPECT_EQ(calc_present_day_group(c.day, c.year, c.groups), c.index) << c.day << "/" << c.year << "/" << c.groups;
  }
}

TEST(GameDay, FollowsTheCalendarAndItsDegenerateCases) {
  const GameTime cal = calendar();
  struct Case {
    const char* what;
    GameTime time;
    double now;
    GameDay expected;
  };
  GameTime no_length = cal;
  no_length.day_length = 0.0f;
  GameTime negative_length = cal;
  negative_length.day_length = -1.0f;
  GameTime no_year = cal;
  no_year.days_per_year = 0;
  GameTime last_year = cal;
  last_year.start_year = std::numeric_limits<std::int32_t>::max();
  const double year = 7620.0 * 360;
  const Case cases[] = {
      {"the epoch is day 0 of the start year", cal, kEpoch, {0, 10}},
      {"one tick before day 0 is the last day of the year before", cal, kEpoch - 3601.0, {359, 9}},
      {"a year later", cal, kEpoch - 3600.0 + year, {0, 11}},
      {"just before a year later", cal, kEpoch - 3600.0 + year - 0.001, {359, 10}},
      {"day length 0 is day 0", no_length, kEpoch + 1e6, {0, 10}},
      {"negative day length is day 0", negative_length, kEpoch + 1e6, {0, 10}},
      {"NaN ticks are day 0", cal, std::nan(""), {0, 10}},
      {"days per year 0 counts as 1", no_year, kEpoch - 3600.0 + 7620.0 * 5, {0, 15}},
      {"day numbers saturate high", cal, 1e300, {7, 1527099493}},
      {"day numbers saturate low", cal, -1e300, {352, -1527099474}},
      {"years wrap in 32 bits", last_year, kEpoch - 3600.0 + year, {0, std::numeric_limits<std::int32_t>::min()}},
  };
  for (const Case& c : cases) {
    const GameDay got = game_day_at(c.time, kEpoch, c.now);
    EXPECT_EQ(got.day_of_year, c.expected.day_of_year) << c.what;
    EXPECT_EQ(got.year, c.expected.year) << c.what;
  }
}

TEST(SkyEval, TimeOfDayComesFromTheCalendarWithoutOverride) {
  const SkyDesc sky = sky_with({});
  SkyEvalState state(kEpoch);
  EXPECT_EQ(state.evaluate(sky, calendar(), kEpoch)->time_of_day, static_cast<float>(3600.0 / 7620.0));
  // Before the anchor the remainder is taken back into the day.
  EXPECT_EQ(state.evaluate(sky, calendar(), kEpoch - 3601.0)->time_of_day, static_cast<float>(7619.0 / 7620.0));
  GameTime frozen = calendar();
  frozen.day_length = 0.0f;
  EXPECT_EQ(state.evaluate(sky, frozen, kEpoch + 1234.5)->time_of_day, 0.0f);
}

TEST(SkyEval, KeyframesBlendInsideTheDayAndAcrossMidnight) {
  // A at 0.25, B at 0.5, C at 0.75; values chosen so every blend is exact in single precision.
  const SkyDesc sky = sky_with({keyframe(0.25f, 0.0f, 350.0f), keyframe(0.5f, 1.0f, 10.0f), keyframe(0.75f, 0.5f, 90.0f)});
  struct Case {
    float t;
    float bright;
    float heading;
  };
  for (const Case& c : {
           Case{0.25f, 0.0f, 350.0f},   // exactly on A: A with u = 0
           Case{0.375f, 0.5f, 360.0f},  // A to B the short way (+20), not normalised
           Case{0.75f, 0.5f, 90.0f},    // exactly on the last: last to first with u = 0
           Case{0.875f, 0.375f, 65.0f}, // C to A across midnight (-100), u = 0.25
           Case{0.0f, 0.25f, 40.0f},    // before every begin: still C to A, u = 0.5
       }) {
    const SkySnapshot s = at(sky, c.t);
    EXPECT_EQ(s.dir_bright, c.bright) << c.t;
    EXPECT_EQ(s.dir_heading, c.heading) << c.t;
    EXPECT_EQ(s.time_of_day, c.t);
  }
}

TEST(SkyEval, DegenerateKeyframeListsHoldAValue) {
  // One keyframe: its values whatever the time.
  const SkyDesc one = sky_with({keyframe(0.3f, 0.7f, 12.0f, 3)});
  for (float t : {0.0f, 0.3f, 0.9f}) {
    EXPECT_EQ(at(one, t).dir_bright, 0.7f);
    EXPECT_EQ(at(one, t).world_fog, 3u);
  }
  // A zero-length span across midnight (keyframes at 0.0 and 1.0) holds the previous keyframe.
  const SkyDesc zero_span = sky_with({keyframe(0.0f, 0.2f, 0.0f), keyframe(1.0f, 0.8f, 0.0f)});
  EXPECT_EQ(at(zero_span, 1.0f).dir_bright, 0.8f);
  // No keyframes: every lighting output is zero.
  const SkySnapshot none = at(sky_with({}), 0.5f);
  EXPECT_EQ(none.dir_bright, 0.0f);
  EXPECT_EQ(none.amb_bright, 0.0f);
  EXPECT_EQ(none.fog_max, 0.0f);
  EXPECT_EQ(none.dir_color, 0u);
  EXPECT_EQ(none.world_fog, 0u);
}

TEST(SkyEval, FogModeSwitchesAtTheMidpoint) {
  const SkyDesc sky = sky_with({keyframe(0.0f, 0.0f, 0.0f, 1), keyframe(0.5f, 0.0f, 0.0f, 2)});
  EXPECT_EQ(at(sky, 0.2f).world_fog, 1u);
  EXPECT_EQ(at(sky, 0.25f).world_fog, 2u);  // u = 0.5 takes the next keyframe
  EXPECT_EQ(at(sky, 0.4f).world_fog, 2u);
}

TEST(SkyEval, CachedChoiceNeverIndexesPastTheGroups) {
  SkyDesc many;
  many.day_groups.resize(20);
  SkyDesc two;
  two.day_groups.resize(2);
  SkyEvalState state(kEpoch);
  state.set_game_day_override(0, 10);  // index 16 of 20
  EXPECT_EQ(state.evaluate(many, calendar(), kEpoch)->day_group_index, 16u);
  // Same date, fewer groups: the cached choice is capped rather than recomputed.
  EXPECT_EQ(state.evaluate(two, calendar(), kEpoch)->day_group_index, 1u);
  EXPECT_EQ(state.cached_day_group, (CachedDayGroup{0, 10, 16}));
}

TEST(SkyEval, TextureOffsetStaysBelowOne) {
  // -1e-20 after one second leaves a remainder so small that adding 1.0 rounds to 1.0, which
  // would be outside [0, 1); it wraps to 0.0, the same texture position.
  SkyObject o;
  o.tex_velocity_x = -1e-20f;
  o.tex_velocity_y = 0.75f;
  const SkyDesc sky = sky_with({}, {o});
  SkyEvalState state(kEpoch);
  state.session_start_unix = 100.0;
  const SkySnapshot s = state.evaluate(sky, calendar(), 101.0).value();
  EXPECT_EQ(s.objects[0].tex_offset_x, 0.0f);
  EXPECT_EQ(s.objects[0].tex_offset_y, 0.75f);
  // Time before the session start scrolls nothing.
  const SkySnapshot early = state.evaluate(sky, calendar(), 50.0).value();
  EXPECT_EQ(early.objects[0].tex_offset_y, 0.0f);
}

TEST(SkyEval, TextureOffsetMatchesTheLibraryRemainderBitForBit) {
  // The reference is the library's remainder, wrapped as documented. The cases cover a whole
  // number of turns backwards (fmod keeps the sign of a zero), fractions either side of zero,
  // magnitudes past 2^52 (already whole) and past 2^63, and an infinite product.
  const auto reference = [](float velocity, double elapsed) {
    double o = std::fmod(static_cast<double>(velocity) * elapsed, 1.0);
    if (o < 0.0) o += 1.0;
    const auto f = static_cast<float>(o);
    return f >= 1.0f ? 0.0f : f;
  };
  struct Case {
    float velocity;
    double elapsed;
  };
  for (const Case& c : {Case{-2.0f, 3.0}, Case{2.0f, 3.0}, Case{-0.3f, 7.25}, Case{0.3f, 7.25}, Case{-0.0f, 5.0},
                        Case{1.5f, 4503599627370495.5}, Case{-1.5f, 4503599627370497.0}, Case{3e30f, 1e10},
                        Case{-3e30f, 1e10}, Case{1.0f, std::numeric_limits<double>::infinity()},
                        Case{-1e-20f, 1.0}, Case{0.1f, 1e15}}) {
    SkyObject o;
    o.tex_velocity_x = c.velocity;
    const SkyDesc sky = sky_with({}, {o});
    SkyEvalState state(kEpoch);
    state.session_start_unix = 0.0;
    const float got = state.evaluate(sky, calendar(), c.elapsed).value().objects[0].tex_offset_x;
    const float want = reference(c.velocity, c.elapsed);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(got), std::bit_cast<std::uint32_t>(want))
        << c.velocity << " x " << c.elapsed << ": " << got << " vs " << want;
  }
}

TEST(SkyEval, ColourChannelsRoundHalfAwayFromZeroLikeTheLibrary) {
  // Every channel pair 0..255 against 255..0 and a few neighbours, at blends that land exactly on
  // and just beside halves; the reference rounds each channel with std::round.
  const auto reference = [](std::uint32_t a, std::uint32_t b, float u) {
    std::uint32_t out = 0;
    for (unsigned shift = 0; shift < 32; shift += 8) {
      const auto ca = static_cast<float>((a >> shift) & 0xFFu);
      const auto cb = static_cast<float>((b >> shift) & 0xFFu);
      const float c = std::clamp(std::round((cb - ca) * u + ca), 0.0f, 255.0f);
      out |= (c > 0.0f ? static_cast<std::uint32_t>(c) : 0u) << shift;
    }
    return out;
  };
  for (float u : {0.0f, 0.5f, 0.25f, 0.125f, 0.49999997f, 0.50000006f, 1.0f / 3.0f, 0.75f, 0.9999999f}) {
    for (std::uint32_t v = 0; v < 256; ++v) {
      const std::uint32_t a = v | ((v + 1) & 0xFFu) << 8 | (255 - v) << 16 | ((v * 7) & 0xFFu) << 24;
      const std::uint32_t b = (255 - v) | v << 8 | ((v + 3) & 0xFFu) << 16 | ((v * 13) & 0xFFu) << 24;
      SkyTimeOfDay k0 = keyframe(0.0f, 0.0f, 0.0f);
      SkyTimeOfDay k1 = keyframe(0.5f, 0.0f, 0.0f);
      k0.dir_color = a;
      k1.dir_color = b;
      k0.amb_color = b;
      k1.amb_color = a;
      const SkySnapshot s = at(sky_with({k0, k1}), 0.5f * u);
      ASSERT_EQ(s.dir_color, reference(a, b, u)) << v << " at " << u;
      ASSERT_EQ(s.amb_color, reference(b, a, u)) << v << " at " << u;
    }
  }
}

TEST(SkySnapshot, PrintsAsAStructure) {
  SkyObjectSnapshot o;
  o.gfx_object_id = 0x01001F67;
  o.heading = 1.5f;
  o.pitch = 1.5707964f;
  o.visible = true;
  EXPECT_EQ(to_string(o),
            "SkyObjectSnapshot { gfx_object_id: 16785255, heading: 1.5, pitch: 1.5707964, begin_angle_deg: 0.0, "
            "end_angle_deg: 0.0, begin_time: 0.0, end_time: 0.0, current_progress: 0.0, tex_offset_x: 0.0, "
            "tex_offset_y: 0.0, transparent: -1.0, luminosity: -1.0, max_bright: -1.0, visible: true, "
            "properties: 0, pes_object_id: 0 }");
  SkySnapshot s;
  s.objects.push_back(o);
  const std::string text = fmt::format("{}", s);
  EXPECT_TRUE(text.starts_with("SkySnapshot { dir_color: 0, dir_bright: 0.0, ")) << text;
  EXPECT_TRUE(text.ends_with("day_group_index: 0, objects: [" + to_string(o) + "] }")) << text;
}

}  // namespace
}  // namespace sorrelwick::world::sky
