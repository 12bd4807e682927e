// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// UTF-8: reading one sequence at a time, checking a whole text, and writing a code point. Well
/// formed means what Unicode says: no overlong forms, no surrogates, nothing above U+10FFFF. The
/// data readers, the replay writer and the name lookups all read UTF-8 through `decode`.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace sorrelwick::common::utf8 {

/// One sequence read from a text.
struct Decoded {
  enum class Status : std::uint8_t {
    Ok,         ///< a well-formed sequence of `length` bytes holding `code_point`
    Invalid,    ///< ill-formed: the first `length` bytes are its maximal ill-formed part (at least 1)
    Truncated,  ///< a well-formed start cut short by the end of the text, `length` bytes long
  };
  Status status = Status::Ok;
  std::size_t length = 1;
  char32_t code_point = 0;  ///< only meaningful when `status` is Ok

  [[nodiscard]] bool ok() const noexcept { return status == Status::Ok; }
};

/// Reads the sequence that starts at `bytes[at]` (`at` < size). An ill-formed sequence takes as
/// many bytes as could still begin a well-formed one (the "maximal subpart" a replacing decoder
/// turns into one U+FFFD); the byte after them starts the next sequence.
[[nodiscard]] inline Decoded decode(std::span<const std::uint8_t> bytes, std::size_t at) noexcept {
  const std::uint8_t lead = bytes[at];
  if (lead < 0x80) return {Decoded::Status::Ok, 1, lead};
  std::size_t width = 0;
  char32_t value = 0;
  // The allowed range of the second byte narrows for the lead bytes that would otherwise allow
  // an overlong form, a surrogate or a value past U+10FFFF.
  std::uint8_t low = 0x80;
  std::uint8_t high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    width = 2;
    value = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    width = 3;
    value = lead & 0x0Fu;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    width = 4;
    value = lead & 0x07u;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {Decoded::Status::Invalid, 1, 0};
  }
  for (std::size_t good = 1; good < width; ++good) {
    if (at + good >= bytes.size()) return {Decoded::Status::Truncated, good, 0};
    const std::uint8_t b = bytes[at + good];
    if (b < (good == 1 ? low : 0x80) || b > (good == 1 ? high : 0xBF)) return {Decoded::Status::Invalid, good, 0};
    value = (value << 6) | (b & 0x3Fu);
  }
  return {Decoded::Status::Ok, width, value};
}

[[nodiscard]] inline Decoded decode(std::string_view text, std::size_t at) noexcept {
  return decode(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), at);
}

/// Whether all of `text` is well-formed UTF-8.
[[nodiscard]] bool is_valid(std::string_view text) noexcept;

/// Nothing when `bytes` are well-formed UTF-8, else a description of the first bad sequence:
/// "invalid utf-8 sequence of N bytes from index I" (N the bytes before the one that broke it)
/// or "incomplete utf-8 byte sequence from index I".
[[nodiscard]] std::optional<std::string> first_error(std::span<const std::uint8_t> bytes);

/// Appends the UTF-8 form of the scalar value `cp` (at most U+10FFFF, not a surrogate).
inline void append(std::string& out, char32_t cp) {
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

/// Appends `bytes` read as UTF-8, each maximal ill-formed part (and a sequence cut short by the
/// end) as one U+FFFD, as the WHATWG decoder does.
void append_replacing(std::string& out, std::span<const std::uint8_t> bytes);

}  // namespace sorrelwick::common::utf8
