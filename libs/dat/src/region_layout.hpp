// SPDX-License-Identifier: MIT
#pragma once

// What the region's layouts share: texts (a PString with a 16-bit length, then an alignment
// step) and lists (a u32 count, then the elements), read and written.

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sorrelwick/dat/binary_reader.hpp"
#include "sorrelwick/dat/binary_writer.hpp"
#include "sorrelwick/dat/error.hpp"

// Internal to the library: kept out of a shared build's exports.
#pragma GCC visibility push(hidden)
namespace sorrelwick::dat::detail {

/// A text and the alignment step that always follows it, counted from `origin`.
[[nodiscard]] BinResult<std::string> read_text(BinaryReader& in, std::size_t origin);

/// A u32 count, then that many elements read by `read_one`. Storage is reserved only for as many
/// elements as the bytes left could hold at `min_element_size` each, so a hostile count costs
/// nothing before the bytes run out.
template <typename F>
[[nodiscard]] auto read_counted(BinaryReader& in, F&& read_one, std::size_t min_element_size) {
  using List = decltype(read_list(in, 0, read_one, min_element_size));
  const std::size_t start = in.position();
  auto count = in.read_u32();
  if (!count) return List(tl::unexpected(std::move(count.error())));
  auto list = read_list(in, std::int64_t{*count}, read_one, min_element_size);
  if (!list) in.set_position(start);
  return list;
}

/// A u32 count, then that many numbers.
template <BinaryNumber T>
[[nodiscard]] BinResult<std::vector<T>> read_counted_numbers(BinaryReader& in) {
  const std::size_t start = in.position();
  auto count = in.read_u32();
  if (!count) return tl::unexpected(std::move(count.error()));
  auto list = read_list<T>(in, std::int64_t{*count});
  if (!list) in.set_position(start);
  return list;
}

/// The count of a list being written. A list of more than 2^32 - 1 elements cannot be held in
/// memory in the first place, let alone come from a file.
inline void write_count(BinaryWriter& out, std::size_t size) {
  assert(size <= std::numeric_limits<std::uint32_t>::max());
  out.write_u32(static_cast<std::uint32_t>(size));
}

/// Writes one record of the region's layouts, keeping the first failure (a text too long for its
/// length field); later writes still happen, and `finish` reports the failure.
class LayoutWriter {
 public:
  LayoutWriter(BinaryWriter& out, std::size_t origin) noexcept : out_(out), origin_(origin) {}

  [[nodiscard]] BinaryWriter& out() noexcept { return out_; }
  [[nodiscard]] std::size_t origin() const noexcept { return origin_; }

  /// A text and its alignment step.
  void text(std::string_view utf8);
  void align() { out_.align(4, origin_); }
  template <typename T>
  void count(const std::vector<T>& list) {
    write_count(out_, list.size());
  }
  /// Keeps the failure of a nested record's `pack`.
  void nested(DatResult<void> result) {
    if (!result && !error_) error_ = std::move(result.error());
  }

  [[nodiscard]] DatResult<void> finish() {
    if (error_) return tl::unexpected(std::move(*error_));
    return {};
  }

 private:
  BinaryWriter& out_;
  std::size_t origin_;
  std::optional<DatError> error_;
};

}  // namespace sorrelwick::dat::detail
#pragma GCC visibility pop
