// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace sorrelwick::dat::detail {

/// Checks that `bytes` are well-formed UTF-8 (no overlong forms, no surrogates, nothing above
/// U+10FFFF). Returns nothing when they are, else a description of the first bad sequence:
/// "invalid utf-8 sequence of N bytes from index I" or "incomplete utf-8 byte sequence from
/// index I".
[[nodiscard]] std::optional<std::string> utf8_error(std::span<const std::uint8_t> bytes);

/// Appends the UTF-8 form of the scalar value `cp` (at most U+10FFFF, not a surrogate).
inline void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace sorrelwick::dat::detail
