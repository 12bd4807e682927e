// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// The game's calendar, as stored in the region record: how wall-clock seconds become game days
/// and years, and the names of the parts of a day, the days of the week and the seasons.
///
/// Every layout here is read from a cursor over the region record's bytes. Texts are 16-bit
/// length-prefixed strings followed by an alignment step to the next multiple of 4, and that
/// multiple is counted from the first byte of the region record, `origin` (0 when the cursor's
/// bytes are the region record itself). A failed read returns the error and leaves the cursor
/// where the record started; a successful one leaves it just past what was read.
///
/// The `pack` functions write the same layouts (the inverse of `unpack`, for fixtures and tools).
/// Texts are written as they are when ASCII and as UTF-8 behind its byte-order mark otherwise, so
/// they decode to the same text; a text whose bytes do not fit the 16-bit length fails with
/// `DatError::Other`, leaving a partial record in the writer.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sorrelwick/dat/binary_reader.hpp"
#include "sorrelwick/dat/binary_writer.hpp"
#include "sorrelwick/dat/error.hpp"

namespace sorrelwick::dat {

/// A named part of the game day (morning, night, ...).
struct TimeOfDay {
  float begin = 0.0f;     ///< fraction of the day at which it begins
  bool is_night = false;  ///< stored as a 32-bit value; any value but 0 is night
  std::string name;

  [[nodiscard]] static BinResult<TimeOfDay> unpack(BinaryReader& in, std::size_t origin = 0);
  /// Writes the night flag as 1 or 0. Fails only on a text too long for its length field.
  [[nodiscard]] DatResult<void> pack(BinaryWriter& out, std::size_t origin = 0) const;

  friend bool operator==(const TimeOfDay&, const TimeOfDay&) = default;
};

struct Season {
  std::uint32_t start_date = 0;  ///< day of the year on which the season starts
  std::string name;

  /// Reads one season.
  [[nodiscard]] static BinResult<Season> unpack(BinaryReader& in, std::size_t origin = 0);
  [[nodiscard]] DatResult<void> pack(BinaryWriter& out, std::size_t origin = 0) const;

  friend bool operator==(const Season&, const Season&) = default;
};

/// The calendar. Layout, in file order:
///
///   start_ticks    f64      the game's tick count at the wall-clock anchor
///   start_year     i32      year number of game day 0
///   day_length     f32      wall-clock seconds per game day
///   days_per_year  u32
///   year_spec      text     label of the year count
///   times_of_day   list of TimeOfDay (begin f32, is_night u32, name text)
///   days_of_week   list of text
///   seasons        list of Season (start_date u32, name text)
///
/// A list is a u32 count followed by its elements, without alignment between them.
struct GameTime {
  double start_ticks = 0.0;
  std::int32_t start_year = 0;
  float day_length = 0.0f;
  std::uint32_t days_per_year = 0;
  std::string year_spec;
  std::vector<TimeOfDay> times_of_day;
  std::vector<std::string> days_of_week;
  std::vector<Season> seasons;

  [[nodiscard]] static BinResult<GameTime> unpack(BinaryReader& in, std::size_t origin = 0);
  [[nodiscard]] DatResult<void> pack(BinaryWriter& out, std::size_t origin = 0) const;

  friend bool operator==(const GameTime&, const GameTime&) = default;
};

}  // namespace sorrelwick::dat
