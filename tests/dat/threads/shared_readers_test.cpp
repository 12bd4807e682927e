// SPDX-License-Identifier: MIT
// One open archive and one open legacy data file shared by several threads that look entries up
// at the same time, as hosts do. Every lookup must give the stored bytes (or NotFound for an
// absent entry). Built on its own, with only the dat library, so that it can also run under
// ThreadSanitizer (the tsan preset), where any unsynchronised access fails the run.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "sorrelwick/dat/archive.hpp"
#include "sorrelwick/dat/dat_database.hpp"
#include "sorrelwick/fixtures/legacy_dat_writer.hpp"

namespace sorrelwick::dat {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int kThreads = 6;
constexpr int kRounds = 20;
constexpr std::uint32_t kFiles = 90;

// A payload that differs per id and compresses (runs) or not (mixed bytes) by id.
Bytes payload(std::uint32_t id) {
  Bytes out(200 + (id * 37) % 900);
  for (std::size_t i = 0; i < out.size(); ++i) {
    out[i] = id % 2 == 0 ? static_cast<std::uint8_t>(id) : static_cast<std::uint8_t>(i * 31 + id);
  }
  return out;
}

class SharedReaders : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("sorrelwick-threads-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Starts every thread, which runs `work(thread index)` and counts its wrong answers.
  static int run_threads(const std::function<int(int)>& work) {
    std::atomic<int> wrong{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        while (!go.load()) std::this_thread::yield();
        wrong += work(t);
      });
    }
    go = true;
    for (auto& th : threads) th.join();
    return wrong.load();
  }

  std::filesystem::path dir_;
};

TEST_F(SharedReaders, ArchiveLookupsFromManyThreadsAtOnce) {
  SwaWriter writer;
  for (std::uint32_t id = 0; id < kFiles; ++id) {
    ASSERT_TRUE(writer.add(id % 3 == 0 ? kCoreNamespace : kLegacyPortalNamespace, id, 1, payload(id)));
  }
  const auto path = dir_ / "shared.swa";
  ASSERT_TRUE(std::move(writer).write(path));
  for (const auto mode : {SwaIndexMode::OnDisk, SwaIndexMode::InMemory}) {
    const auto opened = SwaReader::open(path, {.index = mode});
    ASSERT_TRUE(opened);
    const SwaReader& reader = *opened;

    const int wrong = run_threads([&](int t) {
      int bad = 0;
      // A copy shares the open file (and the index held in memory) with the original: both are
      // used at once.
      const SwaReader copy = reader;
      ByteBuffer buffer;  // one per thread, reused
      for (int round = 0; round < kRounds; ++round) {
        const SwaReader& r = (round + t) % 2 == 0 ? reader : copy;
        for (std::uint32_t k = 0; k < kFiles; ++k) {
          // Each thread walks the ids in its own order.
          const std::uint32_t id = (k * 7 + static_cast<std::uint32_t>(t) * 13) % kFiles;
          const auto label = id % 3 == 0 ? kCoreNamespace : kLegacyPortalNamespace;
          const auto got = r.get_file_in_namespace(label, id);
          if (!got || *got != payload(id)) ++bad;
          const auto into = r.read_into(label, id, buffer);
          if (!into || !got || !std::equal(buffer.begin(), buffer.end(), got->begin(), got->end())) ++bad;
          const auto other = id % 3 == 0 ? kLegacyPortalNamespace : kCoreNamespace;
          const auto miss = r.get_file_in_namespace(other, id);
          if (miss || miss.error().get_if<dat_error::NotFound>() == nullptr) ++bad;
        }
        const auto index = r.entries();
        if (!index || index->size() != kFiles) ++bad;
      }
      return bad;
    });
    EXPECT_EQ(wrong, 0) << (mode == SwaIndexMode::OnDisk ? "index on disk" : "index in memory");
  }
}

TEST_F(SharedReaders, LegacyFileLookupsFromManyThreadsAtOnce) {
  std::vector<fixtures::LegacyDatFile> files;
  for (std::uint32_t id = 0; id < kFiles; ++id) {
    files.push_back({.id = 0x0E000000 + id, .contents = payload(id), .compressed = id % 4 == 1});
  }
  // Small blocks and nodes: long chains and a directory of several levels.
  const auto image = fixtures::write_legacy_dat(files, {.block_size = 256, .max_node_entries = 5});
  const auto path = dir_ / "shared.dat";
  {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(image.bytes.data(), 1, image.bytes.size(), f), image.bytes.size());
    std::fclose(f);
  }
  const auto opened = DatDatabase::new_(path);
  ASSERT_TRUE(opened);
  const DatDatabase& db = *opened;

  const int wrong = run_threads([&](int t) {
    int bad = 0;
    const DatDatabase copy = db;
    for (int round = 0; round < kRounds; ++round) {
      const DatDatabase& d = (round + t) % 2 == 0 ? db : copy;
      for (std::uint32_t k = 0; k < kFiles; ++k) {
        const std::uint32_t id = (k * 11 + static_cast<std::uint32_t>(t) * 17) % kFiles;
        const auto got = d.get_file(0x0E000000 + id);
        if (!got || *got != payload(id)) ++bad;
      }
      const auto miss = d.get_file(0x0E000000 + kFiles);
      if (miss || miss.error().get_if<dat_error::NotFound>() == nullptr) ++bad;
      if (d.sorted_entries().size() != kFiles) ++bad;
    }
    return bad;
  });
  EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace sorrelwick::dat
