// SPDX-License-Identifier: MIT
#include "sorrelwick/common/utf8.hpp"

namespace sorrelwick::common::utf8 {

// Validates UTF-8, describes the first fault in it, or copies it with faults replaced. The three
// functions step through the input by the length `decode` reports, so they share its view of where
// a sequence ends.
bool is_valid(std::string_view text) noexcept {
  std::size_t i = 0;
  while (i < text.size()) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    const Decoded d = decode(text, i);
    if (!d.ok()) return false;
    i += d.length;
  }
  return true;
}

std::optional<std::string> first_error(std::span<const std::uint8_t> bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const Decoded d = decode(bytes, i);
    switch (d.status) {
      case Decoded::Status::Ok:
        i += d.length;
        // Continues the `for` loop, not the `switch`; both fault cases return, so later faults go
        // unreported.
        continue;
      case Decoded::Status::Invalid:
        return "invalid utf-8 sequence of " + std::to_string(d.length) + " bytes from index " + std::to_string(i);
      case Decoded::Status::Truncated:
        return "incomplete utf-8 byte sequence from index " + std::to_string(i);
    }
  }
  return std::nullopt;
}

void append_replacing(std::string& out, std::span<const std::uint8_t> bytes) {
  constexpr char32_t kReplacement = 0xFFFD;
  for (std::size_t i = 0; i < bytes.size();) {
    if (bytes[i] < 0x80) {
      out.push_back(static_cast<char>(bytes[i++]));
      continue;
    }
    const Decoded d = decode(bytes, i);
    if (d.ok()) {
      out.append(reinterpret_cast<const char*>(bytes.data() + i), d.length);
    } else {
      // One U+FFFD stands for the whole faulty run: a reported length of 2 adds one replacement,
      // not two.
      append(out, kReplacement);
    }
    i += d.length;
  }
}

}  // namespace sorrelwick::common::utf8
