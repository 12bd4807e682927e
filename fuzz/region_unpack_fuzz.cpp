// SPDX-License-Identifier: MIT
// Any bytes as a region record: reading must end in a region or a typed error, never a crash, an
// out-of-bounds read or an allocation the bytes did not pay for; a failed read leaves the cursor
// where the record started (no part of a region is taken). A region that reads is written back
// and read again: from then on writing and reading must be exact inverses.

#include <cstddef>
#include <cstdint>
#include <span>

#include "sorrelwick/dat/region.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using sorrelwick::dat::Region;
  sorrelwick::dat::BinaryReader cursor(std::span(data, size));
  if (auto unpacked = Region::unpack(cursor); !unpacked && cursor.position() != 0) __builtin_trap();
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
