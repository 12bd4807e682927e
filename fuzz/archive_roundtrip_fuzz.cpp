// SPDX-License-Identifier: MIT
// An archive described by the fuzzer (namespaces, ids, file types, payloads, the pruned flag,
// compression on or off, written whole or entry by entry) is written to a file and opened: its
// index must list exactly the entries put in, each lookup must give the payload back, and a
// lookup of an entry that was not put in is `NotFound`. Adding a (namespace, id) pair twice is
// refused and keeps the first payload.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "describe.hpp"
#include "sorrelwick/dat/archive.hpp"

namespace {

struct Stored {
  std::uint32_t file_type = 0;
  std::vector<std::uint8_t> payload;
  bool pruned = false;
};

// Labels whose byte order differs from their length order, a 32-byte one and a non-ASCII one.
constexpr std::string_view kLabels[] = {"legacy/portal", "sorrelwick/core", "a", "ab", "b",
                                        "0123456789abcdef0123456789abcdef", "caf\xC3\xA9"};

std::filesystem::path scratch_path() {
  static const std::filesystem::path path = [] {
    const auto dir = std::filesystem::exists("/dev/shm") ? std::filesystem::path("/dev/shm")
                                                         : std::filesystem::temp_directory_path();
    return dir / ("sorrelwick_archive_roundtrip_" + std::to_string(::getpid()) + ".swa");
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace sorrelwick::dat;
  using sorrelwick::fuzz::fail;
  FuzzedDataProvider in(data, size);

  const bool streamed = in.ConsumeBool();
  const bool compress = in.ConsumeBool();
  std::map<std::pair<std::string_view, std::uint32_t>, Stored> model;
  std::vector<std::pair<std::pair<std::string_view, std::uint32_t>, Stored>> adds;
  for (std::size_t n = in.ConsumeIntegralInRange<std::size_t>(0, 40); n > 0 && in.remaining_bytes() > 0; --n) {
    const auto label = in.PickValueInArray(kLabels);
    const std::uint32_t id = in.ConsumeBool() ? in.ConsumeIntegralInRange<std::uint32_t>(0, 7)
                                              : in.ConsumeIntegral<std::uint32_t>();
    Stored s;
    s.file_type = in.ConsumeIntegral<std::uint32_t>();
    s.pruned = in.ConsumeBool();
    // Runs of one byte compress; the rest rarely does.
    if (in.ConsumeBool()) {
      const auto length = in.ConsumeIntegralInRange<std::size_t>(0, 3000);
      s.payload.assign(length, in.ConsumeIntegral<std::uint8_t>());
    } else {
      s.payload = in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange<std::size_t>(0, 400));
    }
    adds.emplace_back(std::make_pair(label, id), std::move(s));
  }

  const auto path = scratch_path();
  if (streamed) {
    auto writer = SwaStreamWriter::create(path, compress);
    if (!writer) fail("stream writer not created");
    for (const auto& [key, s] : adds) {
      auto added = s.pruned ? writer->add_pruned(key.first, key.second, s.file_type, s.payload)
                            : writer->add(key.first, key.second, s.file_type, s.payload);
      if (added.has_value() != !model.contains(key)) fail("a repeated pair accepted, or a new one refused");
      model.try_emplace(key, s);
    }
    if (!std::move(*writer).finish()) fail("stream writer did not finish");
  } else {
    SwaWriter writer;
    writer.set_compression(compress);
    for (const auto& [key, s] : adds) {
      auto added = writer.insert(key.first, key.second, s.file_type, s.payload, s.pruned);
      if (added.has_value() != !model.contains(key)) fail("a repeated pair accepted, or a new one refused");
      model.try_emplace(key, s);
    }
    if (writer.size() != model.size()) fail("writer size");
    if (!std::move(writer).write(path)) fail("writer did not write");
  }

  auto reader = SwaReader::open(path);
  if (!reader) fail("a written archive does not open");
  if (reader->entry_count() != model.size()) fail("entry count differs");
  auto entries = reader->entries();
  if (!entries || entries->size() != model.size()) fail("index differs");
  // The index is sorted by (namespace bytes, id) and names every entry put in.
  for (std::size_t i = 0; i < entries->size(); ++i) {
    const auto& e = (*entries)[i];
    if (i > 0) {
      const auto& p = (*entries)[i - 1];
      if (std::make_pair(p.namespace_, p.id) >= std::make_pair(e.namespace_, e.id)) fail("index not sorted");
    }
    const auto found = model.find({e.namespace_.as_str(), e.id});
    if (found == model.end()) fail("index names an entry not put in");
    const Stored& s = found->second;
    if (e.file_type != s.file_type || e.pruned() != s.pruned || e.uncompressed_size != s.payload.size()) {
      fail("index record differs");
    }
    if (e.compressed() && !compress) fail("compressed with compression off");
  }
  for (const auto& [key, s] : model) {
    auto got = reader->get_file_in_namespace(key.first, key.second);
    if (!got) fail("an entry put in does not read");
    if (*got != s.payload) fail("payload differs");
    if (!model.contains({key.first, key.second + 1})) {
      auto none = reader->get_file_in_namespace(key.first, key.second + 1);
      if (none || none.error().get_if<dat_error::NotFound>() == nullptr) fail("a missing entry is not NotFound");
    }
  }
  return 0;
}
