// SPDX-License-Identifier: MIT
// Archive build and random lookup, each beside its floor in the same run:
// - archive/build against compressing the same payloads alone into the frames the archive
//   stores (level 3, with the contents checksum), one reused context (the work any
//   Zstandard-backed store must do when writing);
// - archive/lookup against ZSTD_decompress of the same frames already in memory (the work any
//   such store must do when reading, the checksum's verification included). The SQLite comparison is in peers/sqlite_peer.cpp.
// - archive/lookup_fast: the same lookups through a reader opened with its index in memory, each
//   decompressing into one buffer the caller reuses; against the same floor and SQLite, and on
//   two threads sharing the reader against one thread (real time);
// - archive/lookup_whole_file: the same, through a reader that read the whole file into memory
//   at opening (no system call per lookup).
//
//   build/release/bench/sorrelwick_bench --benchmark_filter='^archive/'
//
// Workload: 10,000 entries of 0.5 to 8 KiB, record-shaped and compressible, under one namespace.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>
#include <zstd.h>

#include "archive_corpus.hpp"
#include "sorrelwick/dat/archive.hpp"
#include "sorrelwick/fixtures/temp_dir.hpp"

namespace sorrelwick::bench::archive {

using sorrelwick::dat::ByteBuffer;
using sorrelwick::dat::SwaIndexMode;
using sorrelwick::dat::SwaReader;
using sorrelwick::dat::SwaWriter;

namespace {

// Rows of 16 bytes: an id that counts up, a small enum, a float from a short list and a random
// word, so the data compresses roughly as the game's tables do (about 3:1), not to nothing.
std::vector<std::uint8_t> make_record(std::mt19937& rng, std::size_t size) {
  static constexpr std::uint32_t kFloats[] = {0x3F800000, 0x40000000, 0x3F000000, 0x41200000};
  std::vector<std::uint8_t> out(size);
  auto next = [&rng] { return static_cast<std::uint32_t>(rng()); };
  std::uint32_t row_id = next() & 0xFFFF;
  for (std::size_t at = 0; at < size; at += 16) {
    const std::uint32_t fields[4] = {row_id++, next() % 6, kFloats[next() % 4], (next() % 4 == 0) ? next() : 0u};
    for (std::size_t i = 0; i < 16 && at + i < size; ++i) {
      out[at + i] = static_cast<std::uint8_t>(fields[i / 4] >> (8 * (i % 4)));
    }
  }
  return out;
}

struct CctxDeleter {
  void operator()(ZSTD_CCtx* c) const noexcept { ZSTD_freeCCtx(c); }
};
using CctxPtr = std::unique_ptr<ZSTD_CCtx, CctxDeleter>;

// A context that writes frames as the archive stores them: level 3, each ending with the
// checksum of its contents.
CctxPtr stored_frame_cctx() {
  CctxPtr c(ZSTD_createCCtx());
  if (!c || ZSTD_isError(ZSTD_CCtx_setParameter(c.get(), ZSTD_c_compressionLevel, 3)) ||
      ZSTD_isError(ZSTD_CCtx_setParameter(c.get(), ZSTD_c_checksumFlag, 1))) {
    std::abort();
  }
  return c;
}

std::size_t compress_as_stored(ZSTD_CCtx* cctx, std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& in) {
  const std::size_t n = ZSTD_compress2(cctx, out.data(), out.size(), in.data(), in.size());
  if (ZSTD_isError(n)) std::abort();
  return n;
}

}  // namespace

const Corpus& corpus() {
  static const Corpus c = [] {
    Corpus out;
    const CctxPtr cctx = stored_frame_cctx();
    std::mt19937 rng(12345);
    std::uniform_int_distribution<std::size_t> size(512, 8192);
    for (std::uint32_t i = 0; i < kEntries; ++i) {
      out.payloads.push_back(make_record(rng, size(rng)));
      out.total_bytes += out.payloads.back().size();
      std::vector<std::uint8_t> z(ZSTD_compressBound(out.payloads.back().size()));
      z.resize(compress_as_stored(cctx.get(), z, out.payloads.back()));
      out.compressed.push_back(std::move(z));
      out.lookup_order.push_back(i);
    }
    std::shuffle(out.lookup_order.begin(), out.lookup_order.end(), rng);
    return out;
  }();
  return c;
}

namespace {

struct Archive {
  sorrelwick::fixtures::TempDir dir{"sorrelwick-bench"};
  SwaReader reader;
};

const Archive& archive() {
  static const Archive* a = [] {
    sorrelwick::fixtures::TempDir dir("sorrelwick-bench");
    SwaWriter writer;
    for (std::uint32_t i = 0; i < kEntries; ++i) {
      (void)writer.add(kNamespace, entry_id(i), 14, corpus().payloads[i]);
    }
    const auto path = dir.file("bench.swa");
    if (!std::move(writer).write(path)) std::abort();
    auto reader = SwaReader::open(path);
    if (!reader) std::abort();
    return new Archive{std::move(dir), std::move(*reader)};
  }();
  return *a;
}

void set_counters(benchmark::State& state, std::size_t bytes) {
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

void BM_ArchiveBuild(benchmark::State& state) {
  const auto& c = corpus();
  sorrelwick::fixtures::TempDir dir("sorrelwick-bench");
  for (auto _ : state) {
    // The payloads the caller hands over (moved in): copying them is the caller's work, not
    // the writer's, and stays out of the timing.
    state.PauseTiming();
    auto payloads = c.payloads;
    state.ResumeTiming();
    SwaWriter writer;
    for (std::uint32_t i = 0; i < kEntries; ++i) {
      (void)writer.add(kNamespace, entry_id(i), 14, std::move(payloads[i]));
    }
    if (!std::move(writer).write(dir.file("build.swa"))) state.SkipWithError("write failed");
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kEntries);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.total_bytes));
}
BENCHMARK(BM_ArchiveBuild)->Name("archive/build")->Unit(benchmark::kMillisecond);

// The same archive through the writer that compresses and writes each payload as it is added,
// from the caller's bytes (no copy held until the end).
void BM_ArchiveBuildStream(benchmark::State& state) {
  const auto& c = corpus();
  sorrelwick::fixtures::TempDir dir("sorrelwick-bench");
  for (auto _ : state) {
    auto writer = sorrelwick::dat::SwaStreamWriter::create(dir.file("build.swa"));
    if (!writer) {
      state.SkipWithError("create failed");
      break;
    }
    for (std::uint32_t i = 0; i < kEntries; ++i) {
      (void)writer->add(kNamespace, entry_id(i), 14, c.payloads[i]);
    }
    if (!std::move(*writer).finish()) state.SkipWithError("write failed");
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kEntries);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.total_bytes));
}
BENCHMARK(BM_ArchiveBuildStream)->Name("archive/build_stream")->Unit(benchmark::kMillisecond);

