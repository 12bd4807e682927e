// SPDX-License-Identifier: MIT
#include "sorrelwick/world/sky/sky_eval.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

namespace sorrelwick::world::sky {

namespace {

using dat::DayGroup;
using dat::SkyObject;
using dat::SkyObjectReplace;
using dat::SkyTimeOfDay;

// Pi and pi/2 as the nearest single-precision values.
constexpr float kPi = 3.1415927f;
constexpr float kHalfPi = 1.5707964f;

// The day-group hash: a linear congruential step over the date, scaled into [0, n).
constexpr std::uint32_t kDayHashDaysPerYear = 360;  // fixed, whatever the calendar says
constexpr std::uint32_t kDayHashMultiplier = 0x6A42FDB2;  // 1782775218
constexpr std::uint32_t kDayHashIncrement = 0x8ABE1652;   // 2327713362
// Printed as 2.3283064e-10 and used as that double, which is not exactly 2^-32: the
// choice near group boundaries depends on it.
constexpr double kDayHashScale = 2.3283064e-10;

// float -> signed 64-bit as a saturating conversion: NaN gives 0, out-of-range values the limits.
std::int64_t saturating_i64(double v) noexcept {
  if (std::isnan(v)) return 0;
  // 2^63 is exact as a double; anything at or beyond it does not fit.
  if (v >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
  if (v <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(v);
}

// A colour channel already rounded and clamped to [0, 255]; NaN gives 0.
std::uint32_t channel_to_u32(float v) noexcept {
  if (!(v > 0.0f)) return 0;
  return static_cast<std::uint32_t>(v);
}

// An angle difference taken the short way round.
float wrap_degrees(float d) noexcept {
  if (d > 180.0f) return d - 360.0f;
  if (d < -180.0f) return d + 360.0f;
  return d;
}

float lerp(float a, float b, float u) noexcept { return (b - a) * u + a; }

// channel_to_u32(std::clamp(std::round(v), 0.0f, 255.0f)) without the library call for a value
// well inside the float's integer range, as every channel blend is: the integer part and the
// remainder are exact, a remainder of a half or more rounds up, and a negative value (which
// std::round leaves at zero or below) clamps to 0 whichever way it rounds. Anything else (NaN, or
// a magnitude of 2^23 or more) takes the library call.
std::uint32_t round_channel(float v) noexcept {
  if (std::fabs(v) < 8388608.0f) {
    auto whole = static_cast<std::int32_t>(v);
    if (v - static_cast<float>(whole) >= 0.5f) ++whole;
    return static_cast<std::uint32_t>(std::clamp(whole, 0, 255));
  }
  return channel_to_u32(std::clamp(std::round(v), 0.0f, 255.0f));
}

// Per 8-bit channel, rounded half away from zero, repacked in the same bit positions.
std::uint32_t blend_color(std::uint32_t a, std::uint32_t b, float u) noexcept {
  std::uint32_t out = 0;
  for (unsigned shift = 0; shift < 32; shift += 8) {
    const auto ca = static_cast<float>((a >> shift) & 0xFFu);
    const auto cb = static_cast<float>((b >> shift) & 0xFFu);
    out |= round_channel((cb - ca) * u + ca) << shift;
  }
  return out;
}

// The two keyframes around the time of day and the blend between them.
struct KeyframeBlend {
  const SkyTimeOfDay* k0 = nullptr;  // both null when the day group has no keyframes
  const SkyTimeOfDay* k1 = nullptr;
  float u = 0.0f;
};

// Keyframes are taken to be in ascending `begin` order; the day wraps from the last to the first.
KeyframeBlend find_keyframes(const std::vector<SkyTimeOfDay>& times, float t) noexcept {
  KeyframeBlend out;
  if (times.empty()) return out;
  if (times.size() == 1) {
    out.k0 = out.k1 = &times.front();
    return out;
  }
  std::size_t j = 0;
  while (j < times.size() && !(times[j].begin > t)) ++j;

  const SkyTimeOfDay& first = times.front();
  const SkyTimeOfDay& last = times.back();
  float span = 0.0f;
  float u = 0.0f;
  if (j > 0 && j < times.size()) {
    out.k0 = &times[j - 1];
    out.k1 = &times[j];
    span = out.k1->begin - out.k0->begin;
    if (span > 0.0f) u = (t - out.k0->begin) / span;
  } else {
    // Before the first keyframe or after the last: blend across midnight, last to first.
    out.k0 = &last;
    out.k1 = &first;
    span = (first.begin + 1.0f) - last.begin;
    const float tt = (j == 0 && t < last.begin) ? t + 1.0f : t;
    if (span > 0.0f) u = (tt - last.begin) / span;
  }
  // A zero or negative span (keyframes sharing a begin, or out of order) holds k0.
  out.u = span <= 0.0f ? 0.0f : std::clamp(u, 0.0f, 1.0f);
  return out;
}

const SkyObjectReplace* find_replace(const SkyTimeOfDay* keyframe, std::size_t object_index) noexcept {
  if (keyframe == nullptr) return nullptr;
  for (const auto& r : keyframe->replaces) {
    if (r.object_index == object_index) return &r;
  }
  return nullptr;
}

bool is_no_override(float v) noexcept { return std::fabs(v + 1.0f) < 1e-6f; }

// An override present at only one of the two keyframes holds its value across the whole span
// rather than fading toward the no-override marker; present at both, it is blended.
float blend_override(const SkyObjectReplace* r0, const SkyObjectReplace* r1, float SkyObjectReplace::*field,
                     float u) noexcept {
  const float a = r0 != nullptr ? r0->*field : kNoOverride;
  const float b = r1 != nullptr ? r1->*field : kNoOverride;
  if (is_no_override(a)) return is_no_override(b) ? kNoOverride : b;
  if (is_no_override(b)) return a;
  return a + (b - a) * u;
}

std::uint32_t replaced_model(const SkyObjectReplace* r, const SkyObject& object) noexcept {
  return r != nullptr && r->gfx_obj_id != 0 ? r->gfx_obj_id : object.gfx_object_id;
}

// std::fmod(x, 1.0) without the library call while x has a fractional part (|x| < 2^52): x less
// its integer part is exact, as fmod's result is, and takes x's sign (zero included) as fmod's
// does. Larger magnitudes, infinities and NaN take the library call.
double fmod_one(double x) noexcept {
  if (std::fabs(x) < 4503599627370496.0) {
    const double whole = static_cast<double>(static_cast<std::int64_t>(x));
    return std::copysign(x - whole, x);
  }
  return std::fmod(x, 1.0);
}

// Texture offset after `elapsed` seconds, wrapped into [0, 1).
float scroll_offset(float velocity, double elapsed) noexcept {
  double o = fmod_one(static_cast<double>(velocity) * elapsed);
  if (o < 0.0) o += 1.0;
  const auto f = static_cast<float>(o);
  // A remainder just below 0 or just below 1 can round to exactly 1.0, which is the same texture
  // position as 0.0: keep the result inside [0, 1).
  return f >= 1.0f ? 0.0f : f;
}

SkyObjectSnapshot object_snapshot(const SkyObject& object, std::size_t index, const KeyframeBlend& kf, float t,
                                  double elapsed) noexcept {
  SkyObjectSnapshot s;
  const SkyObjectReplace* r0 = find_replace(kf.k0, index);
  const SkyObjectReplace* r1 = find_replace(kf.k1, index);

  const float b = object.begin_time;
  const float e = object.end_time;
  s.heading = object.begin_angle;
  if (b == e) {
    // A window of no length means always in the sky, fixed at its begin angle.
    s.visible = true;
  } else {
    bool in_window = false;
    float p = 0.0f;
    if (b < e) {
      in_window = b <= t && t < e;
      if (in_window) p = (t - b) / (e - b);
    } else {
      // The window crosses midnight.
      in_window = t >= b || t < e;
      if (in_window) p = std::clamp(((t < b ? t + 1.0f : t) - b) / (e + 1.0f - b), 0.0f, 1.0f);
    }
    if (in_window) {
      s.visible = true;
      s.heading = object.begin_angle + wrap_degrees(object.end_angle - object.begin_angle) * p;
      s.pitch = std::sin(p * kPi) * kHalfPi;  // rises to the zenith at mid-window
      s.current_progress = p;
    }
  }

  s.tex_offset_x = scroll_offset(object.tex_velocity_x, elapsed);
  s.tex_offset_y = scroll_offset(object.tex_velocity_y, elapsed);

  // The model switches at the midpoint between keyframes; models cannot be blended.
  s.gfx_object_id = kf.u < 0.5f ? replaced_model(r0, object) : replaced_model(r1, object);
  if (r0 != nullptr || r1 != nullptr) {  // with neither, every override stays kNoOverride
    s.transparent = blend_override(r0, r1, &SkyObjectReplace::transparent, kf.u);
    s.luminosity = blend_override(r0, r1, &SkyObjectReplace::luminosity, kf.u);
    s.max_bright = blend_override(r0, r1, &SkyObjectReplace::max_bright, kf.u);
  }

  s.begin_angle_deg = object.begin_angle;
  s.end_angle_deg = object.end_angle;
  s.begin_time = object.begin_time;
  s.end_time = object.end_time;
  s.properties = object.properties;
  s.pes_object_id = object.pes_object_id;
  return s;
}

}  // namespace

std::uint32_t calc_present_day_group(std::uint32_t day_of_year, std::int32_t year, std::uint32_t group_count) noexcept {
  if (group_count == 0) return 0;
  const std::uint32_t h =
      (static_cast<std::uint32_t>(year) * kDayHashDaysPerYear + day_of_year) * kDayHashMultiplier + kDayHashIncrement;
  const double f = static_cast<double>(h) * kDayHashScale;
  const double x = std::clamp(std::floor(static_cast<double>(group_count) * f), 0.0, 4294967295.0);
  return std::min(static_cast<std::uint32_t>(x), group_count - 1);
}

GameDay game_day_at(const dat::GameTime& time, double game_epoch_unix, double now) noexcept {
  const double ticks = now - game_epoch_unix + time.start_ticks;
  const std::int64_t day =
      time.day_length <= 0.0f ? 0 : saturating_i64(std::floor(ticks / static_cast<double>(time.day_length)));
  const std::int64_t dpy = time.days_per_year == 0 ? 1 : std::int64_t{time.days_per_year};
  // Floor division with a non-negative remainder, so day -1 is the last day of the year before.
  std::int64_t years = day / dpy;
  std::int64_t rem = day % dpy;
  if (rem < 0) {
    rem += dpy;
    years -= 1;
  }
  GameDay out;
  out.day_of_year = static_cast<std::uint32_t>(rem);
  out.year = static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(years)) +
                                       static_cast<std::uint32_t>(time.start_year));
  return out;
}

void SkyEvalState::set_game_day_override(std::uint32_t day_of_year, std::int32_t year) noexcept {
  game_day_override = GameDay{day_of_year, year};
  cached_day_group.reset();
}

std::optional<SkySnapshot> SkyEvalState::evaluate(const dat::SkyDesc& sky, const dat::GameTime& time, double now) {
  if (sky.day_groups.empty()) return std::nullopt;
  if (!session_start_unix) session_start_unix = now;

  // The day group: chosen once per date, from the override date when there is one.
  const GameDay date = game_day_override ? *game_day_override : game_day_at(time, game_epoch_unix, now);
  const auto n = static_cast<std::uint32_t>(
      std::min<std::size_t>(sky.day_groups.size(), std::numeric_limits<std::uint32_t>::max()));
  std::uint32_t index = 0;
  if (cached_day_group && cached_day_group->day_of_year == date.day_of_year && cached_day_group->year == date.year) {
    index = std::min(cached_day_group->index, n - 1);
  } else {
    index = calc_present_day_group(date.day_of_year, date.year, n);
    cached_day_group = CachedDayGroup{date.day_of_year, date.year, index};
  }
  const DayGroup& group = sky.day_groups[index];

  float t = 0.0f;
  if (time_of_day_override) {
    t = *time_of_day_override;
  } else if (time.day_length > 0.0f) {
    const double ticks = now - game_epoch_unix + time.start_ticks;
    const auto day_length = static_cast<double>(time.day_length);
    double r = std::fmod(ticks, day_length);
    if (r < 0.0) r += std::fabs(day_length);
    t = static_cast<float>(r / day_length);
  }

  const KeyframeBlend kf = find_keyframes(group.sky_times, t);
  SkySnapshot out;
  if (kf.k0 != nullptr) {
    const SkyTimeOfDay& k0 = *kf.k0;
    const SkyTimeOfDay& k1 = *kf.k1;
    const float u = kf.u;
    out.dir_bright = lerp(k0.dir_bright, k1.dir_bright, u);
    out.dir_heading = k0.dir_heading + wrap_degrees(k1.dir_heading - k0.dir_heading) * u;
    out.dir_pitch = lerp(k0.dir_pitch, k1.dir_pitch, u);
    out.dir_color = blend_color(k0.dir_color, k1.dir_color, u);
    out.amb_bright = lerp(k0.amb_bright, k1.amb_bright, u);
    out.amb_color = blend_color(k0.amb_color, k1.amb_color, u);
    out.fog_color = blend_color(k0.world_fog_color, k1.world_fog_color, u);
    out.fog_min = lerp(k0.min_world_fog, k1.min_world_fog, u);
    out.fog_max = lerp(k0.max_world_fog, k1.max_world_fog, u);
    out.world_fog = u < 0.5f ? k0.world_fog : k1.world_fog;
  }
  out.time_of_day = t;
  out.day_group_index = index;

  const double elapsed = std::fmax(now - *session_start_unix, 0.0);  // fmax: a NaN now scrolls nothing
  out.objects.reserve(group.sky_objects.size());
  for (std::size_t i = 0; i < group.sky_objects.size(); ++i) {
    out.objects.push_back(object_snapshot(group.sky_objects[i], i, kf, t, elapsed));
  }
  return out;
}

}  // namespace sorrelwick::world::sky
