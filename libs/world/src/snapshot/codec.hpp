// SPDX-License-Identifier: MIT
#pragma once

// The two ends of the snapshot payload: `Encoder` appends values to a byte buffer, `Decoder` reads
// them back with every read checked. Both offer the same operations, so that each record's layout
// is written once, as a function template over the two (`field(io, value)`), and the reader can
// never read a layout other than the one the writer wrote.
//
// The encoder is handed the world through the same non-const references as the decoder, but only
// ever reads: mutating calls sit behind `if constexpr (IO::kReading)`.
//
// Every value is little-endian; floats travel as their bit patterns, so NaNs, signed zeros and
// denormals come back exactly. Counts are 32-bit. The decoder is sticky: after the first failure
// every read yields zero and nothing is allocated, and the failure (what, and at which offset of
// the payload) is reported once the record ends.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "sorrelwick/dat/binary_writer.hpp"

namespace sorrelwick::world::snapshot::detail {

class Encoder {
 public:
  static constexpr bool kReading = false;

  /// Appends to `out`. The buffer's size runs ahead of the bytes written, a step at a time within
  /// its capacity (so that the zeros a step costs are still in cache when they are overwritten);
  /// `finish` trims it to what was written.
  explicit Encoder(std::vector<std::uint8_t>& out) : out_(out), at_(out.size()) { grow(0); }
  Encoder(const Encoder&) = delete;
  Encoder& operator=(const Encoder&) = delete;

  /// The buffer holds exactly the bytes written. Call once, after the last value.
  void finish() { out_.resize(at_); }

  template <typename T>
    requires(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>)
  [[gnu::always_inline]] void num(T& value) {
    dat::BinaryWriter::store(room(sizeof(T)), value);
    at_ += sizeof(T);
  }
  [[gnu::always_inline]] void boolean(bool& value) {
    *room(1) = value ? 1 : 0;
    ++at_;
  }
  /// A count of elements; `min_bytes` is what each takes at least (the decoder's bound).
  void count(std::size_t& n, std::size_t /*min_bytes*/) {
    auto v = static_cast<std::uint32_t>(n);
    num(v);
  }
  void bytes(std::span<const std::uint8_t> data) {
    if (data.empty()) return;
    std::memcpy(room(data.size()), data.data(), data.size());
    at_ += data.size();
  }
  void text(std::string& s) {
    std::size_t n = s.size();
    count(n, 1);
    bytes({reinterpret_cast<const std::uint8_t*>(s.data()), s.size()});
  }
  /// The next `n` bytes, for the caller to fill in full: a run of fixed-size values written
  /// with one check for room.
  [[gnu::always_inline]] std::uint8_t* append(std::size_t n) {
    std::uint8_t* p = room(n);
    at_ += n;
    return p;
  }
  /// Records only fail while reading.
  void fail(std::string_view /*reason*/) {}
  [[nodiscard]] bool failed() const noexcept { return false; }
  [[nodiscard]] std::size_t offset() const noexcept { return at_; }

  // A record: a four-character tag and a 64-bit length, filled in when it ends.
  std::size_t begin_record(const char (&tag)[5]) {
    bytes({reinterpret_cast<const std::uint8_t*>(tag), 4});
    std::uint64_t length = 0;
    num(length);
    return at_;
  }
  void end_record(std::size_t start) {
    dat::BinaryWriter::store(base_ + start - 8, static_cast<std::uint64_t>(at_ - start));
  }

 private:
  static constexpr std::size_t kMinRoom = 4096;
  static constexpr std::size_t kStep = 64 * 1024;

  // Where the next `n` bytes go: room for them at the end, growing the buffer geometrically.
  [[gnu::always_inline]] std::uint8_t* room(std::size_t n) {
    if (end_ - at_ < n) [[unlikely]] grow(n);
    return base_ + at_;
  }
  [[gnu::noinline]] void grow(std::size_t n) {
    const std::size_t step = std::max(out_.size() + kStep, at_ + n);
    if (step <= out_.capacity()) {
      out_.resize(step);
    } else {
      out_.resize(std::max(out_.capacity() * 2, at_ + n + kMinRoom));
    }
    base_ = out_.data();
    end_ = out_.size();
  }

  std::vector<std::uint8_t>& out_;
  std::uint8_t* base_ = nullptr;
  std::size_t at_ = 0;   // bytes written
  std::size_t end_ = 0;  // bytes the buffer holds
};

class Decoder {
 public:
  static constexpr bool kReading = true;