// Floor: the same payloads compressed one by one into frames as the archive stores them (level
// 3 with the contents checksum), through one context reused, nothing else.
void BM_ZstdCompressFloor(benchmark::State& state) {
  const auto& c = corpus();
  const CctxPtr cctx = stored_frame_cctx();
  std::vector<std::uint8_t> out;
  std::size_t stored = 0;
  for (auto _ : state) {
    for (std::uint32_t i = 0; i < kEntries; ++i) {
      const auto& p = c.payloads[i];
      out.resize(ZSTD_compressBound(p.size()));
      const std::size_t n = compress_as_stored(cctx.get(), out, p);
      stored += n;
      benchmark::DoNotOptimize(out.data());
    }
  }
  benchmark::DoNotOptimize(stored);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kEntries);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.total_bytes));
}
BENCHMARK(BM_ZstdCompressFloor)->Name("archive/build/zstd_compress_floor")->Unit(benchmark::kMillisecond);

// Random lookups through a file-backed reader: span search, index binary search with one
// positional read per probe, payload read, decompression.
void BM_ArchiveLookup(benchmark::State& state) {
  const auto& c = corpus();
  const auto& reader = archive().reader;
  std::size_t i = 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::uint32_t index = c.lookup_order[i++ % kEntries];
    auto got = reader.get_file_in_namespace(kNamespace, entry_id(index));
    if (!got) state.SkipWithError("lookup failed");
    bytes += got->size();
    benchmark::DoNotOptimize(got->data());
  }
  set_counters(state, bytes);
}
BENCHMARK(BM_ArchiveLookup)->Name("archive/lookup");
BENCHMARK(BM_ArchiveLookup)->Name("archive/lookup/two_threads")->Threads(2);

