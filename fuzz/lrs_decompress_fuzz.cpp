// SPDX-License-Identifier: MIT
// decompress_lrs over any bytes: never reads or writes outside its input and output (ASan
// watches), never produces more than the size it was given or than the stream could produce,
// and undoes the test compressor exactly.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "sorrelwick/dat/lrs.hpp"
#include "sorrelwick/fixtures/dat_fixtures.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  const auto out = sorrelwick::dat::decompress_lrs(input);
  if (size < 4) {
    if (out.size() != size || !std::equal(out.begin(), out.end(), data)) std::abort();
  } else {
    const std::uint64_t declared = data[0] | data[1] << 8 | data[2] << 16 | std::uint64_t{data[3]} << 24;
    if (out.size() > declared || out.size() > (size - 4) * 8) std::abort();
  }
  // The same bytes as plain data: compressing then decompressing gives them back.
  const auto packed = sorrelwick::fixtures::compress_lrs(input);
  const auto back = sorrelwick::dat::decompress_lrs(packed);
  if (back.size() != size || !std::equal(back.begin(), back.end(), data)) std::abort();
  return 0;
}
