// SPDX-License-Identifier: MIT
#include "sorrelwick/dat/lrs.hpp"

#include <algorithm>
#include <cstring>

namespace sorrelwick::dat {

namespace {

// The most output one stream byte can yield: a flag byte and eight references of 2 bytes each
// (17 bytes) produce 8 x 17 = 136 bytes, 8 per byte.
constexpr std::size_t kMaxExpansion = 8;
// Room past the output's end for the fixed-size copies below, which may write up to 31 bytes
// beyond the item they copy. Those bytes are either overwritten by later items or cut off at
// the end; nothing ever reads them first, because reads only reach behind the write position.
constexpr std::size_t kSlack = 32;
constexpr std::size_t kMaxCount = 17;

// Copies `count` (2 to 17) bytes from `distance` back, where distance >= 8: in chunks no larger
// than the distance, so that each chunk's source is already final, as in a byte-by-byte copy.
inline void copy_match(std::uint8_t* dst, std::size_t distance, std::size_t count) {
  const std::uint8_t* src = dst - distance;
  if (distance >= 16) {
    std::memcpy(dst, src, 16);
    if (count > 16) std::memcpy(dst + 16, src + 16, 16);
  } else {
    for (std::size_t k = 0; k < count; k += 8) std::memcpy(dst + k, src + k, 8);
  }
}

}  // namespace

std::vector<std::uint8_t> decompress_lrs(std::span<const std::uint8_t> input) {
  if (input.size() < 4) {
    return {input.begin(), input.end()};
  }
  const std::size_t size = static_cast<std::size_t>(input[0]) | static_cast<std::size_t>(input[1]) << 8 |
                           static_cast<std::size_t>(input[2]) << 16 | static_cast<std::size_t>(input[3]) << 24;
  const std::uint8_t* const stream = input.data() + 4;
  const std::size_t len = input.size() - 4;
  // The output can never exceed what the stream can produce, so a hostile size costs nothing.
  const std::size_t capacity = std::min(size, len * kMaxExpansion);
  std::vector<std::uint8_t> out(capacity + kSlack);
  std::uint8_t* const dst = out.data();

  std::size_t n = 0;
  std::size_t i = 0;
  unsigned flags = 0;
  unsigned mask = 0;
  while (i < len && n < capacity) {
    if (mask == 0) {
      flags = stream[i++];
      mask = 0x80;
      if (flags == 0 && len - i >= 8) {
        // Eight literals, the common case in text and fresh data: one copy. Past the size, the
        // extra bytes land in the slack and are cut off, as the size check would have stopped.
        std::memcpy(dst + n, stream + i, 8);
        n = std::min(n + 8, capacity);
        i += 8;
        mask = 0;
        continue;
      }
    }
    if ((flags & mask) != 0) {
      if (i + 1 >= len) break;  // a reference cut short by the end of the stream
      const std::size_t b0 = stream[i];
      const std::size_t b1 = stream[i + 1];
      const std::size_t distance = b0 + ((b1 & 0xF0) << 4);
      const std::size_t count = std::min<std::size_t>((b1 & 0x0F) + 2, capacity - n);
      if (distance == 0) break;  // end-of-stream marker
      if (n == 0) break;         // nothing to copy from yet: malformed
      if (distance <= n && distance >= 8) {
        static_assert(kMaxCount + 15 <= kSlack, "copy_match writes up to 32 bytes");
        copy_match(dst + n, distance, count);
        n += count;
      } else {
        // Short distances repeat a pattern shorter than a chunk; a distance beyond the output
        // (malformed) copies from its first byte instead.
        for (std::size_t k = 0; k < count; ++k, ++n) {
          dst[n] = dst[distance <= n ? n - distance : 0];
        }
      }
      i += 2;
    } else {
      if (i >= len) break;  // the flag byte was the last byte: no literal follows
      dst[n++] = stream[i++];
    }
    mask >>= 1;
  }
  out.resize(n);
  return out;
}

}  // namespace sorrelwick::dat
