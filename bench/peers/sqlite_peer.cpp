// SPDX-License-Identifier: MIT
// archive/lookup beside SQLite: the same 10,000 Zstandard frames in a table
// `(id INTEGER PRIMARY KEY, data BLOB)`, read in the same random order through one incremental
// blob handle moved from row to row with sqlite3_blob_reopen (the cheapest way SQLite offers to
// fetch a blob by key), each frame decompressed into a new buffer of its known size, as the
// archive hands each lookup its own. The database is a file in a temporary directory with the
// whole of it in SQLite's page cache (warm), as the archive's file is in the system's.

#include <sqlite3.h>
#include <zstd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "archive_corpus.hpp"
#include "sorrelwick/fixtures/temp_dir.hpp"

namespace sorrelwick::bench::archive {
namespace {

struct Database {
  sorrelwick::fixtures::TempDir dir{"sorrelwick-bench-sqlite"};
  sqlite3* db = nullptr;

  Database() {
    const std::string path = dir.file("bench.sqlite").string();
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) std::abort();
    // A page cache larger than the database: every lookup is served from memory.
    exec("PRAGMA cache_size=-262144");
    exec("CREATE TABLE entries (id INTEGER PRIMARY KEY, data BLOB)");
    exec("BEGIN");
    sqlite3_stmt* insert = nullptr;
    if (sqlite3_prepare_v2(db, "INSERT INTO entries (id, data) VALUES (?, ?)", -1, &insert, nullptr) != SQLITE_OK) {
      std::abort();
    }
    const Corpus& c = corpus();
    for (std::uint32_t i = 0; i < kEntries; ++i) {
      sqlite3_bind_int64(insert, 1, entry_id(i));
      sqlite3_bind_blob(insert, 2, c.compressed[i].data(), static_cast<int>(c.compressed[i].size()), SQLITE_STATIC);
      if (sqlite3_step(insert) != SQLITE_DONE) std::abort();
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    exec("COMMIT");
  }
  ~Database() { sqlite3_close(db); }
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  void exec(const char* sql) const {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
  }
};

void BM_SqliteBlobLookup(benchmark::State& state) {
  static Database database;
  const Corpus& c = corpus();
  sqlite3_blob* blob = nullptr;
  if (sqlite3_blob_open(database.db, "main", "entries", "data", entry_id(c.lookup_order[0]), 0, &blob) != SQLITE_OK) {
    state.SkipWithError("blob open failed");
    return;
  }
  ZSTD_DCtx* dctx = ZSTD_createDCtx();
  std::vector<std::uint8_t> stored;
  // Touch every row once so that the page cache holds the whole table.
  for (std::uint32_t i = 0; i < kEntries; ++i) {
    if (sqlite3_blob_reopen(blob, entry_id(i)) != SQLITE_OK) std::abort();
  }
  std::size_t i = 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::uint32_t index = c.lookup_order[i++ % kEntries];
    if (sqlite3_blob_reopen(blob, entry_id(index)) != SQLITE_OK) {
      state.SkipWithError("blob reopen failed");
      break;
    }
    const int size = sqlite3_blob_bytes(blob);
    stored.resize(static_cast<std::size_t>(size));
    if (sqlite3_blob_read(blob, stored.data(), size, 0) != SQLITE_OK) {
      state.SkipWithError("blob read failed");
      break;
    }
    const unsigned long long known = ZSTD_getFrameContentSize(stored.data(), stored.size());
    std::vector<std::uint8_t> out(static_cast<std::size_t>(known));
    const std::size_t n = ZSTD_decompressDCtx(dctx, out.data(), out.size(), stored.data(), stored.size());
    if (ZSTD_isError(n) || n != c.payloads[index].size()) {
      state.SkipWithError("decompress failed");
      break;
    }
    bytes += n;
    benchmark::DoNotOptimize(out.data());
  }
  ZSTD_freeDCtx(dctx);
  sqlite3_blob_close(blob);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_SqliteBlobLookup)->Name("archive/lookup/sqlite_blob");

}  // namespace
}  // namespace sorrelwick::bench::archive
