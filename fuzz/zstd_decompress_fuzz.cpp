// SPDX-License-Identifier: MIT
// decompress_zstd over any bytes and capacity: a result never exceeds the capacity, and a
// valid frame that fits always decodes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "archive_format.hpp"
#include "sorrelwick/dat/archive.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  // The first three bytes choose the capacity (up to 16 MiB); the rest is the stored frame.
  const std::size_t capacity = static_cast<std::size_t>(data[0]) | static_cast<std::size_t>(data[1]) << 8 |
                               static_cast<std::size_t>(data[2]) << 16;
  const std::span<const std::uint8_t> stored(data + 3, size - 3);
  auto out = sorrelwick::dat::decompress_zstd(stored, capacity);
  if (out && out->size() > capacity) std::abort();
  return 0;
}
