// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// The compact little-endian byte layout that movement data travels in, and the two operation
/// sets over it:
///
/// - ProtocolPack appends to a growable byte buffer and never fails.
/// - ProtocolUnpack reads from a byte slice at a cursor (a byte offset from the start of the
///   slice). Every read checks that its bytes exist; on an underrun it returns nothing and leaves
///   the cursor where it was. Structures built from several reads keep the same promise: the
///   cursor moves only when the whole structure decoded.
///
/// This cursor is deliberately smaller than the data-file reader: the wire structures are nested
/// inside already-decoded messages, and their callers only need to know whether a value is there.
/// Alignment padding in these layouts is measured from the start of the slice (the absolute
/// cursor), not from the start of the structure, so where a structure begins changes its length.

#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "sorrelwick/common/guid.hpp"

namespace sorrelwick::protocol {

/// The buffer packing appends to.
using ByteBuffer = std::vector<std::uint8_t>;
/// The slice unpacking reads from.
using ByteView = std::span<const std::uint8_t>;

// ---- ProtocolPack: primitives -------------------------------------------------------------

inline void pack_u8(ByteBuffer& out, std::uint8_t value) { out.push_back(value); }
inline void pack_u16(ByteBuffer& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}
inline void pack_u32(ByteBuffer& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
  out.push_back(static_cast<std::uint8_t>(value >> 16));
  out.push_back(static_cast<std::uint8_t>(value >> 24));
}
/// The IEEE-754 bit pattern, unchanged (NaN payloads included).
inline void pack_f32(ByteBuffer& out, float value) { pack_u32(out, std::bit_cast<std::uint32_t>(value)); }
inline void pack_guid(ByteBuffer& out, common::Guid value) { pack_u32(out, value.value()); }
/// Zero bytes until the buffer length is a multiple of 4.
inline void pack_align4(ByteBuffer& out) {
  while (out.size() % 4 != 0) {
    out.push_back(0);
  }
}

// ---- ProtocolUnpack: primitives -----------------------------------------------------------

/// True when `count` bytes exist at `cursor` (a cursor past the end holds none).
[[nodiscard]] constexpr bool has_bytes(ByteView bytes, std::size_t cursor, std::size_t count) noexcept {
  return cursor <= bytes.size() && bytes.size() - cursor >= count;
}

[[nodiscard]] inline std::optional<std::uint8_t> unpack_u8(ByteView bytes, std::size_t& cursor) noexcept {
  if (!has_bytes(bytes, cursor, 1)) {
    return std::nullopt;
  }
  return bytes[cursor++];
}
[[nodiscard]] inline std::optional<std::uint16_t> unpack_u16(ByteView bytes, std::size_t& cursor) noexcept {
  if (!has_bytes(bytes, cursor, 2)) {
    return std::nullopt;
  }
  const auto value = static_cast<std::uint16_t>(bytes[cursor] | (bytes[cursor + 1] << 8));
  cursor += 2;
  return value;
}
[[nodiscard]] inline std::optional<std::uint32_t> unpack_u32(ByteView bytes, std::size_t& cursor) noexcept {
  if (!has_bytes(bytes, cursor, 4)) {
    return std::nullopt;
  }
  const std::uint32_t value = static_cast<std::uint32_t>(bytes[cursor]) |
                              (static_cast<std::uint32_t>(bytes[cursor + 1]) << 8) |
                              (static_cast<std::uint32_t>(bytes[cursor + 2]) << 16) |
                              (static_cast<std::uint32_t>(bytes[cursor + 3]) << 24);
  cursor += 4;
  return value;
}
[[nodiscard]] inline std::optional<float> unpack_f32(ByteView bytes, std::size_t& cursor) noexcept {
  const auto bits = unpack_u32(bytes, cursor);
  return bits ? std::optional<float>(std::bit_cast<float>(*bits)) : std::nullopt;
}
[[nodiscard]] inline std::optional<common::Guid> unpack_guid(ByteView bytes, std::size_t& cursor) noexcept {
  const auto raw = unpack_u32(bytes, cursor);
  return raw ? std::optional<common::Guid>(common::Guid{*raw}) : std::nullopt;
}

// ---- The operation sets over structures ---------------------------------------------------

/// A structure that appends its wire layout to a buffer.
template <typename T>
concept ProtocolPack = requires(const T& value, ByteBuffer& out) { value.pack(out); };

/// A structure that decodes from a slice at a cursor: `T::unpack(bytes, cursor)` returns the
/// value and advances the cursor past it, or returns nothing and leaves the cursor alone.
template <typename T>
concept ProtocolUnpack = requires(ByteView bytes, std::size_t& cursor) {
  { T::unpack(bytes, cursor) } -> std::same_as<std::optional<T>>;
};

}  // namespace sorrelwick::protocol
