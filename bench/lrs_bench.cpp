// SPDX-License-Identifier: MIT
// Legacy LZ decompression of realistic records, side by side with its floor: memcpy of the same
// output bytes in the same run. Both report bytes/s of output.
//
//   build/release/bench/sorrelwick_bench --benchmark_filter='^lrs/'
//
// Workload: about 4 MiB of record bytes (spell, skill and experience tables and row-shaped
// records of 0.5 to 64 KiB, as the portal file holds), compressed with the test compressor.

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "sorrelwick/dat/lrs.hpp"
#include "sorrelwick/fixtures/dat_fixtures.hpp"

namespace {

namespace fx = sorrelwick::fixtures;
using Bytes = std::vector<std::uint8_t>;

struct Corpus {
  std::vector<Bytes> plain;
  std::vector<Bytes> packed;
  std::size_t plain_bytes = 0;
  std::size_t packed_bytes = 0;
};

// Rows of 16 bytes as in the game's fixed-layout records: an id that counts up, a small enum, a
// float from a short list and an occasional random word.
Bytes make_rows(std::mt19937& rng, std::size_t size) {
  static constexpr std::uint32_t kFloats[] = {0x3F800000, 0x40000000, 0x3F000000, 0x41200000};
  Bytes out(size);
  std::uint32_t row_id = rng() & 0xFFFF;
  for (std::size_t at = 0; at < size; at += 16) {
    const std::uint32_t fields[4] = {row_id++, static_cast<std::uint32_t>(rng() % 6), kFloats[rng() % 4],
                                     rng() % 4 == 0 ? static_cast<std::uint32_t>(rng()) : 0u};
    for (std::size_t i = 0; i < 16 && at + i < size; ++i) out[at + i] = static_cast<std::uint8_t>(fields[i / 4] >> (8 * (i % 4)));
  }
  return out;
}

const Corpus& corpus() {
  static const Corpus c = [] {
    Corpus out;
    out.plain.push_back(fx::encode_spell_table(fx::sample_spell_table(6000)));
    out.plain.push_back(fx::encode_skill_table(fx::sample_skill_table(60)));
    out.plain.push_back(fx::encode_xp_table(fx::sample_xp_table()));
    std::mt19937 rng(2024);
    std::size_t total = 0;
    for (const auto& p : out.plain) total += p.size();
    while (total < 4u << 20) {
      out.plain.push_back(make_rows(rng, 512 + rng() % (64 << 10)));
      total += out.plain.back().size();
    }
    for (const auto& p : out.plain) {
      out.packed.push_back(fx::compress_lrs(p));
      out.plain_bytes += p.size();
      out.packed_bytes += out.packed.back().size();
    }
    return out;
  }();
  return c;
}

void BM_DecompressLrs(benchmark::State& state) {
  const auto& c = corpus();
  for (auto _ : state) {
    for (const auto& packed : c.packed) {
      auto out = sorrelwick::dat::decompress_lrs(packed);
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.plain_bytes));
  state.counters["entries"] = static_cast<double>(c.packed.size());
  state.counters["ratio"] = static_cast<double>(c.plain_bytes) / static_cast<double>(c.packed_bytes);
}
BENCHMARK(BM_DecompressLrs)->Name("lrs/decompress")->Unit(benchmark::kMillisecond);

// The floor: the same output bytes copied into a fresh buffer per entry, as the decompressor
// hands each entry its own.
void BM_MemcpySameOutput(benchmark::State& state) {
  const auto& c = corpus();
  for (auto _ : state) {
    for (const auto& plain : c.plain) {
      Bytes out(plain.size());
      std::memcpy(out.data(), plain.data(), plain.size());
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.plain_bytes));
}
BENCHMARK(BM_MemcpySameOutput)->Name("lrs/decompress/memcpy_floor")->Unit(benchmark::kMillisecond);

}  // namespace
