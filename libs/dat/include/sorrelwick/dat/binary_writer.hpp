// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// Writing fixed little-endian binary layouts: the counterpart of `BinaryReader`.
///
/// `BinaryWriter` is a cursor over a growable byte buffer that it owns. Bytes go at the cursor's
/// position, overwriting or extending the buffer; a cursor placed beyond the end first fills the
/// gap with zero bytes. Writing into memory cannot fail (running out of memory is fatal), so the
/// writes return nothing.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <utility>
#include <vector>

#include "sorrelwick/dat/binary_reader.hpp"

namespace sorrelwick::dat {

class BinaryWriter {
 public:
  BinaryWriter() = default;
  /// Continues `buffer` with the cursor at `position` (default: at its start, as a fresh cursor
  /// over an existing buffer would be).
  explicit BinaryWriter(std::vector<std::uint8_t> buffer, std::size_t position = 0) noexcept
      : buffer_(std::move(buffer)), position_(position) {}

  [[nodiscard]] const std::vector<std::uint8_t>& bytes() const noexcept { return buffer_; }
  /// Hands the buffer over and leaves the writer empty.
  [[nodiscard]] std::vector<std::uint8_t> take() && noexcept { return std::move(buffer_); }

  [[nodiscard]] std::size_t position() const noexcept { return position_; }
  [[nodiscard]] std::size_t size() const noexcept { return buffer_.size(); }
  /// Moves the cursor; it may lie past the end (the gap is zero-filled at the next write).
  void set_position(std::size_t position) noexcept { position_ = position; }

  template <BinaryNumber T>
  void write(T value) {
    std::uint8_t raw[sizeof(T)];
    store(raw, value);
    write_bytes(std::span<const std::uint8_t>(raw, sizeof(T)));
  }
  void write_u8(std::uint8_t v) { write(v); }
  void write_u16(std::uint16_t v) { write(v); }
  void write_u32(std::uint32_t v) { write(v); }
  void write_u64(std::uint64_t v) { write(v); }
  void write_i8(std::int8_t v) { write(v); }
  void write_i16(std::int16_t v) { write(v); }
  void write_i32(std::int32_t v) { write(v); }
  void write_i64(std::int64_t v) { write(v); }
  void write_f32(float v) { write(v); }
  void write_f64(double v) { write(v); }

  void write_bytes(std::span<const std::uint8_t> bytes) {
    const std::size_t end = position_ + bytes.size();
    if (end > buffer_.size()) buffer_.resize(end);  // zero-fills any gap before position_
    if (!bytes.empty()) std::memcpy(buffer_.data() + position_, bytes.data(), bytes.size());
    position_ = end;
  }

  /// Writes zero bytes up to the next multiple of `alignment` counted from `origin` (the record's
  /// start), mirroring `BinaryReader::align`.
  void align(std::size_t alignment, std::size_t origin = 0) {
    if (alignment > 1 && position_ >= origin) {
      const std::size_t misalign = (position_ - origin) % alignment;
      if (misalign != 0) {
        static constexpr std::uint8_t kZeros[16] = {};
        std::size_t pad = alignment - misalign;
        while (pad > 0) {
          const std::size_t n = pad < sizeof(kZeros) ? pad : sizeof(kZeros);
          write_bytes(std::span<const std::uint8_t>(kZeros, n));
          pad -= n;
        }
      }
    }
  }

  /// Encodes a little-endian number at `p`.
  template <BinaryNumber T>
  static void store(std::uint8_t* p, T value) noexcept {
    using U = std::conditional_t<sizeof(T) == 1, std::uint8_t,
              std::conditional_t<sizeof(T) == 2, std::uint16_t,
              std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>>>;
    const U bits = std::bit_cast<U>(value);
    for (std::size_t i = 0; i < sizeof(T); ++i) p[i] = static_cast<std::uint8_t>(bits >> (8 * i));
  }

 private:
  std::vector<std::uint8_t> buffer_;
  std::size_t position_ = 0;
};

}  // namespace sorrelwick::dat
