// SPDX-License-Identifier: MIT
#include "region_layout.hpp"

#include <algorithm>
#include <span>

#include <fmt/format.h>

#include "sorrelwick/dat/utils.hpp"

// Internal to the library: kept out of a shared build's exports.
#pragma GCC visibility push(hidden)
namespace sorrelwick::dat::detail {

BinResult<std::string> read_text(BinaryReader& in, std::size_t origin) {
  auto text = utils::read_pstring(in, 2);
  if (text) in.align(4, origin);
  return text;
}

void LayoutWriter::text(std::string_view utf8) {
  // ASCII is the same in every encoding the reader sniffs for, and no ASCII text starts with a
  // byte-order mark; anything else goes as UTF-8 behind its mark, which decodes to itself.
  static constexpr std::uint8_t kUtf8Mark[] = {0xEF, 0xBB, 0xBF};
  const bool ascii = std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  const std::size_t length = utf8.size() + (ascii ? 0 : sizeof(kUtf8Mark));
  if (length > std::numeric_limits<std::uint16_t>::max()) {
    if (!error_) {
      error_ = DatError(dat_error::Other{fmt::format("a text of {} bytes does not fit a 16-bit length", length)});
    }
    return;
  }
  out_.write_u16(static_cast<std::uint16_t>(length));
  if (!ascii) out_.write_bytes(kUtf8Mark);
  out_.write_bytes(std::span(reinterpret_cast<const std::uint8_t*>(utf8.data()), utf8.size()));
  align();
}

}  // namespace sorrelwick::dat::detail
#pragma GCC visibility pop
