// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// Reading fixed little-endian binary layouts.
///
/// `BinaryReader` is a cursor over a byte span: every read checks what is left, decodes
/// little-endian and advances; a read that fails leaves the cursor where it was and returns a
/// `BinReadError` at that position ("failed to fill whole buffer" for a short buffer).
///
/// `RecordReader` reads one record field by field, declaratively:
///
///     BinResult<Vector3> read_vector3(BinaryReader& in) {
///       RecordReader r(in, "Vector3");
///       Vector3 v;
///       r.field("x", v.x).field("y", v.y).field("z", v.z);
///       return r.finish(std::move(v));
///     }
///
/// The first failing field stops the record: later fields are skipped, the error gains the frame
/// "While parsing field 'y' in Vector3", and `finish` returns it instead of a partial record and
/// puts the cursor back at the record's start. Nested records add their own frames, innermost
/// first. `align` measures from the record's start, not from the start of the buffer, and
/// `list` reads count-checked lists (a negative count fails before any element is read).

#include <algorithm>
#include <array>
#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <tl/expected.hpp>

#include "sorrelwick/dat/bin_read_error.hpp"

namespace sorrelwick::dat {

template <typename T>
using BinResult = tl::expected<T, BinReadError>;

/// Numbers a layout can hold: the fixed-width integers and the two IEEE float widths.
template <typename T>
concept BinaryNumber = (std::is_integral_v<T> && !std::is_same_v<T, bool>) || std::is_same_v<T, float> ||
                       std::is_same_v<T, double>;

/// The context frame of a failing field: "While parsing field 'level_count' in XpTable".
[[nodiscard]] std::string field_context(std::string_view record, std::string_view field);

/// A read cursor over bytes it does not own. Cheap to copy; the bytes must outlive it.
class BinaryReader {
 public:
  BinaryReader() = default;
  explicit BinaryReader(std::span<const std::uint8_t> bytes, std::size_t position = 0) noexcept
      : bytes_(bytes), position_(position) {}

  [[nodiscard]] std::span<const std::uint8_t> bytes() const noexcept { return bytes_; }
  [[nodiscard]] std::size_t size() const noexcept { return bytes_.size(); }
  [[nodiscard]] std::size_t position() const noexcept { return position_; }
  /// Bytes left after the position; 0 when the position lies at or past the end.
  [[nodiscard]] std::size_t remaining() const noexcept {
    return position_ < bytes_.size() ? bytes_.size() - position_ : 0;
  }
  [[nodiscard]] bool at_end() const noexcept { return remaining() == 0; }

  /// Moves the cursor. Like a seek on a file, the position may lie past the end; reads there fail.
  void set_position(std::size_t position) noexcept { position_ = position; }
  void seek_to_end() noexcept { position_ = bytes_.size(); }

  /// One little-endian number.
  template <BinaryNumber T>
  [[nodiscard]] BinResult<T> read() noexcept {
    if (remaining() < sizeof(T)) {
      return tl::unexpected(unexpected_end());
    }
    T value = load<T>(bytes_.data() + position_);
    position_ += sizeof(T);
    return value;
  }
  [[nodiscard]] BinResult<std::uint8_t> read_u8() noexcept { return read<std::uint8_t>(); }
  [[nodiscard]] BinResult<std::uint16_t> read_u16() noexcept { return read<std::uint16_t>(); }
  [[nodiscard]] BinResult<std::uint32_t> read_u32() noexcept { return read<std::uint32_t>(); }
  [[nodiscard]] BinResult<std::uint64_t> read_u64() noexcept { return read<std::uint64_t>(); }
  [[nodiscard]] BinResult<std::int8_t> read_i8() noexcept { return read<std::int8_t>(); }
  [[nodiscard]] BinResult<std::int16_t> read_i16() noexcept { return read<std::int16_t>(); }
  [[nodiscard]] BinResult<std::int32_t> read_i32() noexcept { return read<std::int32_t>(); }
  [[nodiscard]] BinResult<std::int64_t> read_i64() noexcept { return read<std::int64_t>(); }
  [[nodiscard]] BinResult<float> read_f32() noexcept { return read<float>(); }
  [[nodiscard]] BinResult<double> read_f64() noexcept { return read<double>(); }

  /// The next `count` bytes, as a view into the buffer.
  [[nodiscard]] BinResult<std::span<const std::uint8_t>> read_bytes(std::size_t count) noexcept {
    if (remaining() < count) {
      return tl::unexpected(unexpected_end());
    }
    auto out = bytes_.subspan(position_, count);
    position_ += count;
    return out;
  }

