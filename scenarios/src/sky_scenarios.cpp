// SPDX-License-Identifier: MIT
// Scenarios of the sky evaluator: keyframe lighting, object windows, replacements and their
// hold rule, texture scroll, the session start, and the day-group choice with its cache.
//
// Most use the example calendar (start_ticks 3600, start_year 10, day_length 7620, 360 days a
// year, epoch 941500800) and an example day group: k0 at 0.0 with black colours and dir_bright
// 0, k1 at 0.5 with white colours and dir_bright 1 (both amb_bright 1, fog 10 to 100); a sun
// with window 0.04 to 0.21 and angles 0 to 3.1415927, and an object with begin = end = 0.0 at
// angle 1.5.

#include <algorithm>
#include <bit>
#include <cmath>
#include <set>

#include "scenario_support.hpp"
#include "sorrelwick/dat/region.hpp"
#include "sorrelwick/dat/sample_region.hpp"
#include "sorrelwick/world/sky/sky_eval.hpp"

namespace sorrelwick::scenarios {

namespace {

using dat::DayGroup;
using dat::GameTime;
using dat::SkyDesc;
using dat::SkyObject;
using dat::SkyObjectReplace;
using dat::SkyTimeOfDay;
using support::expect_ok;
using world::sky::calc_present_day_group;
using world::sky::SkyEvalState;
using world::sky::SkyObjectSnapshot;
using world::sky::SkySnapshot;

// Checks the sky evaluator and the day-group choice against small hand-built skies and against the
// sample region. The builders below make a calendar, keyframes, objects and a group, and eval_at
// evaluates them at a fixed time of day, so those scenarios depend neither on the calendar nor on
// each other. Scenarios about the session start, the cache or the overrides keep one SkyEvalState
// of their own over several evaluations, because what it remembers is the point. A failed check
// throws and ends its scenario.
constexpr double kEpoch = 941500800.0;
// The two models differ, so a snapshot's id shows which object it came from when nothing replaces
// it.
constexpr std::uint32_t kSunModel = 0x01001F67;
constexpr std::uint32_t kFixedModel = 0x010015EE;

// At kEpoch this calendar stands 3600 ticks into day 0 of year 10, about 0.472 of the day. One
// tick is one second of the time passed to evaluate, so a day lasts 7620 seconds.
GameTime example_calendar() {
  GameTime t;
  t.start_ticks = 3600.0;
  t.start_year = 10;
  t.day_length = 7620.0f;
  t.days_per_year = 360;
  return t;
}

// One colour serves the directional, ambient and fog fields, so a blend between two keyframes must
// give the same result in all three.
SkyTimeOfDay example_keyframe(float begin, std::uint32_t color, float dir_bright) {
  SkyTimeOfDay k;
  k.begin = begin;
  k.dir_bright = dir_bright;
  k.dir_color = color;
  k.amb_color = color;
  k.world_fog_color = color;
  k.amb_bright = 1.0f;
  k.min_world_fog = 10.0f;
  k.max_world_fog = 100.0f;
  return k;
}

// The angles are degrees although the end looks like pi: over its window this sun's heading moves
// just over 3 degrees.
SkyObject sun() {
  SkyObject o;
  o.begin_time = 0.04f;
  o.end_time = 0.21f;
  o.begin_angle = 0.0f;
  o.end_angle = 3.1415927f;
  o.gfx_object_id = kSunModel;
  return o;
}

// The window times are left at their defaults, which are equal; this is what makes the window
// zero-length.
SkyObject fixed_object() {
  SkyObject o;
  o.begin_angle = 1.5f;
  o.end_angle = 1.5f;
  o.gfx_object_id = kFixedModel;
  return o;
}

// The order matters: scenarios look up the sun at index 0 and the fixed object at index 1, and
// replacements are aimed at index 0.
DayGroup example_group() {
  DayGroup g;
  g.day_name = "Example";
  g.sky_times = {example_keyframe(0.0f, 0x00000000, 0.0f), example_keyframe(0.5f, 0xFFFFFFFF, 1.0f)};
  g.sky_objects = {sun(), fixed_object()};
  return g;
}

// With a single group, the choice by date has only one possible outcome, so callers need not care
// about the day.
SkyDesc sky_of(DayGroup group) {
  SkyDesc sky;
  sky.day_groups.push_back(std::move(group));
  return sky;
}

// Evaluates `sky` at time of day `t` with a fresh state.
SkySnapshot eval_at(const SkyDesc& sky, float t, double now = kEpoch) {
  SkyEvalState state(kEpoch);
  state.time_of_day_override = t;
  auto s = state.evaluate(sky, example_calendar(), now);
  // The check throws on an empty result, so the dereference below is reached only with a snapshot.
  Check::that(s.has_value(), "a snapshot");
  return std::move(*s);
}

// Comparing colours and ids as eight hex digits makes a failure message show them in a readable
// form.
std::string hex(std::uint32_t v) { return fmt::format("{:08X}", v); }

// Distance in representable floats between a and b.
std::uint32_t ulps(float a, float b) {
  auto ordered = [](float f) {
    const auto bits = std::bit_cast<std::int32_t>(f);
    // Negative floats grow in magnitude as their bits grow, so they are mirrored below zero. The
    // bits of -0.0 are the int32 minimum and map to 0, the same as +0.0; the smallest negative
    // float maps to -1. 64 bits keep the later subtraction from overflowing.
    return bits < 0 ? std::int64_t{std::numeric_limits<std::int32_t>::min()} - bits : std::int64_t{bits};
  };
  return static_cast<std::uint32_t>(std::min<std::int64_t>(std::abs(ordered(a) - ordered(b)), 0xFFFFFFFF));
}

// Fails unless `actual` is within `tolerance` representable floats of `expected`, which the
// caller computes in double precision from the same single-precision inputs.
void near(float actual, double expected, std::string_view what, std::uint32_t tolerance = 4) {
  // The expectation is rounded to float first, so the tolerance covers only the evaluator's own
  // rounding.
  const auto e = static_cast<float>(expected);
  if (ulps(actual, e) > tolerance) {
    Check::fail(fmt::format("{}: expected {} (within {} ULP), got {}", what, e, tolerance, actual));
  }
}

// Widening is exact, so expectations start from the rounded value of 0.04f that the evaluator
// gets, not from the decimal 0.04.
double d(float f) { return static_cast<double>(f); }

// The time passed in differs from the epoch and an override is set beforehand, so any write to the
// state before the early return would show up in the checks.
void no_day_groups_yields_nothing_and_leaves_state() {
  SkyEvalState state(kEpoch);
  state.time_of_day_override = 0.3f;
  const auto result = state.evaluate(SkyDesc{}, example_calendar(), kEpoch + 50.0);
  Check::that(!result.has_value(), "no snapshot");
  Check::that(!state.session_start_unix.has_value(), "session start still empty");
  Check::that(!state.cached_day_group.has_value(), "nothing cached");
  Check::that(state.time_of_day_override == 0.3f && !state.game_day_override, "overrides as they were");
}

void keyframe_colors_at_0_0_25_and_0_5() {
  const SkyDesc sky = sky_of(example_group());
  const SkySnapshot start = eval_at(sky, 0.0f);
  Check::equal(hex(start.dir_color), hex(0x00000000), "dir_color at 0.0 is k0's");
  Check::equal(start.dir_bright, 0.0f, "dir_bright at 0.0");
  // 127.5 rounds up: half away from zero.
  const SkySnapshot quarter = eval_at(sky, 0.25f);
  // The time is halfway between the keyframes, 0.25 / 0.5 = 0.5, so all four channels, the top one
  // included, go from 0 to 255 and land on 128, which is 0x80.
  Check::equal(hex(quarter.dir_color), hex(0x80808080), "dir_color at 0.25");
  Check::equal(hex(quarter.amb_color), hex(0x80808080), "amb_color at 0.25");
  Check::equal(hex(quarter.fog_color), hex(0x80808080), "fog_color at 0.25");
  // Exact equality works here because 0.25, 0.5 and their quotient have exact float values.
  Check::equal(quarter.dir_bright, 0.5f, "dir_bright at 0.25");
  Check::equal(quarter.amb_bright, 1.0f, "amb_bright");
  Check::that(quarter.fog_min == 10.0f && quarter.fog_max == 100.0f, "fog 10 to 100");
  // The keyframe at 0.5 is the previous keyframe there, with u = 0.
  const SkySnapshot half = eval_at(sky, 0.5f);
  Check::equal(hex(half.dir_color), hex(0xFFFFFFFF), "dir_color at 0.5 is k1's");
  Check::equal(half.dir_bright, 1.0f, "dir_bright at 0.5");
  Check::equal(half.time_of_day, 0.5f, "time_of_day");
}

void sun_visible_only_inside_its_window() {
  const SkyDesc sky = sky_of(example_group());
  const SkyObjectSnapshot in = eval_at(sky, 0.10f).objects.at(0);
  Check::that(in.visible, "the sun is up at 0.10");
  // About 0.06 / 0.17 = 0.353 of the window has passed. That gives a heading near 1.109 degrees
  // and a pitch near sin(1.109) x 1.5708 = 1.406 radians.
  const double p = (d(0.10f) - d(0.04f)) / (d(0.21f) - d(0.04f));
  near(in.current_progress, p, "progress at 0.10");
  near(in.heading, d(3.1415927f) * p, "heading at 0.10 (degrees)");
  // The pi in the sine belongs to the pitch curve and only happens to equal this sun's end angle.
  // Pitch depends on progress alone, rising from 0 to a quarter turn at the middle and back.
  near(in.pitch, std::sin(p * d(3.1415927f)) * d(1.5707964f), "pitch at 0.10 (radians)");
  Check::equal(in.gfx_object_id, kSunModel, "model");
  Check::that(in.begin_time == 0.04f && in.end_time == 0.21f && in.end_angle_deg == 3.1415927f, "window copied");

  const SkyObjectSnapshot out = eval_at(sky, 0.30f).objects.at(0);
  Check::that(!out.visible, "the sun is down at 0.30");
  // A hidden object still has its entry in the snapshot, with its motion values set to zero, so
  // indexes do not shift.
  Check::that(out.heading == 0.0f && out.pitch == 0.0f && out.current_progress == 0.0f, "at rest when down");
  // The window includes its begin and excludes its end.
  Check::that(eval_at(sky, 0.04f).objects.at(0).visible, "up at exactly 0.04");
  Check::that(!eval_at(sky, 0.21f).objects.at(0).visible, "down at exactly 0.21");
}

// With an included begin and an excluded end, equal times would leave an empty window, so this
// case has to be treated apart. Progress stays 0, as there is no length to divide by.
void zero_length_window_is_always_visible() {
  const SkyDesc sky = sky_of(example_group());
  for (float t : {0.0f, 0.1f, 0.5f, 0.9f, 0.99f}) {
    const SkyObjectSnapshot o = eval_at(sky, t).objects.at(1);
    Check::that(o.visible, fmt::format("visible at {}", t));
    Check::that(o.heading == 1.5f && o.pitch == 0.0f && o.current_progress == 0.0f,
                fmt::format("fixed at its begin angle at {}", t));
  }
}

void window_across_midnight() {
  SkyObject moon;
  moon.begin_time = 0.9f;
  moon.end_time = 0.1f;
  moon.begin_angle = 270.0f;
  moon.end_angle = 90.0f;  // -180: not wrapped, taken as it is
  DayGroup g = example_group();
  g.sky_objects = {moon};
  const SkyDesc sky = sky_of(g);
  // Progress runs 0.25, 0.5, 0.75 through the window at 0.95, 0.0 and 0.05.
  for (float t : {0.9f, 0.95f, 0.0f, 0.05f}) {
    const SkyObjectSnapshot o = eval_at(sky, t).objects.at(0);
    Check::that(o.visible, fmt::format("up at {}", t));
    // Times after midnight are moved up by a day, and so is the end: the window runs from 0.9 to
    // 1.1. At 0.05 this gives (1.05 - 0.9) / 0.2 = 0.75, and a heading of 270 - 135 = 135.
    const double p = (d(t) + (t < 0.9f ? 1.0 : 0.0) - d(0.9f)) / (d(0.1f) + 1.0 - d(0.9f));
    // The subtraction of nearby times magnifies float rounding over so short a window, hence the
    // wider tolerance.
    near(o.current_progress, p, fmt::format("progress at {}", t), 8);
    near(o.heading, 270.0 - 180.0 * p, fmt::format("heading at {}", t));
  }
  // Midnight is the middle of the window, where the sine is 1 and the pitch is the float nearest
  // to a quarter turn.
  Check::that(eval_at(sky, 0.0f).objects.at(0).pitch == 1.5707964f, "at the zenith at midnight");
  // 0.1 is the excluded end and 0.89 lies just before the begin, so both edges are covered from
  // outside.
  for (float t : {0.1f, 0.5f, 0.89f}) Check::that(!eval_at(sky, t).objects.at(0).visible, fmt::format("down at {}", t));
}

// -1 stands for "no override". Zero could not, because it is a real value: a replacement may set
// transparent to 0.
void object_without_replacement_reports_no_override() {
  const SkyDesc sky = sky_of(example_group());
  for (float t : {0.0f, 0.1f, 0.3f, 0.75f}) {
    // The loop's range is a member of the returned temporary, and binding to it keeps the whole
    // snapshot alive for the loop. A function call returning a reference in its place would not
    // extend that life before C++23.
    for (const SkyObjectSnapshot& o : eval_at(sky, t).objects) {
      Check::that(o.transparent == -1.0f && o.luminosity == -1.0f && o.max_bright == -1.0f,
                  fmt::format("no overrides at {}", t));
    }
    const auto objects = eval_at(sky, t).objects;
    Check::that(objects.at(0).gfx_object_id == kSunModel && objects.at(1).gfx_object_id == kFixedModel,
                "own models");
  }
}

// The leading 0 aims the replacement at the object at index 0. The struct is filled by position,
// so the arguments have to follow its field order.
SkyObjectReplace replace(std::uint32_t model, float transparent, float luminosity, float max_bright) {
  return SkyObjectReplace{0, model, 0.0f, transparent, luminosity, max_bright};
}

void replacements_blend_and_switch_model_at_midpoint() {
  DayGroup g = example_group();
  g.sky_times[0].replaces = {replace(0xABCDEF, 0.0f, -1.0f, 0.5f)};
  g.sky_times[1].replaces = {replace(0x123456, 1.0f, -1.0f, 1.0f)};
  const SkyDesc sky = sky_of(g);
  Check::equal(eval_at(sky, 0.0f).objects[0].transparent, 0.0f, "transparent at 0.0");
  Check::equal(eval_at(sky, 0.5f).objects[0].transparent, 1.0f, "transparent at 0.5");
  const SkyObjectSnapshot quarter = eval_at(sky, 0.25f).objects[0];
  // At 0.25 the blend factor is 0.5: transparent goes from 0 to 1 and gives 0.5, max_bright goes
  // from 0.5 to 1 and gives 0.75.
  Check::equal(quarter.transparent, 0.5f, "transparent at 0.25");
  Check::equal(quarter.max_bright, 0.75f, "max_bright at 0.25");
  Check::equal(quarter.luminosity, -1.0f, "no luminosity override on either side");
  // The model is never blended: k0's below u = 0.5, k1's from u = 0.5 on.
  Check::equal(hex(eval_at(sky, 0.2499f).objects[0].gfx_object_id), hex(0xABCDEF), "model below the midpoint");
  Check::equal(hex(quarter.gfx_object_id), hex(0x123456), "model at the midpoint");
  Check::equal(hex(eval_at(sky, 0.4f).objects[0].gfx_object_id), hex(0x123456), "model after the midpoint");
  Check::equal(hex(eval_at(sky, 0.25f).objects[1].gfx_object_id), hex(kFixedModel), "object 1 is not replaced");
}

void one_sided_replacement_holds_without_fade() {
  DayGroup g = example_group();
  g.sky_times[0].replaces = {replace(0xABCDEF, 0.0f, -1.0f, 0.5f)};
  g.sky_times[1].replaces = {replace(0x123456, 1.0f, -1.0f, 1.0f)};
  g.sky_times.push_back(example_keyframe(0.9f, 0xFFFFFFFF, 1.0f));  // no replacement
  const SkyDesc sky = sky_of(g);
  // From 0.5 on, the second keyframe is the previous one and the next, at 0.9, has no replacement.
  // The times run from a blend factor of 0 through the midpoint at 0.7 to about 0.975, and the
  // values must not move at any of them.
  for (float t : {0.5f, 0.6f, 0.7f, 0.75f, 0.89f}) {
    const SkyObjectSnapshot o = eval_at(sky, t).objects[0];
    Check::equal(o.transparent, 1.0f, fmt::format("transparent held at {}", t));
    Check::equal(o.max_bright, 1.0f, fmt::format("max_bright held at {}", t));
  }
}

// At 0.05 the blend factor is 0.1. Blending towards the missing side's -1 would turn transparent
// into 0.5 - 0.15 = 0.35, so getting exactly 0.5 shows that nothing is mixed in. The time also
// lies inside the sun's window, which the last check needs.
void replacement_at_previous_keyframe_only_applies_as_is() {
  DayGroup g = example_group();
  g.sky_times[0].replaces = {replace(0x0100BEEF, 0.5f, 2.0f, 0.75f)};
  const SkyObjectSnapshot o = eval_at(sky_of(g), 0.05f).objects[0];
  Check::equal(hex(o.gfx_object_id), hex(0x0100BEEF), "model");
  Check::equal(o.transparent, 0.5f, "transparent");
  Check::equal(o.luminosity, 2.0f, "luminosity");
  Check::equal(o.max_bright, 0.75f, "max_bright");
  Check::that(o.visible, "visible");
}

void texture_scroll_wraps_negative_velocity() {
  DayGroup g = example_group();
  g.sky_objects[1].tex_velocity_x = -0.013f;
  const SkyDesc sky = sky_of(g);
  SkyEvalState state(kEpoch);
  // A session start of 0 makes the elapsed seconds equal to the time passed in, so the offset is
  // simply velocity times now.
  state.session_start_unix = 0.0;
  state.time_of_day_override = 0.5f;
  // value() throws on an empty result, which the runner records as a failure of this scenario.
  const SkySnapshot at_start = state.evaluate(sky, example_calendar(), 0.0).value();
  Check::equal(at_start.objects[1].tex_offset_x, 0.0f, "offset at now = 0");
  const SkySnapshot later = state.evaluate(sky, example_calendar(), 10.0).value();
  near(later.objects[1].tex_offset_x, 0.87, "offset at now = 10 (-0.13 wrapped into [0, 1))");
  Check::equal(later.objects[1].tex_offset_y, 0.0f, "no scroll on y");
  Check::equal(later.objects[0].tex_offset_x, 0.0f, "the sun does not scroll");
}

void session_start_latches_on_first_evaluation() {
  const SkyDesc sky = sky_of(example_group());
  // One state is used for both evaluations; a new one each time, as in eval_at, would take the
  // later time as its start.
  SkyEvalState state(kEpoch);
  Check::that(!state.session_start_unix, "empty before any evaluation");
  (void)state.evaluate(sky, example_calendar(), kEpoch + 100.0);
  // An empty optional becomes -1, which matches no expected time, so the comparison fails without
  // reading a missing value.
  Check::equal(state.session_start_unix.value_or(-1.0), kEpoch + 100.0, "set to the first now");
  (void)state.evaluate(sky, example_calendar(), kEpoch + 5000.0);
  Check::equal(state.session_start_unix.value_or(-1.0), kEpoch + 100.0, "unchanged by a later evaluation");
}

void time_of_day_override_replaces_calendar_time() {
  const SkyDesc sky = sky_of(example_group());
  SkyEvalState state(kEpoch);
  // At the epoch the calendar is 3600 / 7620 of the way through day 0.
  Check::equal(state.evaluate(sky, example_calendar(), kEpoch)->time_of_day, static_cast<float>(3600.0 / 7620.0),
               "calendar time");
  state.time_of_day_override = 0.25f;
  // The last of these times falls 16 days later in the calendar: (123456 + 3600) / 7620 is about
  // 16.67. The override has to win over a changed date as well as a changed hour.
  for (double now : {kEpoch, kEpoch + 1000.0, kEpoch + 123456.0}) {
    const SkySnapshot s = state.evaluate(sky, example_calendar(), now).value();
    Check::equal(s.time_of_day, 0.25f, "overridden time");
    Check::equal(hex(s.dir_color), hex(0x80808080), "lighting follows the override");
  }
}

void game_day_override_clears_cache() {
  SkyDesc sky;
  // Twenty groups let the chosen index depend on the date; with one group a stale cache could not
  // be told from a new choice.
  sky.day_groups.assign(20, example_group());
  SkyEvalState state(kEpoch);
  (void)state.evaluate(sky, example_calendar(), kEpoch);
  // The cache holds the day, the year and the index chosen for them. An empty optional compares
  // unequal, so this also shows that something was cached.
  Check::that(state.cached_day_group == world::sky::CachedDayGroup{0, 10, calc_present_day_group(0, 10, 20)},
              "the calendar date (day 0 of year 10) is cached");
  // The date is set through a method because the cached choice has to go with it, whereas the
  // time-of-day override is assigned directly and leaves the cache alone.
  state.set_game_day_override(42, 99);
  Check::that(!state.cached_day_group, "the override empties the cache");
  const SkySnapshot s = state.evaluate(sky, example_calendar(), kEpoch).value();
  const std::uint32_t expected = calc_present_day_group(42, 99, 20);
  Check::that(state.cached_day_group == world::sky::CachedDayGroup{42, 99, expected}, "day 42 of year 99 cached");
  Check::equal(s.day_group_index, expected, "index used");
}

// Covers 5 x 360 = 1800 dates. The choice must be a pure function of date and count, because other
// scenarios call it again to work out the index they expect.
void twenty_day_groups_are_all_reached() {
  std::set<std::uint32_t> reached;
  for (std::int32_t year = 10; year <= 14; ++year) {
    for (std::uint32_t day = 1; day <= 360; ++day) {
      const std::uint32_t index = calc_present_day_group(day, year, 20);
      Check::that(index < 20, "in range");
      Check::equal(calc_present_day_group(day, year, 20), index, "the same date gives the same index");
      reached.insert(index);
    }
  }
  Check::equal(reached.size(), std::size_t{20}, "every index 0..19 is reached in years 10 to 14");
  std::set<std::uint32_t> year_ten;
  for (std::uint32_t day = 1; day <= 360; ++day) year_ten.insert(calc_present_day_group(day, 10, 20));
  Check::that(year_ten.size() >= 5, fmt::format("{} distinct indices in year 10 (at least 5)", year_ten.size()));
  // With a count of 0 the result is still 0, which is no valid index into an empty list, so a
  // caller has to rule out an empty list first.
  Check::equal(calc_present_day_group(5, 5, 0), 0u, "no groups gives 0");
}

void day_boundary_recomputes_group() {
  // Days 11 to 15 of year 5 through the calendar: five years before its start year, so the day
  // numbers are negative.
  SkyDesc sky;
  sky.day_groups.assign(20, example_group());
  // The same state goes through all five days, so each evaluation finds the previous day's choice
  // in the cache and has to replace it.
  SkyEvalState state(kEpoch);
  std::set<std::uint32_t> indices;
  for (std::uint32_t day = 11; day <= 15; ++day) {
    // Day 11 gives -1800 + 11 = -1789. Division by 360 must round down to -5 to reach year 5 with
    // 11 days left over; rounding towards zero would give -4 and year 6.
    const std::int64_t day_number = (5 - 10) * 360 + std::int64_t{day};
    // Subtracting 3600 cancels the calendar's starting ticks, and adding 3000 lands about 0.39
    // into the day, well away from both midnights. For day 11 the time is 13632780 seconds before
    // the epoch.
    const double now = kEpoch - 3600.0 + static_cast<double>(day_number) * 7620.0 + 3000.0;
    const SkySnapshot s = state.evaluate(sky, example_calendar(), now).value();
    const std::uint32_t expected = calc_present_day_group(day, 5, 20);
    Check::that(state.cached_day_group == world::sky::CachedDayGroup{day, 5, expected},
                fmt::format("day {} of year 5 chosen and cached", day));
    Check::equal(s.day_group_index, expected, fmt::format("index on day {}", day));
    indices.insert(expected);
  }
  // Were all five indexes equal, the index checks above would pass even if the first day's choice
  // were kept.
  Check::that(indices.size() > 1, "the index changes across these days");
}

// The sample region read back from its bytes, and a state fixed on a date whose group is Sunny.
struct SampleSky {
  // Declared before the state and filled before the constructor body runs, which reads the groups
  // from it.
  dat::Region region = expect_ok(dat::Region::from_bytes(dat::sample_region_bytes()), "read sample");
  SkyEvalState state{kEpoch};

