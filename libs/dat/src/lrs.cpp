#include "sorrelwick/dat/lrs.hpp"

#include <algorithm>
#include <cstring>

namespace sorrelwick::dat {

namespace {
// The most output one stream byte can yield: a flag byte and eight references of 2 bytes each
// (17 bytes) produce 8 x 17 = 136 bytes, 8 per byte.
constexpr std::size_t kMaxExpansion = 8;
}  // namespace

std::vector<std::uint8_t> decompress_lrs(std::span<const std::uint8_t> input) {
  if (input.size() < 4) {
    return {input.begin(), input.end()};
  }
  const std::size_t size = static_cast<std::size_t>(input[0]) | static_cast<std::size_t>(input[1]) << 8 |
                           static_cast<std::size_t>(input[2]) << 16 | static_cast<std::size_t>(input[3]) << 24;
  const std::span<const std::uint8_t> stream = input.subspan(4);
  const std::size_t len = stream.size();
  // The output can never exceed what the stream can produce, so a hostile size costs nothing.
  const std::size_t capacity = std::min(size, len * kMaxExpansion);
  std::vector<std::uint8_t> out(capacity);
  std::uint8_t* const dst = out.data();

  std::size_t n = 0;
  std::size_t i = 0;
  unsigned flags = 0;
  unsigned mask = 0;
  while (i < len && n < capacity) {
    if (mask == 0) {
      flags = stream[i++];
      mask = 0x80;
    }
    if ((flags & mask) != 0) {
      if (i + 1 >= len) break;  // a reference cut short by the end of the stream
      const std::size_t b0 = stream[i];
      const std::size_t b1 = stream[i + 1];
      const std::size_t distance = b0 + ((b1 & 0xF0) << 4);
      const std::size_t count = std::min<std::size_t>((b1 & 0x0F) + 2, capacity - n);
      if (distance == 0) break;  // end-of-stream marker
      if (n == 0) break;         // nothing to copy from yet: malformed
      if (distance <= n && distance >= count) {
        // The source lies wholly behind the destination: one copy does what the byte loop does.
        std::memcpy(dst + n, dst + n - distance, count);
        n += count;
      } else {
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