  /// The next N bytes, copied (a magic number, a fixed-size label).
  template <std::size_t N>
  [[nodiscard]] BinResult<std::array<std::uint8_t, N>> read_array() noexcept {
    if (remaining() < N) {
      return tl::unexpected(unexpected_end());
    }
    std::array<std::uint8_t, N> out{};
    std::memcpy(out.data(), bytes_.data() + position_, N);
    position_ += N;
    return out;
  }

  /// Advances `count` bytes; fails, unmoved, when fewer are left.
  [[nodiscard]] BinResult<void> skip(std::size_t count) noexcept {
    if (remaining() < count) {
      return tl::unexpected(unexpected_end());
    }
    position_ += count;
    return {};
  }

  /// Advances to the next multiple of `alignment` counted from `origin` (no move when already
  /// there). Never fails: like a seek, it may pass the end, and the next read fails.
  void align(std::size_t alignment, std::size_t origin = 0) noexcept {
    if (alignment > 1 && position_ >= origin) {
      const std::size_t misalign = (position_ - origin) % alignment;
      if (misalign != 0) position_ += alignment - misalign;
    }
  }

  /// The unexpected-end error ("failed to fill whole buffer") at the current position.
  [[nodiscard]] BinReadError unexpected_end() const { return BinReadError::io(IoError::unexpected_eof(), position_); }
  /// An assertion-type error at the current position.
  [[nodiscard]] BinReadError assertion(std::string message) const {
    return BinReadError::assertion(std::move(message), position_);
  }

  /// Decodes a little-endian number from `p` (no bounds check).
  template <BinaryNumber T>
  [[nodiscard]] static T load(const std::uint8_t* p) noexcept {
    using U = std::conditional_t<sizeof(T) == 1, std::uint8_t,
              std::conditional_t<sizeof(T) == 2, std::uint16_t,
              std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>>>;
    U bits = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) {
      bits = static_cast<U>(bits | static_cast<U>(static_cast<U>(p[i]) << (8 * i)));
    }
    return std::bit_cast<T>(bits);
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t position_ = 0;
};

/// The message of a negative list count: "count -1 out of range".
[[nodiscard]] std::string count_out_of_range_message(std::int64_t count);

/// Reads `count` numbers. A negative count fails before anything is read, with an assertion at
/// the current position ("count -1 out of range"); a list longer than the bytes left fails with
/// the unexpected-end error at the element that does not fit, cursor unmoved. Signed counts
/// are passed as formed by the layout (e.g. `wrapping_add(count, 1)`), unsigned ones as they are.
template <BinaryNumber T>
[[nodiscard]] BinResult<std::vector<T>> read_list(BinaryReader& in, std::int64_t count) {
  if (count < 0) {
    return tl::unexpected(in.assertion(count_out_of_range_message(count)));
  }
  const auto n = static_cast<std::uint64_t>(count);
  if (n > in.remaining() / sizeof(T)) {
    // Report where element-by-element reading would have stopped, without moving.
    BinaryReader probe = in;
    probe.set_position(in.position() + in.remaining() / sizeof(T) * sizeof(T));
    return tl::unexpected(probe.unexpected_end());
  }
  std::vector<T> out(static_cast<std::size_t>(n));
  const std::uint8_t* p = in.bytes().data() + in.position();
  for (std::size_t i = 0; i < out.size(); ++i) {
    out[i] = BinaryReader::load<T>(p + i * sizeof(T));
  }
  in.set_position(in.position() + out.size() * sizeof(T));
  return out;
}

/// Reads `count` elements with `read_one` (BinaryReader& -> BinResult<T>); the first failure
/// ends the list. Negative counts fail as for numbers. Memory is reserved only for as many
/// elements as the bytes left could hold at `min_element_size` bytes each.
template <typename F>
  requires std::invocable<F&, BinaryReader&>
[[nodiscard]] auto read_list(BinaryReader& in, std::int64_t count, F&& read_one, std::size_t min_element_size = 1)
    -> BinResult<std::vector<typename std::invoke_result_t<F&, BinaryReader&>::value_type>> {
  using T = typename std::invoke_result_t<F&, BinaryReader&>::value_type;
  if (count < 0) {
    return tl::unexpected(in.assertion(count_out_of_range_message(count)));
  }
  std::vector<T> out;
  const std::uint64_t n = static_cast<std::uint64_t>(count);
  out.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(n, in.remaining() / std::max<std::size_t>(1, min_element_size))));
  for (std::uint64_t i = 0; i < n; ++i) {
    auto element = read_one(in);
    if (!element) {
      return tl::unexpected(std::move(element.error()));
    }
    out.push_back(std::move(*element));
  }
  return out;
}

