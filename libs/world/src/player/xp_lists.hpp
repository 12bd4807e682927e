// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace sorrelwick::world::player {

// The entry for the rank after `ranks`, when the list reaches that far. The index is formed in
// 64 bits: at ranks 0xFFFFFFFF a 32-bit ranks + 1 would wrap round to the first entry.
template <typename T>
[[nodiscard]] std::optional<std::uint32_t> next_level_xp(std::span<const T> list, std::uint32_t ranks) {
  const std::uint64_t index = static_cast<std::uint64_t>(ranks) + 1;
  if (index >= list.size()) {
    return std::nullopt;
  }
  return static_cast<std::uint32_t>(list[static_cast<std::size_t>(index)]);
}

}  // namespace sorrelwick::world::player
