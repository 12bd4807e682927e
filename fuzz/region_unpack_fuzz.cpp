// Any bytes as a region record: reading must end in a region or a typed error, never a crash, an
// out-of-bounds read or an allocation the bytes did not pay for. A region that reads is written
// back and read again: from then on writing and reading must be exact inverses.

#include <cstddef>
#include <cstdint>
#include <span>

#include "sorrelwick/dat/region.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using sorrelwick::dat::Region;
  const auto region = Region::from_bytes(std::span(data, size));
  if (!region) {
    (void)region.error().to_string();
    return 0;
  }
  // Decoded texts may grow past what a 16-bit length holds (one byte can become three of UTF-8);
  // the writer refuses those, and there is nothing to compare.
  const auto written = region->to_bytes();
  if (!written) return 0;
  const auto reread = Region::from_bytes(*written);
  if (!reread) __builtin_trap();
  const auto rewritten = reread->to_bytes();
  if (!rewritten || *rewritten != *written) __builtin_trap();
  return 0;
}