/// Signed 32-bit addition that wraps, as the layouts form "count + 1".
[[nodiscard]] constexpr std::int32_t wrapping_add(std::int32_t a, std::int32_t b) noexcept {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

/// Reads one record field by field. See the top of this file.
///
/// After the first failure every later step is skipped (fields keep the values they had), so a
/// reader is written as a straight list of fields and checked once, at `finish`.
class RecordReader {
 public:
  /// Starts the record `record` at the cursor's current position; `align` counts from there.
  RecordReader(BinaryReader& in, std::string_view record) noexcept
      : in_(in), record_(record), start_(in.position()), align_origin_(start_) {}
  /// As above, for a record nested in an enclosing one whose layout aligns from its own start,
  /// `align_origin`.
  RecordReader(BinaryReader& in, std::string_view record, std::size_t align_origin) noexcept
      : in_(in), record_(record), start_(in.position()), align_origin_(align_origin) {}
  RecordReader(const RecordReader&) = delete;
  RecordReader& operator=(const RecordReader&) = delete;

  [[nodiscard]] bool ok() const noexcept { return !error_; }
  explicit operator bool() const noexcept { return ok(); }
  [[nodiscard]] BinaryReader& in() noexcept { return in_; }
  /// Where the record starts in the buffer.
  [[nodiscard]] std::size_t start() const noexcept { return start_; }
  [[nodiscard]] std::string_view record() const noexcept { return record_; }

  /// Reads one little-endian number into `out`.
  template <BinaryNumber T>
  RecordReader& field(std::string_view name, T& out) {
    return field(name, out, [](BinaryReader& in) { return in.read<T>(); });
  }

  /// Reads a field with `read` (`BinaryReader& -> BinResult<U>`) and stores it in `out` (which may
  /// be a `std::optional<U>`). Nested records, strings and maps go through here.
  template <typename T, typename F>
    requires std::invocable<F&, BinaryReader&>
  RecordReader& field(std::string_view name, T& out, F&& read) {
    if (error_) return *this;
    auto value = std::invoke(read, in_);
    if (!value) {
      fail(name, std::move(value.error()));
    } else {
      out = std::move(*value);
    }
    return *this;
  }

  /// Runs `check` (BinaryReader& -> BinResult<void>) as the field `name`: a magic number, a
  /// reserved byte, anything read and not kept.
  template <typename F>
    requires std::invocable<F&, BinaryReader&>
  RecordReader& check(std::string_view name, F&& check) {
    if (error_) return *this;
    if (auto r = std::invoke(check, in_); !r) {
      fail(name, std::move(r.error()));
    }
    return *this;
  }

  /// A list of `count` numbers (see `read_list`).
  template <BinaryNumber T>
  RecordReader& list(std::string_view name, std::vector<T>& out, std::int64_t count) {
    return field(name, out, [count](BinaryReader& in) { return read_list<T>(in, count); });
  }

  /// A list of `count` elements read with `read_one` (see `read_list`).
  template <typename T, typename F>
  RecordReader& list(std::string_view name, std::vector<T>& out, std::int64_t count, F&& read_one,
                     std::size_t min_element_size = 1) {
    return field(name, out, [&](BinaryReader& in) { return read_list(in, count, read_one, min_element_size); });
  }

  /// Advances to the next multiple of `alignment` counted from the record's start (or from the
  /// origin given at construction).
  RecordReader& align(std::size_t alignment = 4) noexcept {
    if (!error_) in_.align(alignment, align_origin_);
    return *this;
  }

  /// Stops the record with `error` as the failure of field `name` (a value the layout forbids).
  void fail(std::string_view name, BinReadError error) {
    if (!error_) error_ = std::move(error).with_context(field_context(record_, name));
  }

  /// The record, or the first failure; on failure the cursor goes back to the record's start.
  template <typename T>
  [[nodiscard]] BinResult<std::decay_t<T>> finish(T&& value) {
    if (error_) {
      in_.set_position(start_);
      return tl::unexpected(std::move(*error_));
    }
    return std::forward<T>(value);
  }
  [[nodiscard]] BinResult<void> finish() {
    if (error_) {
      in_.set_position(start_);
      return tl::unexpected(std::move(*error_));
    }
    return {};
  }

 private:
  BinaryReader& in_;
  std::string_view record_;
  std::size_t start_;
  std::size_t align_origin_;
  std::optional<BinReadError> error_;
};

}  // namespace sorrelwick::dat