  explicit Decoder(std::span<const std::uint8_t> in) : in_(in) {}

  template <typename T>
    requires(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>)
  [[gnu::always_inline]] void num(T& value) {
    if (!take(sizeof(T))) [[unlikely]] {
      value = T{};
      return;
    }
    value = dat::BinaryReader::load<T>(in_.data() + at_ - sizeof(T));
  }
  [[gnu::always_inline]] void boolean(bool& value) {
    std::uint8_t b = 0;
    num(b);
    if (b > 1) [[unlikely]] fail("a boolean is neither 0 nor 1");
    value = b == 1;
  }
  /// A count whose elements take at least `min_bytes` each: a count that the bytes left cannot
  /// hold fails before anything is allocated for it.
  [[gnu::always_inline]] void count(std::size_t& n, std::size_t min_bytes) {
    std::uint32_t v = 0;
    num(v);
    n = v;
    if (failed_) [[unlikely]] {
      n = 0;
      return;
    }
    if (min_bytes > 0 && n > remaining() / min_bytes) [[unlikely]] {
      fail_count(n);
      n = 0;
    }
  }
  /// The next `n` bytes without reading them, or null when they are not all there (or after a
  /// failure). `skip(n)` then reads them; `rewind(offset)` goes back to an earlier offset.
  [[nodiscard]] const std::uint8_t* peek(std::size_t n) const noexcept {
    return failed_ || remaining() < n ? nullptr : in_.data() + at_;
  }
  void skip(std::size_t n) noexcept { at_ += n; }
  void rewind(std::size_t offset) noexcept {
    if (!failed_) at_ = offset;
  }
  /// A view of the next `n` bytes (empty after a failure).
  std::span<const std::uint8_t> bytes(std::size_t n) {
    if (!take(n)) return {};
    return in_.subspan(at_ - n, n);
  }
  void text(std::string& s) {
    const std::string_view v = text_view();
    s.assign(v.data(), v.size());
  }
  /// A text as a view into the payload, valid while the payload is.
  std::string_view text_view() {
    std::size_t n = 0;
    count(n, 1);
    const auto b = bytes(n);
    return {reinterpret_cast<const char*>(b.data()), b.size()};
  }

  [[gnu::noinline]] void fail(std::string_view reason) {
    if (!failed_) {
      failed_ = true;
      fail_offset_ = at_;
      reason_ = std::string(reason);
    }
  }
  [[nodiscard]] bool failed() const noexcept { return failed_; }
  [[nodiscard]] std::size_t offset() const noexcept { return at_; }
  [[nodiscard]] std::size_t fail_offset() const noexcept { return fail_offset_; }
  [[nodiscard]] const std::string& reason() const noexcept { return reason_; }
  [[nodiscard]] std::size_t remaining() const noexcept { return in_.size() - at_; }

  /// Reads a record's tag and length; the record must be `tag` and lie within the payload.
  /// Returns where it ends.
  std::size_t begin_record(const char (&tag)[5]) {
    const auto got = bytes(4);
    if (failed_) return at_;
    if (std::memcmp(got.data(), tag, 4) != 0) {
      fail(std::string("expected the record ") + tag);
      return at_;
    }
    std::uint64_t length = 0;
    num(length);
    if (!failed_ && length > remaining()) fail("the record's length runs past the payload");
    return failed_ ? at_ : at_ + static_cast<std::size_t>(length);
  }
  /// The record must end exactly at `end`.
  void end_record(std::size_t end) {
    if (!failed_ && at_ != end) fail("the record holds " + std::to_string(end - at_) + " bytes more than it should");
    if (!failed_ && at_ > end) fail("the record runs past its length");
  }

 private:
  [[gnu::always_inline]] bool take(std::size_t n) {
    if (failed_ || remaining() < n) [[unlikely]] return take_failed();
    at_ += n;
    return true;
  }
  [[gnu::noinline]] bool take_failed() {
    if (!failed_) fail("the payload ends inside a value");
    return false;
  }
  [[gnu::noinline]] void fail_count(std::size_t n) { fail("a count of " + std::to_string(n) + " exceeds the bytes left"); }

  std::span<const std::uint8_t> in_;
  std::size_t at_ = 0;
  bool failed_ = false;
  std::size_t fail_offset_ = 0;
  std::string reason_;
};

}  // namespace sorrelwick::world::snapshot::detail
