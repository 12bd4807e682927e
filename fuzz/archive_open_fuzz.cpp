// SPDX-License-Identifier: MIT
// Any bytes as an archive: opening, listing the index and looking up every entry it lists must
// end in a value or a DatError, never a crash, an out-of-bounds read or an allocation the bytes
// did not pay for. A lookup that succeeds gives exactly the size the index records for that
// entry (the stored size of a raw entry, the uncompressed size of a compressed one): a payload is
// returned whole or not at all.
//
// The bytes are opened both ways, with the index left on disk and read into memory, and every
// answer (value or error text) of the two readers must be the same, `read_into` included.

#include <algorithm>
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

namespace {

using namespace sorrelwick::dat;

// Looks `id` up through both readers and both lookups; aborts if any two answers differ.
DatResult<std::vector<std::uint8_t>> lookup_alike(const SwaReader& on_disk, const SwaReader& in_memory,
                                                  std::string_view label, std::uint32_t id, ByteBuffer& buffer) {
  auto got = on_disk.get_file_in_namespace(label, id);
  const auto fast = in_memory.read_into(label, id, buffer);
  if (got.has_value() != fast.has_value()) std::abort();
  if (got) {
    if (*fast != got->size() || !std::equal(buffer.begin(), buffer.end(), got->begin(), got->end())) std::abort();
  } else if (got.error().to_string() != fast.error().to_string() || !buffer.empty()) {
    std::abort();
  }
  return got;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto source = std::make_shared<MemorySource>(std::vector<std::uint8_t>(data, data + size));
  auto reader = SwaReader::from_source(source);
  auto in_memory = SwaReader::from_source(source, {.index = SwaIndexMode::InMemory});
  if (reader.has_value() != in_memory.has_value()) std::abort();
  if (!reader) {
    if (reader.error().to_string() != in_memory.error().to_string()) std::abort();
    return 0;
  }
  ByteBuffer buffer;
  (void)lookup_alike(*reader, *in_memory, kLegacyPortalNamespace, 0x0E000004, buffer);
  (void)lookup_alike(*reader, *in_memory, kCoreNamespace, 0x4D4F544B, buffer);
  const auto entries = reader->entries();
  const auto listed = in_memory->entries();
  // The index held in memory was read at opening; over bytes in memory the disk one reads too.
  if (!entries || !listed || *entries != *listed) std::abort();
  if (entries->size() != reader->entry_count()) std::abort();
  // A damaged index may hold one (namespace, id) twice; a lookup then finds either record.
  std::map<std::pair<std::string, std::uint32_t>, std::set<std::uint32_t>> sizes;
  for (const auto& e : *entries) {
    sizes[{std::string(e.namespace_.as_str()), e.id}].insert(e.compressed() ? e.uncompressed_size : e.comp_size);
  }
  for (const auto& [key, expected] : sizes) {
    for (const std::uint32_t probe : {key.second, key.second - 1, key.second + 1}) {
      auto got = lookup_alike(*reader, *in_memory, key.first, probe, buffer);
      if (!got) {
        continue;
      }
      const auto found = sizes.find({key.first, probe});
      if (found == sizes.end()) std::abort();  // found something the index does not list
      if (!found->second.contains(static_cast<std::uint32_t>(got->size()))) std::abort();  // partial payload
    }
  }
  return 0;
}
