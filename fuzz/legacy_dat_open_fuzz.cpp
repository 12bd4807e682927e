// SPDX-License-Identifier: MIT
// Any bytes as a legacy data file: opening walks the whole directory and every entry is then
// read. Each must end in a value or a DatError, never a crash, an out-of-bounds read, a walk
// that does not end, or an allocation the bytes did not pay for. A file that reads is whole: an
// uncompressed one has exactly the size its entry records, and the raw chain read agrees with
// `get_file`.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "sorrelwick/dat/dat_database.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace sorrelwick::dat;
  auto db = DatDatabase::from_source(std::make_shared<MemorySource>(std::vector<std::uint8_t>(data, data + size)));
  if (!db) {
    (void)db.error().to_string();
    return 0;
  }
  for (const auto& entry : db->sorted_entries()) {
    auto contents = db->get_file(entry.id);
    if (!contents) {
      (void)contents.error().to_string();
      continue;
    }
    if (!entry.compressed()) {
      if (contents->size() != entry.size) std::abort();
      auto raw = db->read_file_data(entry.offset, entry.size);
      if (!raw || *raw != *contents) std::abort();
    }
  }
  (void)db->get_file(0x0E000004);
  return 0;
}
