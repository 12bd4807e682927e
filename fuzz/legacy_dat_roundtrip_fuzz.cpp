// SPDX-License-Identifier: MIT
// A legacy data file described by the fuzzer (ids, contents stored plain or compressed, the
// block size and the node fan-out, so that directories of one or several levels are built) is
// written with the fixture writer and opened: the directory must list exactly the files put in,
// with their entries as written, and `get_file` must give each file's contents back. An id that
// was not put in is `NotFound`.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "describe.hpp"
#include "sorrelwick/dat/dat_database.hpp"
#include "sorrelwick/fixtures/legacy_dat_writer.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace sorrelwick::dat;
  namespace fx = sorrelwick::fixtures;
  using sorrelwick::fuzz::fail;
  FuzzedDataProvider in(data, size);

  fx::LegacyDatLayout layout;
  layout.block_size = in.ConsumeIntegralInRange<std::uint32_t>(5, 1100);
  layout.max_node_entries = in.ConsumeIntegralInRange<std::uint32_t>(2, 61);
  std::vector<fx::LegacyDatFile> files;
  std::set<std::uint32_t> ids;
  for (std::size_t n = in.ConsumeIntegralInRange<std::size_t>(0, 160); n > 0 && in.remaining_bytes() > 0; --n) {
    fx::LegacyDatFile f;
    // Clustered ids (so the fan-out splits close neighbours) or any id.
    f.id = in.ConsumeBool() ? in.ConsumeIntegralInRange<std::uint32_t>(0x0E000000, 0x0E0000FF)
                            : in.ConsumeIntegral<std::uint32_t>();
    if (!ids.insert(f.id).second) continue;
    f.contents = in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange<std::size_t>(0, 700));
    f.compressed = in.ConsumeBool();
    f.timestamp = in.ConsumeIntegral<std::uint32_t>();
    f.version = in.ConsumeIntegral<std::uint32_t>();
    files.push_back(std::move(f));
  }
  // Keep the file within a few megabytes: tiny blocks make long chains.
  std::size_t stored = 0;
  for (const auto& f : files) stored += f.contents.size() + 16;
  if (stored / (layout.block_size - 4) > 20000) return 0;

  const auto image = fx::write_legacy_dat(files, layout);
  auto db = DatDatabase::from_source(std::make_shared<MemorySource>(image.bytes));
  if (!db) fail("a written data file does not open");
  if (db->header() != image.header) fail("header read back differs");
  if (db->directory().size() != files.size()) fail("directory size differs");
  for (const auto& f : files) {
    const auto found = db->directory().find(f.id);
    if (found == db->directory().end() || found->second != image.entries.at(f.id)) fail("entry differs");
    auto contents = db->get_file(f.id);
    if (!contents) fail("a written file does not read");
    if (*contents != f.contents) fail("contents differ");
  }
  const auto sorted = db->sorted_entries();
  for (std::size_t i = 1; i < sorted.size(); ++i) {
    if (sorted[i - 1].id >= sorted[i].id) fail("sorted entries out of order");
  }
  const std::uint32_t missing = in.ConsumeIntegral<std::uint32_t>();
  if (!ids.contains(missing)) {
    auto none = db->get_file(missing);
    if (none || none.error().get_if<dat_error::NotFound>() == nullptr) fail("a missing id is not NotFound");
  }
  return 0;
}
