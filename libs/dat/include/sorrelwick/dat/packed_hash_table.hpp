// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// The packed hash table of the game's portal records: an unsigned 16-bit entry count, an
/// unsigned 16-bit bucket count (read and ignored), then the entries one after another, each a
/// 32-bit key followed by the value's own layout.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <type_traits>

#include <absl/container/flat_hash_map.h>

#include "sorrelwick/dat/binary_reader.hpp"

namespace sorrelwick::dat {

/// A decoded packed hash table: the value of each key. A later entry with a key already present
/// replaces the earlier one.
template <typename V>
using PackedHashTable = absl::flat_hash_map<std::uint32_t, V>;

/// Reads a packed hash table whose values `read_value` (BinaryReader& -> BinResult<V>) decodes.
/// The first failure ends the table. The map is pre-sized for the entry count plus
/// `extra_capacity`, but never for more entries than the bytes left could hold (each entry needs
/// its 4-byte key and `min_value_size` bytes), so a hostile count costs nothing.
template <typename F>
  requires std::invocable<F&, BinaryReader&>
[[nodiscard]] auto read_packed_hash_table(BinaryReader& in, F&& read_value, std::size_t extra_capacity = 0,
                                          std::size_t min_value_size = 0)
    -> BinResult<PackedHashTable<typename std::invoke_result_t<F&, BinaryReader&>::value_type>> {
  using V = typename std::invoke_result_t<F&, BinaryReader&>::value_type;
  if (in.remaining() < 4) {
    return tl::unexpected(in.unexpected_end());
  }
  const std::uint16_t count = *in.read_u16();
  (void)*in.read_u16();  // bucket_count: the game's own hashing detail, not needed to decode
  PackedHashTable<V> table;
  table.reserve(std::min<std::size_t>(count, in.remaining() / (4 + min_value_size)) + extra_capacity);
  for (std::uint32_t i = 0; i < count; ++i) {
    auto key = in.read_u32();
    if (!key) {
      return tl::unexpected(std::move(key.error()));
    }
    auto value = std::invoke(read_value, in);
    if (!value) {
      return tl::unexpected(std::move(value.error()));
    }
    table.insert_or_assign(*key, std::move(*value));
  }
  return table;
}

}  // namespace sorrelwick::dat
