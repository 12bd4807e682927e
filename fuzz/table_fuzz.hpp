// SPDX-License-Identifier: MIT
#pragma once

// The shared body of the table fuzz targets: `Table::from_bytes` over any bytes gives a table or
// a DatError::BinRead naming the failing field, never a crash, an out-of-bounds read or an
// allocation the bytes did not pay for; a table that decodes encodes again to bytes that decode
// to the same table, bit for bit.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "sorrelwick/fixtures/dat_fixtures.hpp"

template <typename Table, typename Encode>
int fuzz_table(const std::uint8_t* data, std::size_t size, Encode encode) {
  using namespace sorrelwick::dat;
  const std::span<const std::uint8_t> bytes(data, size);
  auto table = Table::from_bytes(bytes);
  if (!table) {
    const auto* read_error = table.error().template get_if<dat_error::BinRead>();
    if (read_error == nullptr || read_error->error.context().empty()) std::abort();
    (void)table.error().to_string();
    return 0;
  }
  // Texts re-encode to at most 3 bytes per input byte; keep them within a 16-bit length.
  if (size < 20000) {
    // Compared as bytes, so that NaN fields compare by their bits.
    const auto encoded = encode(*table);
    auto again = Table::from_bytes(encoded);
    if (!again || encode(*again) != encoded) std::abort();
  }
  return 0;
}
