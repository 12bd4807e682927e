// SPDX-License-Identifier: MIT
#include "json_out.hpp"

#include <cmath>
#include <iterator>

#include <fmt/compile.h>

#include "sorrelwick/common/utf8.hpp"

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

void write_guid(fmt::memory_buffer& out, common::Guid guid) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  char text[12] = {'"', '0', 'x', 0, 0, 0, 0, 0, 0, 0, 0, '"'};
  std::uint32_t v = guid.value();
  // Fills the digits from the right, lowest four bits first, which keeps leading zeros: 0x1F gives
  // "0x0000001F".
  for (int i = 10; i >= 3; --i) {
    text[i] = kDigits[v & 0xF];
    v >>= 4;
  }
  append_bytes(out, text, sizeof(text));
}

namespace {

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
  // The shortest form of a double is at most 24 characters ("-2.2250738585072014e-308").
  char digits[32];
  const char* end = fmt::format_to(digits, FMT_COMPILE("{}"), value);
  const std::string_view text(digits, static_cast<std::size_t>(end - digits));
  write_raw(out, text);
  // A whole number prints without a fraction, so 3 becomes 3.0, while 1e+20 already has its
  // exponent and stays.
  if (text.find_first_of(".e") == std::string_view::npos) write_raw(out, ".0");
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
