// SPDX-License-Identifier: MIT
#pragma once

// The archive workload shared by archive_bench.cpp and the SQLite comparison: 10,000 entries of
// 0.5 to 8 KiB, record-shaped and compressible (about 3:1), with their Zstandard frames as the
// archive stores them (level 3, each with the checksum of its contents)
// and one random lookup order.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace sorrelwick::bench::archive {

inline constexpr std::uint32_t kEntries = 10'000;
inline constexpr std::string_view kNamespace = "legacy/portal";

struct Corpus {
  std::vector<std::vector<std::uint8_t>> payloads;
  std::vector<std::vector<std::uint8_t>> compressed;  // as the writer stores them
  std::vector<std::uint32_t> lookup_order;            // random permutation of entry indexes
  std::size_t total_bytes = 0;
};

/// Built once, on first use.
const Corpus& corpus();

/// The id entry `index` is stored under (even ids, so absent ids lie between them).
inline std::uint32_t entry_id(std::uint32_t index) { return 0x0E000000U + index * 2; }

}  // namespace sorrelwick::bench::archive
