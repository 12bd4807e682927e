// SPDX-License-Identifier: MIT
#include "utf8.hpp"

#include <fmt/format.h>

namespace sorrelwick::dat::detail {

std::optional<std::string> utf8_error(std::span<const std::uint8_t> bytes) {
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    const std::uint8_t b0 = bytes[i];
    if (b0 < 0x80) {
      ++i;
      continue;
    }
    std::size_t width = 0;
    std::uint8_t lo = 0x80;  // allowed range of the second byte: excludes overlongs and surrogates
    std::uint8_t hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
      width = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      width = 3;
      if (b0 == 0xE0) lo = 0xA0;
      if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      width = 4;
      if (b0 == 0xF0) lo = 0x90;
      if (b0 == 0xF4) hi = 0x8F;
    } else {
      return fmt::format("invalid utf-8 sequence of 1 bytes from index {}", i);
    }
    // Count the valid continuation bytes; a sequence cut short by the end is "incomplete", one
    // broken by a bad byte is "invalid" with the number of bytes accepted so far.
    std::size_t good = 1;
    for (; good < width; ++good) {
      if (i + good >= n) {
        return fmt::format("incomplete utf-8 byte sequence from index {}", i);
      }
      const std::uint8_t b = bytes[i + good];
      const std::uint8_t min = good == 1 ? lo : 0x80;
      const std::uint8_t max = good == 1 ? hi : 0xBF;
      if (b < min || b > max) {
        return fmt::format("invalid utf-8 sequence of {} bytes from index {}", good, i);
      }
    }
    i += width;
  }
  return std::nullopt;
}

}  // namespace sorrelwick::dat::detail