  SampleSky() {
    const auto& groups = region.sky_desc->day_groups;
    // When no group has the name, the search returns the end and the index equals the number of
    // groups, which the next check rejects. The day search below needs that, as it could never
    // meet an index outside the list.
    const auto sunny = static_cast<std::uint32_t>(
        std::find_if(groups.begin(), groups.end(), [](const DayGroup& g) { return g.day_name == "Sunny"; }) -
        groups.begin());
    Check::that(sunny < groups.size(), "a Sunny group");
    const auto n = static_cast<std::uint32_t>(groups.size());
    // Finds the first day number of year 10 whose choice is the Sunny group, so the date need not
    // be written down here and follows the sample's list of groups.
    std::uint32_t day = 0;
    while (calc_present_day_group(day, 10, n) != sunny) ++day;
    state.set_game_day_override(day, 10);
  }
  // Only the time of day changes between calls; the date stays fixed, so every snapshot comes from
  // the same group.
  SkySnapshot at(float t) {
    state.time_of_day_override = t;
    return state.evaluate(*region.sky_desc, region.game_time, kEpoch).value();
  }
};

void sample_region_dawn_and_dusk_differ() {
  // Both snapshots share one date and one moment of real time, so any difference between them
  // comes from the time of day alone.
  SampleSky sky;
  const SkySnapshot dawn = sky.at(0.25f);
  const SkySnapshot dusk = sky.at(0.75f);
  Check::that(dawn.dir_color != dusk.dir_color, "directional colour differs");
  Check::that(dawn.dir_heading != dusk.dir_heading, "the light comes from elsewhere");
  Check::that(dawn.amb_color != dusk.amb_color && dawn.fog_color != dusk.fog_color, "ambient and fog differ");
  // The sun rises in the east and sets in the west: up at both, at different headings.
  Check::that(dawn.objects[0].visible && dusk.objects[0].visible, "the sun is up at both");
  // Headings are degrees with north at 0, so below 180 is the eastern half and above 180 the
  // western.
  Check::that(dawn.objects[0].heading < 180.0f && dusk.objects[0].heading > 180.0f, "east at dawn, west at dusk");
  // Dusk swaps the sun for its reddened model.
  Check::equal(hex(dusk.objects[0].gfx_object_id), hex(0x01001F69), "setting sun model");
}

void sample_sunny_group_reports_seven_objects() {
  SampleSky sky;
  const SkySnapshot noon = sky.at(0.5f);
  // Counts hidden objects as well: at night the sun is still at index 0, only not visible. The
  // fixed indexes below rely on that.
  Check::equal(noon.objects.size(), std::size_t{7}, "seven objects");
  Check::that(std::any_of(noon.objects.begin(), noon.objects.end(),
                          [](const SkyObjectSnapshot& o) { return o.gfx_object_id == 0x02000714; }),
              "the setup model 0x02000714 among them");
  // At night the dome is replaced by its night model.
  const SkySnapshot night = sky.at(0.95f);
  Check::equal(hex(night.objects[2].gfx_object_id), hex(dat::sample_region_ids::NIGHT_SKY_DOME), "night dome");
  Check::that(night.objects[1].visible && night.objects[4].visible && !night.objects[0].visible,
              "moon and stars up, sun down");
}

}  // namespace

// The part of each name before the slash becomes the subsystem in the reports, so all of these
// share "sky". The order of the calls does not matter, because all_scenarios sorts by name.
void register_sky_scenarios(std::vector<Scenario>& out) {
  out.push_back({"sky/no_day_groups_yields_nothing_and_leaves_state", no_day_groups_yields_nothing_and_leaves_state});
  out.push_back({"sky/keyframe_colors_at_0_0_25_and_0_5", keyframe_colors_at_0_0_25_and_0_5});
  out.push_back({"sky/sun_visible_only_inside_its_window", sun_visible_only_inside_its_window});
  out.push_back({"sky/zero_length_window_is_always_visible", zero_length_window_is_always_visible});
  out.push_back({"sky/window_across_midnight", window_across_midnight});
  out.push_back({"sky/object_without_replacement_reports_no_override", object_without_replacement_reports_no_override});
  out.push_back({"sky/replacements_blend_and_switch_model_at_midpoint", replacements_blend_and_switch_model_at_midpoint});
  out.push_back({"sky/one_sided_replacement_holds_without_fade", one_sided_replacement_holds_without_fade});
  out.push_back({"sky/replacement_at_previous_keyframe_only_applies_as_is",
                 replacement_at_previous_keyframe_only_applies_as_is});
  out.push_back({"sky/texture_scroll_wraps_negative_velocity", texture_scroll_wraps_negative_velocity});
  out.push_back({"sky/session_start_latches_on_first_evaluation", session_start_latches_on_first_evaluation});
  out.push_back({"sky/time_of_day_override_replaces_calendar_time", time_of_day_override_replaces_calendar_time});
  out.push_back({"sky/game_day_override_clears_cache", game_day_override_clears_cache});
  out.push_back({"sky/twenty_day_groups_are_all_reached", twenty_day_groups_are_all_reached});
  out.push_back({"sky/day_boundary_recomputes_group", day_boundary_recomputes_group});
  out.push_back({"sky/sample_region_dawn_and_dusk_differ", sample_region_dawn_and_dusk_differ});
  out.push_back({"sky/sample_sunny_group_reports_seven_objects", sample_sunny_group_reports_seven_objects});
}

}  // namespace sorrelwick::scenarios
