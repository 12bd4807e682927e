// SPDX-License-Identifier: MIT
// Any bytes as an archive: opening, listing the index and looking up every entry it lists must
// end in a value or a DatError, never a crash, an out-of-bounds read or an allocation the bytes
// did not pay for. A lookup that succeeds gives exactly the size the index records for that
// entry (the stored size of a raw entry, the uncompressed size of a compressed one): a payload is
// returned whole or not at all.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "sorrelwick/dat/archive.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace sorrelwick::dat;
  auto source = std::make_shared<MemorySource>(std::vector<std::uint8_t>(data, data + size));
  auto reader = SwaReader::from_source(source);
  if (!reader) {
    (void)reader.error().to_string();
    return 0;
  }
  (void)reader->get_file_in_namespace(kLegacyPortalNamespace, 0x0E000004);
  (void)reader->get_file_in_namespace(kCoreNamespace, 0x4D4F544B);
  const auto entries = reader->entries();
  if (!entries) {
    (void)entries.error().to_string();
    return 0;
  }
  if (entries->size() != reader->entry_count()) std::abort();
  // A damaged index may hold one (namespace, id) twice; a lookup then finds either record.
  std::map<std::pair<std::string, std::uint32_t>, std::set<std::uint32_t>> sizes;
  for (const auto& e : *entries) {
    sizes[{std::string(e.namespace_.as_str()), e.id}].insert(e.compressed() ? e.uncompressed_size : e.comp_size);
  }
  for (const auto& [key, expected] : sizes) {
    for (const std::uint32_t probe : {key.second, key.second - 1, key.second + 1}) {
      auto got = reader->get_file_in_namespace(key.first, probe);
      if (!got) {
        (void)got.error().to_string();
        continue;
      }
      const auto listed = sizes.find({key.first, probe});
      if (listed == sizes.end()) std::abort();  // found something the index does not list
      if (!listed->second.contains(static_cast<std::uint32_t>(got->size()))) std::abort();  // partial payload
    }
  }
  return 0;
}
