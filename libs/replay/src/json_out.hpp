// SPDX-License-Identifier: MIT
#pragma once

// The scalar pieces of a line: every writer goes through these so that a value has one text form.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include <fmt/format.h>

#include "sorrelwick/common/guid.hpp"

// Internal to the library: kept out of a shared build's exports.
#pragma GCC visibility push(hidden)
namespace sorrelwick::replay::detail {

/// A JSON string: quotes, backslashes and control characters escaped; other bytes as they are
/// (the caller has made sure that they are UTF-8).
void write_string(fmt::memory_buffer& out, std::string_view text);
/// A text of the world (a name, a message): a JSON string when it is UTF-8, which JSON requires;
/// any other bytes as the object {"hex": "<two lower-case hex digits per byte>"}, which reads back
/// to the same bytes.
void write_text(fmt::memory_buffer& out, std::string_view text);
/// "0x" and eight upper-case hex digits, quoted.
void write_guid(fmt::memory_buffer& out, common::Guid guid);
/// The shortest text that reads back to the same value, always with a '.' or an exponent so that
/// it reads as a number with a fraction (-0.0 keeps its sign). Not-a-number and the infinities,
/// which JSON has no numbers for, are the strings "NaN", "Infinity" and "-Infinity".
void write_float(fmt::memory_buffer& out, float value);
void write_double(fmt::memory_buffer& out, double value);
/// Lower-case hex, two digits per byte, quoted.
void write_hex(fmt::memory_buffer& out, std::span<const std::uint8_t> bytes);

/// Appends the bytes with one `memcpy` (the buffer's own `append` copies them one by one, which
/// showed in the writer's profile). Inlined, so that the copy of a literal of known length is a
/// few moves rather than a call.
[[gnu::always_inline]] inline void append_bytes(fmt::memory_buffer& out, const char* data, std::size_t size) {
  if (size == 0) return;  // `data` may be null then
  const std::size_t at = out.size();
  out.resize(at + size);
  std::memcpy(out.data() + at, data, size);
}

[[gnu::always_inline]] inline void write_raw(fmt::memory_buffer& out, std::string_view text) {
  append_bytes(out, text.data(), text.size());
}

template <typename Int>
void write_int(fmt::memory_buffer& out, Int value) {
  const fmt::format_int text(value);
  append_bytes(out, text.data(), text.size());
}

}  // namespace sorrelwick::replay::detail
#pragma GCC visibility pop
