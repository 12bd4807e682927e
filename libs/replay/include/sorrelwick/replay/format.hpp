// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// The replay format: a session as JSON Lines. One object per line; the first line names the
/// format and its version, every later line is a message the world consumes, or a control line
/// that drives the world's clock, its liveness sweep or its physics step. docs/replay-format.md
/// describes every kind with an example.
///
/// Writing is deterministic: the same value always gives the same bytes (fields in declaration
/// order, guids as "0x" + eight upper-case hex digits, floats in their shortest form that reads
/// back to the same 32-bit or 64-bit value, byte buffers as lower-case hex). Reading is strict: an
/// unknown key, a value of the wrong type or out of range, or a malformed line is an error naming
/// the line and the field.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include <fmt/format.h>
#include <tl/expected.hpp>

#include "sorrelwick/common/guid.hpp"
#include "sorrelwick/common/position.hpp"
#include "sorrelwick/protocol/game_message.hpp"
#include "sorrelwick/world/events/world_event.hpp"

namespace sorrelwick::replay {

/// The value of the header's "format" key.
inline constexpr std::string_view kFormatName = "sorrelwick-replay";
/// The format version this library writes. It reads this one and every one back to
/// `kOldestFormatVersion`; docs/replay-format.md says what changed between them.
inline constexpr std::uint32_t kFormatVersion = 2;
/// The oldest version this library reads. Version 1 differs from 2 only in its clock line, which
/// anchored the world clock to the monotonic clock instead of setting it.
inline constexpr std::uint32_t kOldestFormatVersion = 1;

/// The first line of a stream: `{"format": "sorrelwick-replay", "version": 2}`.
struct Header {
  std::uint32_t version = kFormatVersion;
  friend bool operator==(const Header&, const Header&) = default;
};
/// `{"clock": 125.0}`: the world clock reads exactly this many seconds until the next clock line
/// (in a version 1 stream: this many seconds plus the time the replay has taken since).
struct SetClock {
  double seconds = 0.0;
  friend bool operator==(const SetClock&, const SetClock&) = default;
};
/// `{"tick": null}`: one liveness sweep.
struct Tick {
  friend bool operator==(const Tick&, const Tick&) = default;
};
/// `{"step": 0.016}`: one physics step of this many seconds for every body.
struct Step {
  double seconds = 0.0;
  friend bool operator==(const Step&, const Step&) = default;
};
/// `{"seed_player": {"guid": ..., "name": ..., "position": {...}}}`: makes `guid` the player.
struct SeedPlayer {
  common::Guid guid;
  std::string name;
  common::WorldPosition position;
  friend bool operator==(const SeedPlayer&, const SeedPlayer&) = default;
};

/// One line of a stream.
using ReplayLine = std::variant<Header, protocol::GameMessage, SetClock, Tick, Step, SeedPlayer>;

/// What is wrong with a line: its number (from 1), the field at fault as a path
/// ("position.coords.x", "items[2].guid"; empty when the line as a whole is at fault) and why.
struct ParseError {
  std::size_t line = 0;
  std::string field;
  std::string message;

  /// "line 12: field \"position.coords.x\": expected a number, got a string", or without the
  /// field part when there is none.
  [[nodiscard]] std::string to_string() const;
  friend bool operator==(const ParseError&, const ParseError&) = default;
};

// ---- Writing ------------------------------------------------------------------------------

/// Appends the line of a message (no line break).
void write_message(fmt::memory_buffer& out, const protocol::GameMessage& message);
/// Appends the line of a control line or message (no line break).
void write_line(fmt::memory_buffer& out, const ReplayLine& line);
/// Appends the line of a world event (no line break). With `input_line` non-zero the object
/// starts with `"line": input_line`, the stream line that caused the event.
void write_event(fmt::memory_buffer& out, const world::events::WorldEvent& event, std::size_t input_line = 0);

[[nodiscard]] std::string message_to_json(const protocol::GameMessage& message);
[[nodiscard]] std::string event_to_json(const world::events::WorldEvent& event);

// ---- Reading ------------------------------------------------------------------------------

/// Parses lines one at a time. Holds the JSON parser and its buffers, which are reused from line
/// to line, so parsing allocates only what the decoded values need. Not thread-safe; one per
/// thread.
class LineParser {
 public:
  LineParser();
  ~LineParser();
  LineParser(LineParser&&) noexcept;
  LineParser& operator=(LineParser&&) noexcept;
  LineParser(const LineParser&) = delete;
  LineParser& operator=(const LineParser&) = delete;

  /// Parses `text` as line number `line_number` (used in errors only). Whether a header is in
  /// its place is the caller's concern (see `Replayer`).
  [[nodiscard]] tl::expected<ReplayLine, ParseError> parse(std::string_view text, std::size_t line_number);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

/// A message from its line (a one-shot `LineParser`; control lines are an error).
[[nodiscard]] tl::expected<protocol::GameMessage, ParseError> message_from_json(std::string_view text);

}  // namespace sorrelwick::replay
