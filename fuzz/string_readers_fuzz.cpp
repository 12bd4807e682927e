// SPDX-License-Identifier: MIT
// The data-file string readers over any bytes: each read succeeds with valid UTF-8 or fails with
// its typed error, and the cursor lands where the readers promise.
//
// The first byte picks the reader for each step (its low bits: PString of length size 0 to 5,
// or the scrambled string); the rest is the buffer, read until it ends or a read fails.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "sorrelwick/dat/utils.hpp"

namespace {

// Valid UTF-8 decodes to itself behind a UTF-8 mark.
void check_utf8(const std::string& text) {
  std::vector<std::uint8_t> marked = {0xEF, 0xBB, 0xBF};
  marked.insert(marked.end(), text.begin(), text.end());
  if (sorrelwick::dat::utils::decode_text(marked) != text) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace sorrelwick::dat;
  if (size == 0) return 0;
  std::uint8_t choice = data[0];
  BinaryReader cursor(std::span<const std::uint8_t>(data + 1, size - 1));
  check_utf8(utils::decode_text(cursor.bytes()));
  for (int step = 0; step < 64 && !cursor.at_end(); ++step) {
    const std::size_t before = cursor.position();
    const unsigned pick = choice % 7;
    choice = static_cast<std::uint8_t>((choice >> 3) | (choice << 5));
    auto text = pick == 6 ? utils::read_obfuscated_string(cursor) : utils::read_pstring(cursor, pick);
    if (text) {
      check_utf8(*text);
      if (cursor.position() <= before || cursor.position() > cursor.size()) std::abort();
      continue;
    }
    (void)text.error().to_string();
    const bool supported = pick == 1 || pick == 2 || pick == 4 || pick == 6;
    if (!supported) {
      if (text.error().kind() != BinReadError::Kind::Assertion || cursor.position() != before) std::abort();
    } else if (text.error().kind() != BinReadError::Kind::Io ||
               (cursor.position() != before && cursor.position() != cursor.size())) {
      std::abort();
    }
    break;
  }
  return 0;
}
