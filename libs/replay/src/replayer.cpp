// SPDX-License-Identifier: MIT
#include "sorrelwick/replay/replayer.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <istream>
#include <ostream>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "event_fields.hpp"
#include "write_value.hpp"

namespace sorrelwick::replay {

void Replayer::apply(const ReplayLine& line, world::events::WorldEvents& events) {
  std::visit(
      [&](const auto& l) {
        using L = std::remove_cvref_t<decltype(l)>;
        if constexpr (std::is_same_v<L, Header>) {
          version_ = l.version;
        } else if constexpr (std::is_same_v<L, protocol::GameMessage>) {
          world_.handle(l, events);
        } else if constexpr (std::is_same_v<L, SetClock>) {
          // The parser takes finite seconds only, which both clocks accept.
          if (version_ >= 2) {
            world_.set_clock(l.seconds);
          } else {
            world_.anchor_clock(l.seconds);
          }
        } else if constexpr (std::is_same_v<L, Tick>) {
          world_.tick(events);
        } else if constexpr (std::is_same_v<L, Step>) {
          world_.step(l.seconds, events);
        } else if constexpr (std::is_same_v<L, SeedPlayer>) {
          world_.seed_player(l.guid, l.name, l.position);
        }
      },
      line);
}

namespace {

enum class LineRead { Line, TooLong, End };

// The characters a stream buffer holds ready to read, which its public interface only hands out
// one at a time. (A member pointer named through a derived class reaches the protected members
// of any stream buffer.)
struct GetArea : std::streambuf {
  static const char* next(std::streambuf* b) { return (b->*&GetArea::gptr)(); }
  static const char* end(std::streambuf* b) { return (b->*&GetArea::egptr)(); }
  static void skip(std::streambuf* b, std::size_t n) { (b->*&GetArea::gbump)(static_cast<int>(n)); }
};

// The next line of `in` without its '\n'. A line longer than `max_bytes` is TooLong as soon as
// that is known, so neither memory nor time grows on an endless line (/dev/zero); a read error
// (std::getline would turn the stream buffer's exception into badbit too) sets badbit and ends.
// The characters the buffer holds are taken a run at a time; the buffer is refilled one character
// at a time through `sbumpc`, as a buffer without a get area is read.
LineRead read_line(std::istream& in, std::string& text, std::size_t max_bytes) {
  text.clear();
  std::streambuf* buffer = in.rdbuf();
  bool any = false;
  try {
    for (;;) {
      const char* from = GetArea::next(buffer);
      const char* to = GetArea::end(buffer);
      if (from == to) {
        const int c = buffer->sbumpc();
        if (c == std::char_traits<char>::eof()) {
          in.setstate(std::ios::eofbit);
          if (!any) return LineRead::End;
          break;
        }
        any = true;
        if (c == '\n') break;
        if (text.size() == max_bytes) return LineRead::TooLong;
        text.push_back(static_cast<char>(c));
        continue;
      }
      any = true;
      const auto* newline = static_cast<const char*>(std::memchr(from, '\n', static_cast<std::size_t>(to - from)));
      const auto length = static_cast<std::size_t>((newline != nullptr ? newline : to) - from);
      const std::size_t room = max_bytes - text.size();
      if (length > room) {
        GetArea::skip(buffer, room + 1);  // up to the first character past the limit, as one by one
        return LineRead::TooLong;
      }
      text.append(from, length);
      GetArea::skip(buffer, length + (newline != nullptr ? 1 : 0));
      if (newline != nullptr) break;
    }
  } catch (...) {
    in.setstate(std::ios::badbit | std::ios::eofbit);
    return LineRead::End;
  }
  return LineRead::Line;
}

std::string missing_header_reason() {
  return fmt::format(R"(expected the header {{"format": "{}", "version": {}}} first)", kFormatName, kFormatVersion);
}

}  // namespace

ReplayStats replay_stream(std::istream& in, World& world, std::ostream& out,
                          const ReplayOptions& options, const std::function<void(const ParseError&)>& on_error,
                          const ReplayObserver& observer) {
  constexpr std::size_t kFlushBytes = 64 * 1024;
  ReplayStats stats;
  LineParser parser;
  Replayer replayer(world);
  world::events::WorldEvents events;
  fmt::memory_buffer buffer;
  std::string text;
  bool header_seen = false;
  world::snapshot::SessionDigest digest;
  const bool digesting = options.stop_after != 0 || options.resume_after != 0;
  const auto flush = [&] {
    out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    buffer.clear();
    return static_cast<bool>(out);
  };
  const std::size_t check_every = std::max<std::size_t>(options.interrupt_check_lines, 1);
  for (LineRead got;;) {
    // Stopping after a line reads nothing past it.
    if (options.stop_after != 0 && stats.lines == options.stop_after) break;
    if (options.interrupted && stats.lines != 0 && stats.lines % check_every == 0 && options.interrupted()) {
      stats.interrupted = true;
      break;
    }
    if ((got = read_line(in, text, kMaxLineBytes)) == LineRead::End) break;
    const std::size_t number = ++stats.lines;
    if (got == LineRead::TooLong) {
      ++stats.errors;
      on_error(ParseError{number, "", fmt::format("the line is longer than the limit of {} bytes", kMaxLineBytes)});
      break;  // not a replay stream: its next line might never come
    }
    // The digest is of each line as read, before anything is taken off it; only a run that stops
    // after a line (to take a snapshot there) or resumes after one needs it.
    if (digesting) {
      text.push_back('\n');
      digest.add_line_with_break(text);
      text.pop_back();
    }
    if (number <= options.resume_after) {
      // Already applied to the snapshot's world: only the header (for its version) is read.
      if (!header_seen) {
        std::string line_text = text;
        if (!line_text.empty() && line_text.back() == '\r') line_text.pop_back();
        if (number == 1 && line_text.starts_with("\xEF\xBB\xBF")) line_text.erase(0, 3);
        if (!std::all_of(line_text.begin(), line_text.end(), [](char c) { return c == ' ' || c == '\t'; })) {
          if (auto header = parser.parse(line_text, number); header && std::holds_alternative<Header>(*header)) {
            replayer.apply(*header, events);
          }
          header_seen = true;
        }
      }
      if (number == options.resume_after && digest.digest() != options.resume_digest) {
        ++stats.errors;
        on_error(ParseError{number, "",
                            fmt::format("lines 1 to {} are not the lines the snapshot was taken after", number)});
        break;
      }
      continue;
    }
    if (!text.empty() && text.back() == '\r') text.pop_back();
    // Editors on some systems start a UTF-8 file with a byte-order mark.
    if (number == 1 && text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
    if (std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t'; })) continue;
    auto line = parser.parse(text, number);
    if (line && std::holds_alternative<Header>(*line) == header_seen) {
      line = tl::unexpected(
          header_seen ? ParseError{number, "format", "the header belongs on the first line only"}
                      : ParseError{number, "", missing_header_reason()});
    }
    if (!line) {
      ++stats.errors;
      on_error(line.error());
      // Without its header the stream is not one we can read at all.
      if (!options.keep_going || !header_seen) break;
      continue;
    }
    header_seen = true;
    events.clear();
    if (observer.before_apply) observer.before_apply(number, *line);
    replayer.apply(*line, events);
    ++stats.applied;
    if (observer.after_apply) observer.after_apply(number, *line, events);
    if (observer.write_events) {
      for (const auto& event : events) {
        write_event(buffer, event, number);
        buffer.push_back('\n');
      }
    }
    stats.events += events.size();
    // Output that cannot be written ends the replay: the caller sees the stream's failure.
    if (buffer.size() >= kFlushBytes && !flush()) break;
  }
  if (stats.lines < options.resume_after && stats.errors == 0) {
    ++stats.errors;
    on_error(stats.lines == 0
                 ? ParseError{options.resume_after, "", "the session is empty; the snapshot was taken after this line"}
                 : ParseError{stats.lines, "",
                              fmt::format("the session ends at line {}, before line {} the snapshot was taken after",
                                          stats.lines, options.resume_after)});
  }
  stats.lines_digest = digest.digest();
  // A stream that ends (empty, blank lines only, a byte-order mark only) before any header is
  // refused as one whose first line is not the header: nothing in it says it is a replay stream.
  // A read error is the caller's to report instead.
  if (!header_seen && stats.errors == 0 && !stats.interrupted && !in.bad()) {
    ++stats.errors;
    on_error(ParseError{stats.lines + 1, "", missing_header_reason()});
  }
  flush();
  out.flush();
  return stats;
}

std::string summary_json(const world::state::WorldState& world) {
  using detail::write_guid;
  using detail::write_raw;
  using detail::write_value;
  fmt::memory_buffer out;
  fmt::format_to(std::back_inserter(out), "{{\"entities\":{},\"player\":", world.entities().size());
  if (world.player().guid.is_null()) {
    write_raw(out, "null");
  } else {
    write_raw(out, "{\"guid\":");
    write_guid(out, world.player().guid);
    write_raw(out, ",\"name\":");
    detail::write_text(out, world.player_name());
    out.push_back('}');
  }
  std::vector<common::Guid> inventory(world.player().inventory.begin(), world.player().inventory.end());
  std::sort(inventory.begin(), inventory.end());
  write_raw(out, ",\"inventory\":");
  write_value(out, inventory);
  std::vector<std::pair<common::Guid, std::int32_t>> equipment(world.player().equipped.begin(),
                                                                world.player().equipped.end());
  std::sort(equipment.begin(), equipment.end());
  write_raw(out, ",\"equipment\":");
  write_value(out, equipment);
  write_raw(out, ",\"fellowship\":");
  write_value(out, world.fellowship());
  write_raw(out, ",\"trade\":");
  write_value(out, world.trade());
  std::vector<common::Guid> open(world.open_containers().begin(), world.open_containers().end());
  std::sort(open.begin(), open.end());
  write_raw(out, ",\"open_containers\":");
  write_value(out, open);
  out.push_back('}');
  return fmt::to_string(out);
}

}  // namespace sorrelwick::replay
