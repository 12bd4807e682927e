// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// Evaluating a region's sky for an instant.
///
/// The evaluator chooses one day group (weather variant) per game day with a fixed hash, keeps
/// that choice until the game date changes, blends the two lighting keyframes around the time of
/// day and applies the keyframes' per-object overrides. It is pure computation over the immutable
/// sky description and calendar plus the caller's small `SkyEvalState`; it never fails.
///
/// Determinism: every result is computed in the stated float widths and operation order, so the
/// same inputs give the same bits on every conforming IEEE-754 platform built without fused
/// multiply-add contraction, with one exception: the sky objects' pitch goes through the C
/// library's single-precision sine, which may differ in the last place between C libraries.
///
/// Threads: an evaluation mutates only its state. Separate states may be evaluated on separate
/// threads over one shared `SkyDesc` and `GameTime`.

#include <cstdint>
#include <optional>

#include "sorrelwick/dat/game_time.hpp"
#include "sorrelwick/dat/sky_desc.hpp"
#include "sorrelwick/world/sky/sky_snapshot.hpp"

namespace sorrelwick::world::sky {

/// Wall-clock seconds (Unix time) at which the game's tick count equals the calendar's
/// `start_ticks`: the anchor used with the game's own data.
inline constexpr double kGameEpochUnix = 941500800.0;

/// A game date: day of the year (0-based) and year number.
struct GameDay {
  std::uint32_t day_of_year = 0;
  std::int32_t year = 0;

  friend bool operator==(const GameDay&, const GameDay&) = default;
};

/// The day group chosen for a date.
struct CachedDayGroup {
  std::uint32_t day_of_year = 0;
  std::int32_t year = 0;
  std::uint32_t index = 0;

  friend bool operator==(const CachedDayGroup&, const CachedDayGroup&) = default;
};

/// The evaluator's state, one per sky being evaluated, owned by the caller.
struct SkyEvalState {
  /// Latched to `now` by the first evaluation of a sky that has day groups; the origin of the
  /// texture scroll. The evaluator never changes it afterwards.
  std::optional<double> session_start_unix;
  /// When set, used as the time of day instead of the calendar's.
  std::optional<float> time_of_day_override;
  /// The date the day group was last chosen for, and the choice.
  std::optional<CachedDayGroup> cached_day_group;
  /// See `kGameEpochUnix`.
  double game_epoch_unix = kGameEpochUnix;
  /// When set, replaces the calendar's date for the choice of day group (not the time of day).
  std::optional<GameDay> game_day_override;

  /// A state for the calendar anchored at `game_epoch_unix`, every optional field empty.
  explicit SkyEvalState(double epoch_unix) noexcept : game_epoch_unix(epoch_unix) {}

  /// Fixes the date used to choose the day group, and forgets the cached choice so that the next
  /// evaluation chooses again.
  void set_game_day_override(std::uint32_t day_of_year, std::int32_t year) noexcept;

  /// The sky at wall-clock time `now` (Unix seconds). Nothing, and the state untouched, when the
  /// sky has no day groups. Allocates only the result's object list.
  ///
  /// In order: latch `session_start_unix`; find the game date (the override, else the calendar);
  /// choose the day group (cached per date); take the time of day (the override, else the
  /// calendar); blend the keyframes around it; build each object's snapshot.
  [[nodiscard]] std::optional<SkySnapshot> evaluate(const dat::SkyDesc& sky, const dat::GameTime& time, double now);
};

/// The day group of a date among `group_count` groups (0 when there are none): a fixed hash of
/// the date, the same for the same inputs everywhere. The groups' `chance` plays no part, and the
/// hash counts 360 days to the year whatever the calendar says.
[[nodiscard]] std::uint32_t calc_present_day_group(std::uint32_t day_of_year, std::int32_t year,
                                                   std::uint32_t group_count) noexcept;

/// The calendar date at wall-clock time `now`: a `day_length` of 0 or less (or NaN) gives day 0,
/// a `days_per_year` of 0 counts as 1, negative day numbers count back from `start_year`.
[[nodiscard]] GameDay game_day_at(const dat::GameTime& time, double game_epoch_unix, double now) noexcept;

}  // namespace sorrelwick::world::sky
