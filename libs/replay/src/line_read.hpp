// SPDX-License-Identifier: MIT
#pragma once

// The two ways a line is read. `LineParser::parse` tries the quick reading first and hands the
// line to the full reading whenever the quick one is not sure, so every error, and every form the
// quick reading leaves alone, comes from the full reading.
//
// - The full reading: simdjson parses the line into its document, which is then walked with the
//   field descriptions (fields_read.cpp). It reads every line and names the field at fault.
// - The quick reading: one pass over the text straight into the message (quick_read.cpp), for
//   message lines as the writer makes them and other plain forms. It gives exactly the message
//   the full reading would give, or nothing.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include <tl/expected.hpp>

#include "sorrelwick/protocol/game_message.hpp"
#include "sorrelwick/replay/format.hpp"

// Internal to the library: kept out of a shared build's exports.
#pragma GCC visibility push(hidden)
namespace sorrelwick::replay::detail {

/// The bytes a line's buffer holds past its end: the full reading's parser reads up to this far
/// past the last byte, and the quick reading stops at the zero byte that follows the line.
inline constexpr std::size_t kLinePadding = 64;

/// A float field takes the numbers that round to a finite float: below the midpoint between the
/// largest float and 2^128 (the largest float itself is written 3.4028235e+38, a little above it).
inline constexpr double kFloatFieldLimit = 0x1.ffffffp+127;

/// The value of one hex digit (either case), or -1.
constexpr int hex_digit(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

/// The eight hex digits of a guid (`digits`, without the "0x") as a number; nothing when one is
/// not a hex digit.
constexpr std::optional<std::uint32_t> guid_value(std::string_view digits) noexcept {
  std::uint32_t v = 0;
  for (const char c : digits) {
    const int d = hex_digit(c);
    if (d < 0) return std::nullopt;
    v = (v << 4) | static_cast<std::uint32_t>(d);
  }
  return v;
}

/// Decodes the digit pairs of `s` into `out[0]` .. `out[s.size() / 2 - 1]` (sized by the caller).
/// Returns the number of the first pair that is not two hex digits, or the number of pairs.
template <typename Bytes>
std::size_t decode_hex_pairs(std::string_view s, Bytes& out) {
  const std::size_t n = s.size() / 2;
  for (std::size_t i = 0; i < n; ++i) {
    const int hi = hex_digit(s[2 * i]);
    const int lo = hex_digit(s[2 * i + 1]);
    if (hi < 0 || lo < 0) return i;
    out[i] = static_cast<std::uint8_t>((hi << 4) | lo);
  }
  return n;
}

/// The message of a message line (`{"kind": ...}` first), read in one pass. `text` must be
/// followed by `kLinePadding` bytes, the first of them zero. Returns false, with `out` in no
/// particular state, whenever it is not sure to read the line as the full reading does: a
/// malformed line, a control line, a "kind" that is not the first key, escapes or a {"hex": ...}
/// in a text, a field given twice, a number it does not convert (more digits than it keeps
/// exactly, integers of the form -0, a number out of range).
bool read_message_quick(std::string_view text, std::optional<protocol::GameMessage>& out);

/// The full reading, with its parser and buffers reused from line to line.
class FullReader {
 public:
  FullReader();
  ~FullReader();
  FullReader(FullReader&&) noexcept;
  FullReader& operator=(FullReader&&) noexcept;
  FullReader(const FullReader&) = delete;
  FullReader& operator=(const FullReader&) = delete;

  /// Reads `size` bytes at `data`, which holds `kLinePadding` more bytes past them.
  [[nodiscard]] tl::expected<ReplayLine, ParseError> parse_padded(const char* data, std::size_t size,
                                                                  std::size_t line_number);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace sorrelwick::replay::detail
#pragma GCC visibility pop
