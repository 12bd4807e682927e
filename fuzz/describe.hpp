// SPDX-License-Identifier: MIT
#pragma once

// Helpers of the round-trip targets, which read the fuzzer's bytes as a description of a record
// (through FuzzedDataProvider), write it with the project's writer and read it back.

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <fuzzer/FuzzedDataProvider.h>

namespace sorrelwick::fuzz {

[[noreturn]] inline void fail(const char* what) {
  std::fprintf(stderr, "round trip broken: %s\n", what);
  std::abort();
}

/// Draws values from the fuzzer's bytes, and remembers whether any float was a NaN (a record
/// holding one cannot compare equal to itself, so the targets then compare encodings instead).
struct Describe {
  FuzzedDataProvider& in;
  bool saw_nan = false;

  /// Any bit pattern, NaNs and infinities included.
  float f32() {
    const float v = std::bit_cast<float>(in.ConsumeIntegral<std::uint32_t>());
    saw_nan = saw_nan || std::isnan(v);
    return v;
  }
  double f64() {
    const double v = std::bit_cast<double>(in.ConsumeIntegral<std::uint64_t>());
    saw_nan = saw_nan || std::isnan(v);
    return v;
  }
  std::uint32_t u32() { return in.ConsumeIntegral<std::uint32_t>(); }
  std::size_t count(std::size_t max) { return in.ConsumeIntegralInRange<std::size_t>(0, max); }

  /// A valid UTF-8 text of up to `max_chars` characters: ASCII (controls included), and now and
  /// then a two-, three- or four-byte character, so that both text encodings are written.
  std::string text(std::size_t max_chars) {
    static constexpr const char* kWide[] = {"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x8C\x99", "\xC2\xA0"};
    std::string out;
    for (std::size_t n = count(max_chars); n > 0 && in.remaining_bytes() > 0; --n) {
      const auto c = in.ConsumeIntegral<std::uint8_t>();
      if (c >= 0x80 && c < 0x84) {
        out += kWide[c - 0x80];
      } else {
        out += static_cast<char>(c == 0 ? 'z' : c & 0x7F);  // ASCII, without zero bytes
      }
    }
    return out;
  }
};

}  // namespace sorrelwick::fuzz
