// Any bytes as an archive: opening and lookups must end in a value or a DatError, never a crash,
// an out-of-bounds read or an allocation the bytes did not pay for.

#include <cstddef>
#include <cstdint>
#include <memory>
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
  // Look up every id that the index claims, in every span, plus misses around them.
  const auto& bytes = source->bytes();
  for (const auto& span : reader->spans()) {
    const auto label = span.namespace_.as_str();
    for (std::uint32_t k = 0; k < span.entry_count && k < 64; ++k) {
      const std::uint64_t at = reader->index_offset() + std::uint64_t{span.start_index + k} * 60 + 32;
      std::uint32_t id = 0;
      for (int i = 0; i < 4; ++i) id |= static_cast<std::uint32_t>(bytes[at + i]) << (8 * i);
      for (std::uint32_t probe : {id, id - 1, id + 1}) {
        auto got = reader->get_file_in_namespace(label, probe);
        if (!got) (void)got.error().to_string();
      }
    }
  }
  (void)reader->get_file_in_namespace("legacy/portal", 0x0E000004);
  (void)reader->get_file_in_namespace("sorrelwick/core", 0x4D4F544B);
  return 0;
}
