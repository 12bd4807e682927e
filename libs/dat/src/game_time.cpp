// SPDX-License-Identifier: MIT
#include "sorrelwick/dat/game_time.hpp"

#include "region_layout.hpp"

namespace sorrelwick::dat {

namespace {

// The smallest encodings, for reserving list storage: an empty text takes its 2-byte length,
// and the alignment after it may take nothing when the text ends on a multiple of 4.
constexpr std::size_t kMinTextSize = 2;
// Two 4-byte numbers, begin and is_night, precede the name, so 8 + 2 = 10 bytes.
constexpr std::size_t kMinTimeOfDaySize = 8 + kMinTextSize;
// The 4-byte start_date and an empty name make 6 bytes.
constexpr std::size_t kMinSeasonSize = 4 + kMinTextSize;

}  // namespace

// The origin goes to the record reader and to the text reader. GameTime passes its own origin down
// to its nested records, so their texts are read against the same starting point as its own, not
// against the start of each nested record.
BinResult<TimeOfDay> TimeOfDay::unpack(BinaryReader& in, std::size_t origin) {
  RecordReader r(in, "TimeOfDay", origin);
  TimeOfDay v;
  std::uint32_t is_night = 0;
  r.field("begin", v.begin)
      .field("is_night", is_night)
      .field("name", v.name, [origin](BinaryReader& c) { return detail::read_text(c, origin); });
  // Any nonzero value counts as night. pack writes 1 for it, so a stored 2 comes back out as 1.
  v.is_night = is_night != 0;
  return r.finish(std::move(v));
}

// Numbers go straight to out while the text goes through w, which wraps the same writer, so the
// order of these calls is the byte order. It must stay the order in which unpack reads.
DatResult<void> TimeOfDay::pack(BinaryWriter& out, std::size_t origin) const {
  detail::LayoutWriter w(out, origin);
  out.write_f32(begin);
  out.write_u32(is_night ? 1u : 0u);
  w.text(name);
  return w.finish();
}

BinResult<Season> Season::unpack(BinaryReader& in, std::size_t origin) {
  RecordReader r(in, "Season", origin);
  Season v;
  r.field("start_date", v.start_date)
      .field("name", v.name, [origin](BinaryReader& c) { return detail::read_text(c, origin); });
  return r.finish(std::move(v));
}

DatResult<void> Season::pack(BinaryWriter& out, std::size_t origin) const {
  detail::LayoutWriter w(out, origin);
  out.write_u32(start_date);
  w.text(name);
  return w.finish();
}

BinResult<GameTime> GameTime::unpack(BinaryReader& in, std::size_t origin) {
  RecordReader r(in, "GameTime", origin);
  GameTime v;
  // One reader serves both year_spec and each entry of days_of_week; it holds origin by value, so
  // copies of it stay valid on their own.
  const auto text = [origin](BinaryReader& c) { return detail::read_text(c, origin); };
  r.field("start_ticks", v.start_ticks)
      .field("start_year", v.start_year)
      .field("day_length", v.day_length)
      .field("days_per_year", v.days_per_year)
      .field("year_spec", v.year_spec, text)
      .field("times_of_day", v.times_of_day,
             [origin](BinaryReader& c) {
               // The size passed last is a lower bound for one element. It has to change with the
               // fields of TimeOfDay, as kMinSeasonSize does with those of Season.
               return detail::read_counted(
                   c, [origin](BinaryReader& e) { return TimeOfDay::unpack(e, origin); }, kMinTimeOfDaySize);
             })
      .field("days_of_week", v.days_of_week,
             [text](BinaryReader& c) { return detail::read_counted(c, text, kMinTextSize); })
      .field("seasons", v.seasons, [origin](BinaryReader& c) {
        return detail::read_counted(
            c, [origin](BinaryReader& e) { return Season::unpack(e, origin); }, kMinSeasonSize);
      });
  return r.finish(std::move(v));
}

// Fields are written in the order unpack reads them, and each list's count goes out before its
// elements.
DatResult<void> GameTime::pack(BinaryWriter& out, std::size_t origin) const {
  detail::LayoutWriter w(out, origin);
  out.write_f64(start_ticks);
  out.write_i32(start_year);
  out.write_f32(day_length);
  out.write_u32(days_per_year);
  w.text(year_spec);
  w.count(times_of_day);
  // Each element packs itself into the same writer with the same origin, and its result is handed
  // to w. The loop does not test it; the only outcome returned to the caller is that of
  // w.finish().
  for (const auto& t : times_of_day) w.nested(t.pack(out, origin));
  w.count(days_of_week);
  for (const auto& d : days_of_week) w.text(d);
  w.count(seasons);
  for (const auto& s : seasons) w.nested(s.pack(out, origin));
  return w.finish();
}

}  // namespace sorrelwick::dat