// The same lookups with the whole archive in memory: the archive's own overhead without syscalls.
void BM_ArchiveLookupInMemory(benchmark::State& state) {
  const auto& c = corpus();
  static const SwaReader reader = [] {
    std::ifstream in(archive().dir.file("bench.swa"), std::ios::binary);
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return *SwaReader::from_source(std::make_shared<sorrelwick::dat::MemorySource>(std::move(bytes)));
  }();
  std::size_t i = 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::uint32_t index = c.lookup_order[i++ % kEntries];
    auto got = reader.get_file_in_namespace(kNamespace, entry_id(index));
    if (!got) state.SkipWithError("lookup failed");
    bytes += got->size();
    benchmark::DoNotOptimize(got->data());
  }
  set_counters(state, bytes);
}
BENCHMARK(BM_ArchiveLookupInMemory)->Name("archive/lookup_in_memory");

// Lookups through `reader`, each decompressing into one buffer the caller reuses. Each thread
// starts at its own place in the lookup order.
void lookup_into_reused_buffer(benchmark::State& state, const SwaReader& reader) {
  const auto& c = corpus();
  ByteBuffer out;
  std::size_t i = static_cast<std::size_t>(state.thread_index()) * (kEntries / 2 + 1);
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::uint32_t index = c.lookup_order[i++ % kEntries];
    const auto got = reader.read_into(kNamespace, entry_id(index), out);
    if (!got) {
      state.SkipWithError("lookup failed");
      break;
    }
    bytes += *got;
    benchmark::DoNotOptimize(out.data());
  }
  set_counters(state, bytes);
}

SwaReader open_bench_archive(sorrelwick::dat::SwaOpenOptions options) {
  auto r = SwaReader::open(archive().dir.file("bench.swa"), options);
  if (!r) std::abort();
  return std::move(*r);
}

// The fast opening: the same file, its index read into memory at opening (one positional read
// per lookup, the payload's).
void BM_ArchiveLookupFast(benchmark::State& state) {
  static const SwaReader reader = open_bench_archive({.index = SwaIndexMode::InMemory});
  lookup_into_reused_buffer(state, reader);
}
BENCHMARK(BM_ArchiveLookupFast)->Name("archive/lookup_fast");
BENCHMARK(BM_ArchiveLookupFast)->Name("archive/lookup_fast")->Threads(1)->Threads(2)->UseRealTime();

// The whole file read into memory at opening: no system call per lookup.
void BM_ArchiveLookupWholeFile(benchmark::State& state) {
  static const SwaReader reader = open_bench_archive({.whole_file = true});
  lookup_into_reused_buffer(state, reader);
}
BENCHMARK(BM_ArchiveLookupWholeFile)->Name("archive/lookup_whole_file");
BENCHMARK(BM_ArchiveLookupWholeFile)->Name("archive/lookup_whole_file")->Threads(1)->Threads(2)->UseRealTime();

// Floor: decompress the same payloads, in the same order, from memory with ZSTD_decompress.
void BM_ZstdDecompressFloor(benchmark::State& state) {
  const auto& c = corpus();
  std::size_t i = 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::uint32_t index = c.lookup_order[i++ % kEntries];
    const auto& z = c.compressed[index];
    std::vector<std::uint8_t> out(c.payloads[index].size());
    const std::size_t n = ZSTD_decompress(out.data(), out.size(), z.data(), z.size());
    if (ZSTD_isError(n)) state.SkipWithError("decompress failed");
    bytes += n;
    benchmark::DoNotOptimize(out.data());
  }
  set_counters(state, bytes);
}
BENCHMARK(BM_ZstdDecompressFloor)->Name("archive/lookup/zstd_decompress_floor");

// The tighter floor: the same, reusing one decompression context as the reader does.
void BM_ZstdDecompressDctxFloor(benchmark::State& state) {
  const auto& c = corpus();
  ZSTD_DCtx* dctx = ZSTD_createDCtx();
  std::size_t i = 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::uint32_t index = c.lookup_order[i++ % kEntries];
    const auto& z = c.compressed[index];
    std::vector<std::uint8_t> out(c.payloads[index].size());
    const std::size_t n = ZSTD_decompressDCtx(dctx, out.data(), out.size(), z.data(), z.size());
    if (ZSTD_isError(n)) state.SkipWithError("decompress failed");
    bytes += n;
    benchmark::DoNotOptimize(out.data());
  }
  ZSTD_freeDCtx(dctx);
  set_counters(state, bytes);
}
BENCHMARK(BM_ZstdDecompressDctxFloor)->Name("archive/lookup/zstd_decompress_dctx_floor");

}  // namespace
}  // namespace sorrelwick::bench::archive
