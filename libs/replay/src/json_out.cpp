// SPDX-License-Identifier: MIT
#include "json_out.hpp"

#include <array>
#include <cmath>
#include <cstring>
#include <iterator>

#include <fmt/format.h>

#include "sorrelwick/common/utf8.hpp"

// Internal to the library: kept out of a shared build's exports.
#pragma GCC visibility push(hidden)
namespace sorrelwick::replay::detail {

// Appends the JSON text of strings, guids, floating-point numbers and byte runs to a buffer the
// caller owns, leaving what it already holds in place. Arbitrary text enters through write_text,
// which checks the encoding and then picks write_string or the hex object. Both floating-point
// widths share one template, so they follow the same rules.
void write_string(fmt::memory_buffer& out, std::string_view text) {
  out.push_back('"');
  std::size_t plain_from = 0;
  const auto flush = [&](std::size_t to) { append_bytes(out, text.data() + plain_from, to - plain_from); };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    // Copies the untouched run before this character in one go. For a"b the first run is a, the
    // escape follows, and the last flush after the loop writes b.
    flush(i);
    plain_from = i + 1;
    switch (c) {
      case '"': write_raw(out, "\\\""); break;
      case '\\': write_raw(out, "\\\\"); break;
      case '\n': write_raw(out, "\\n"); break;
      case '\r': write_raw(out, "\\r"); break;
      case '\t': write_raw(out, "\\t"); break;
      default: fmt::format_to(std::back_inserter(out), "\\u{:04x}", c);
    }
  }
  flush(text.size());
  out.push_back('"');
}

void write_text(fmt::memory_buffer& out, std::string_view text) {
  if (common::utf8::is_valid(text)) {
    write_string(out, text);
    return;
  }
  write_raw(out, "{\"hex\":");
  write_hex(out, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  out.push_back('}');
}

namespace {

// The two upper-case hex digits of every byte.
constexpr auto kHexPairs = [] {
  constexpr char kDigits[] = "0123456789ABCDEF";
  std::array<char, 512> pairs{};
  for (std::size_t b = 0; b < 256; ++b) {
    pairs[2 * b] = kDigits[b >> 4];
    pairs[2 * b + 1] = kDigits[b & 0xF];
  }
  return pairs;
}();

}  // namespace

void write_guid(fmt::memory_buffer& out, common::Guid guid) {
  char text[12] = {'"', '0', 'x', 0, 0, 0, 0, 0, 0, 0, 0, '"'};
  const std::uint32_t v = guid.value();
  for (int i = 0; i < 4; ++i) {
    std::memcpy(text + 3 + 2 * i, kHexPairs.data() + 2 * ((v >> (24 - 8 * i)) & 0xFF), 2);
  }
  append_bytes(out, text, sizeof(text));
}

namespace {

constexpr char kTwoDigits[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The decimal digits of `v`, written backwards so that they end at `end`; returns their start.
template <typename UInt>
char* digits_before(char* end, UInt v) {
  while (v >= 100) {
    end -= 2;
    std::memcpy(end, kTwoDigits + 2 * (v % 100), 2);
    v /= 100;
  }
  if (v >= 10) {
    end -= 2;
    std::memcpy(end, kTwoDigits + 2 * v, 2);
  } else {
    *--end = static_cast<char>('0' + v);
  }
  return end;
}

// The text of a finite value: the shortest digits that read back to it (fmt's Dragonbox), laid
// out as fmt's "{}" lays them out (plain notation for decimal exponents from -4 to 15, else
// d.ddde±XX), with ".0" after a whole number written without a point or an exponent.
template <typename F>
void write_floating(fmt::memory_buffer& out, F value) {
  if (std::isnan(value)) {
    write_raw(out, "\"NaN\"");
    return;
  }
  if (std::isinf(value)) {
    write_raw(out, value > 0 ? "\"Infinity\"" : "\"-Infinity\"");
    return;
  }
  // At most 1 + 17 + 1 + 5 characters (a sign, the digits of a double, a point, "e-308"), or
  // 1 + 16 + 2 in plain notation; "0.000" adds 4 to at most 17 digits. The text is written in
  // place, with copies of fixed length (the bytes past the text are in the buffer's room and
  // not part of it).
  constexpr std::size_t kRoom = 64;
  const std::size_t at = out.size();
  out.reserve(at + kRoom);
  char* const start = out.data() + at;
  char* p = start;
  if (std::signbit(value)) {
    *p++ = '-';
    value = -value;
  }
  if (value == 0) {
    std::memcpy(p, "0.0", 3);
    p += 3;
  } else {
    const auto decimal = fmt::detail::dragonbox::to_decimal(value);
    char digits[48] = {};
    char* const digits_end = digits + 24;  // 24 more bytes behind, for the copies of fixed length
    const char* first = digits_before(digits_end, decimal.significand);
    const int n = static_cast<int>(digits_end - first);
    const int e = decimal.exponent;  // value = digits * 10^e
    const int output_exp = e + n - 1;
    if (output_exp < -4 || output_exp >= 16) {
      *p++ = first[0];
      if (n > 1) {
        *p++ = '.';
        std::memcpy(p, first + 1, 24);
        p += n - 1;
      }
      *p++ = 'e';
      int x = output_exp;
      if (x < 0) {
        *p++ = '-';
        x = -x;
      } else {
        *p++ = '+';
      }
      if (x >= 100) {
        if (x >= 1000) *p++ = static_cast<char>('0' + x / 1000);
        *p++ = static_cast<char>('0' + x / 100 % 10);
        x %= 100;
      }
      std::memcpy(p, kTwoDigits + 2 * x, 2);
      p += 2;
    } else if (e >= 0) {  // n + e <= 16
      std::memcpy(p, first, 24);
      p += n;
      std::memset(p, '0', 16);
      p += e;
      std::memcpy(p, ".0", 2);
      p += 2;
    } else if (e + n > 0) {
      const int whole = e + n;
      std::memcpy(p, first, 24);
      p += whole;
      *p++ = '.';
      std::memcpy(p, first + whole, 24);
      p += n - whole;
    } else {  // at most 3 zeros after the point
      std::memcpy(p, "0.000", 5);
      p += 2 - (e + n);
      std::memcpy(p, first, 24);
      p += n;
    }
  }
  out.resize(at + static_cast<std::size_t>(p - start));
}

}  // namespace

void write_float(fmt::memory_buffer& out, float value) { write_floating(out, value); }
void write_double(fmt::memory_buffer& out, double value) { write_floating(out, value); }

void write_hex(fmt::memory_buffer& out, std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  out.push_back('"');
  for (const std::uint8_t b : bytes) {
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 0xF]);
  }
  out.push_back('"');
}

}  // namespace sorrelwick::replay::detail
#pragma GCC visibility pop
