// SPDX-License-Identifier: MIT
#pragma once

// A scratch cursor for decoding a structure from several reads: reads advance a private copy of
// the caller's cursor and stop at the first underrun; the caller's cursor is written back only
// when the whole structure decoded, which keeps the "unchanged on failure" promise of every
// unpack.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "sorrelwick/protocol/wire.hpp"

namespace sorrelwick::protocol::detail {

class UnpackCursor {
 public:
  UnpackCursor(ByteView bytes, std::size_t cursor) noexcept : bytes_(bytes), pos_(cursor) {}

  [[nodiscard]] bool ok() const noexcept { return ok_; }
  [[nodiscard]] std::size_t position() const noexcept { return pos_; }
  [[nodiscard]] ByteView bytes() const noexcept { return bytes_; }
  void fail() noexcept { ok_ = false; }

  UnpackCursor& u8(std::uint8_t& out) noexcept { return read(out, unpack_u8); }
  UnpackCursor& u16(std::uint16_t& out) noexcept { return read(out, unpack_u16); }
  UnpackCursor& u32(std::uint32_t& out) noexcept { return read(out, unpack_u32); }
  UnpackCursor& f32(float& out) noexcept { return read(out, unpack_f32); }
  UnpackCursor& guid(common::Guid& out) noexcept { return read(out, unpack_guid); }

  /// A nested structure with its own `unpack`.
  template <ProtocolUnpack T>
  UnpackCursor& nested(T& out) {
    if (ok_) {
      if (auto value = T::unpack(bytes_, pos_)) {
        out = std::move(*value);
      } else {
        ok_ = false;
      }
    }
    return *this;
  }

  /// Writes the position back to `cursor` and returns `value` when every read succeeded.
  template <typename T>
  [[nodiscard]] std::optional<T> finish(std::size_t& cursor, T&& value) {
    if (!ok_) {
      return std::nullopt;
    }
    cursor = pos_;
    return std::optional<T>(std::forward<T>(value));
  }

 private:
  template <typename V, typename F>
  UnpackCursor& read(V& out, F reader) noexcept {
    if (ok_) {
      if (auto value = reader(bytes_, pos_)) {
        out = *value;
      } else {
        ok_ = false;
      }
    }
    return *this;
  }

  ByteView bytes_;
  std::size_t pos_;
  bool ok_ = true;
};

}  // namespace sorrelwick::protocol::detail
