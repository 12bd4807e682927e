// SPDX-License-Identifier: MIT
// XpTable::from_bytes over any bytes (see table_fuzz.hpp for what is checked).

#include "table_fuzz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fuzz_table<sorrelwick::dat::XpTable>(data, size, [](const sorrelwick::dat::XpTable& table) {
    return sorrelwick::fixtures::encode_xp_table(table);
  });
}
