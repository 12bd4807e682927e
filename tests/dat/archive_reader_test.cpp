// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <zstd.h>

#include "archive_bytes.hpp"
#include "archive_format.hpp"
#include "sorrelwick/dat/archive.hpp"
#include "sorrelwick/fixtures/temp_dir.hpp"

namespace sorrelwick::dat {
namespace {

using testing::Bytes;

DatResult<SwaReader> open_memory(const Bytes& b) {
  return SwaReader::from_source(std::make_shared<MemorySource>(b.data));
}

std::string open_error(const Bytes& b) {
  auto r = open_memory(b);
  return r ? std::string("<opened>") : r.error().to_string();
}

// A valid archive with one namespace, "ns", holding ids 10, 20, 30 (payloads 1, 2, 3 bytes raw).
Bytes three_entries() {
  Bytes b;
  b.header(3, 24 + 6 + 44, 44).raw({1, 2, 2, 3, 3, 3});
  b.u32(1).span("ns", 0, 3);
  b.record("ns", 10, 24, 1, 1, 0).record("ns", 20, 25, 2, 2, 0).record("ns", 30, 27, 3, 3, 0);
  return b;
}

TEST(SwaReaderOpen, RejectsEachDamagedLayoutWithItsMessage) {
  struct Case {
    const char* what;
    Bytes bytes;
    std::string error;
  };
  const auto corrupt = [](const std::string& m) { return "Corruption detected: " + m; };
  std::vector<Case> cases;
  cases.push_back({"index range overflows 64 bits", Bytes().header(1, ~std::uint64_t{0} - 10, 0),
                   corrupt("SWA index range overflow")});
  cases.push_back({"metadata larger than its offset", Bytes().header(0, 10, 11).raw(std::vector<std::uint8_t>(20)),
                   corrupt("SWA metadata offset underflow")});
  cases.push_back({"metadata inside the header", Bytes().header(0, 24, 4).u32(0),
                   corrupt("SWA metadata offset 20 is within header area")});
  cases.push_back({"metadata shorter than its count", Bytes().header(0, 27, 3).u8(0).u8(0).u8(0),
                   "Binary read error: failed to fill whole buffer"});
  cases.push_back({"metadata size disagrees with N", Bytes().header(0, 32, 8).u32(1).u32(0),
                   corrupt("SWA metadata size mismatch: header says 8, metadata contents require 44")});
  cases.push_back({"first span not at 0", Bytes().header(1, 68, 44).u32(1).span("a", 1, 1).record("a", 1, 0, 0, 0, 0),
                   corrupt("SWA namespace metadata is not contiguous: expected start 0, found 1")});
  cases.push_back({"gap between spans",
                   Bytes().header(2, 108, 84).u32(2).span("a", 0, 1).span("b", 2, 1).record("a", 1, 0, 0, 0, 0).record("b", 1, 0, 0, 0, 0),
                   corrupt("SWA namespace metadata is not contiguous: expected start 1, found 2")});
  cases.push_back({"span end overflows 32 bits",
                   Bytes().header(1, 108, 84).u32(2).span("a", 0, 1).span("b", 1, 0xFFFFFFFF).record("a", 1, 0, 0, 0, 0),
                   corrupt("SWA namespace span overflow")});
  cases.push_back({"span beyond the index", Bytes().header(1, 68, 44).u32(1).span("a", 0, 2).record("a", 1, 0, 0, 0, 0),
                   corrupt("SWA namespace span exceeds total entry count (2 > 1)")});
  cases.push_back({"spans cover too few", Bytes().header(2, 68, 44).u32(1).span("a", 0, 1).record("a", 1, 0, 0, 0, 0).record("a", 2, 0, 0, 0, 0),
                   corrupt("SWA namespace metadata covered 1 entries but header declares 2")});
  cases.push_back({"entries without metadata", Bytes().header(1, 24, 0).record("a", 1, 0, 0, 0, 0),
                   corrupt("SWA v2 archives with entries must include namespace metadata")});
  cases.push_back({"entry count past 32-bit index bytes", Bytes().header(0x04444445, 24, 0),
                   corrupt("SWA index size overflow")});
  cases.push_back({"no spans for entries", Bytes().header(1, 28, 4).u32(0).record("a", 1, 0, 0, 0, 0),
                   corrupt("SWA namespace metadata covered 0 entries but header declares 1")});
  cases.push_back({"equal namespaces", Bytes().header(2, 108, 84).u32(2).span("a", 0, 1).span("a", 1, 1).record("a", 1, 0, 0, 0, 0).record("a", 2, 0, 0, 0, 0),
                   corrupt("SWA namespace metadata is not strictly sorted")});
  cases.push_back({"empty namespace label", Bytes().header(0, 68, 44).u32(1).span("", 0, 0),
                   "Invalid namespace: namespace label cannot be empty"});
  {
    Bytes b;
    b.header(0, 68, 44).u32(1).label("ab").u32(0).u32(0);
    b.data[28 + 5] = 'x';  // data after the terminating zero
    cases.push_back({"bytes after the label", b,
                     "Invalid namespace: namespace bytes must be zero-padded without embedded trailing data"});
  }
  cases.push_back({"namespace not UTF-8", Bytes().header(0, 68, 44).u32(1).label("a\xC3(").u32(0).u32(0),
                   "Invalid namespace: namespace bytes are not valid UTF-8: invalid utf-8 sequence of 1 bytes from index 1"});
  for (const auto& c : cases) {
    EXPECT_EQ(open_error(c.bytes), c.error) << c.what;
  }
}

TEST(SwaReaderOpen, ChecksRunInOrder) {
  // Bad magic wins over a bad version; a bad version wins over an impossible index.
  Bytes b = Bytes().header(99, 1000, 0);
  b.data[0] = 'X';
  b.data[4] = 7;
  EXPECT_EQ(open_error(b), "Invalid magic for format: SWA");
  b.data[0] = 'S';
  EXPECT_EQ(open_error(b), "Unsupported version: 7");
  b.data[4] = 2;
  EXPECT_EQ(open_error(b), "Corruption detected: SWA index extends beyond file size (6940 > 24)");
}

TEST(SwaReaderOpen, MissingFileIsAPathError) {
  const fixtures::TempDir dir;
  const auto path = dir.file("absent.swa");
  auto r = SwaReader::open(path);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), DatError::Kind::PathError);
  EXPECT_EQ(r.error().to_string(),
            "Failed to open file at " + path.string() + ": No such file or directory (os error 2)");
}

TEST(SwaReaderLookup, FindsEveryEntryAndNothingBetween) {
  auto reader = open_memory(three_entries());
  ASSERT_TRUE(reader) << reader.error().to_string();
  EXPECT_EQ(*reader->get_file_in_namespace("ns", 10), std::vector<std::uint8_t>{1});
  EXPECT_EQ(*reader->get_file_in_namespace("ns", 20), (std::vector<std::uint8_t>{2, 2}));
  EXPECT_EQ(*reader->get_file_in_namespace("ns", 30), (std::vector<std::uint8_t>{3, 3, 3}));
  for (std::uint32_t id : {0u, 9u, 11u, 25u, 31u, 0xFFFFFFFFu}) {
    auto r = reader->get_file_in_namespace("ns", id);
    ASSERT_FALSE(r) << id;
    EXPECT_EQ(r.error().kind(), DatError::Kind::NotFound) << id;
  }
  EXPECT_EQ(reader->get_file_in_namespace("other", 10).error().to_string(),
            "File ID 0000000A not found in provider");
  EXPECT_EQ(reader->get_file_in_namespace("", 10).error().to_string(),
            "Invalid namespace: namespace label cannot be empty");
}

TEST(SwaReaderLookup, LargeSpansFindEveryIdAndNoGap) {
  // Enough records that the search starts with single-record probes and ends on a batch.
  const fixtures::TempDir dir;
  SwaWriter writer;
  writer.set_compression(false);
  constexpr std::uint32_t kCount = 1000;
  for (std::uint32_t i = 0; i < kCount; ++i) {
    ASSERT_TRUE(writer.add("big", 0xFFFFFFFFu - 2 * (kCount - 1) + 2 * i, 0, {static_cast<std::uint8_t>(i)}));
  }
  ASSERT_TRUE(writer.add("small", 0, 0, {}));
  ASSERT_TRUE(std::move(writer).write(dir.file("big.swa")));
  auto reader = SwaReader::open(dir.file("big.swa"));
  ASSERT_TRUE(reader);
  for (std::uint32_t i = 0; i < kCount; ++i) {
    const std::uint32_t id = 0xFFFFFFFFu - 2 * (kCount - 1) + 2 * i;  // the last id is 0xFFFFFFFF
    auto hit = reader->get_file_in_namespace("big", id);
    ASSERT_TRUE(hit) << id;
    EXPECT_EQ(*hit, std::vector<std::uint8_t>{static_cast<std::uint8_t>(i)});
    EXPECT_EQ(reader->get_file_in_namespace("big", id - 1).error().kind(), DatError::Kind::NotFound) << id;
  }
  EXPECT_EQ(reader->get_file_in_namespace("big", 0).error().kind(), DatError::Kind::NotFound);
  EXPECT_TRUE(reader->get_file_in_namespace("small", 0));
}

TEST(SwaReaderLookup, EmptySpanFindsNothing) {
  Bytes b;
  b.header(1, 24 + 84, 84).u32(2).span("a", 0, 0).span("b", 0, 1).record("b", 5, 0, 0, 0, 0);
  auto reader = open_memory(b);
  ASSERT_TRUE(reader) << reader.error().to_string();
  EXPECT_EQ(reader->get_file_in_namespace("a", 5).error().kind(), DatError::Kind::NotFound);
  EXPECT_EQ(*reader->get_file_in_namespace("b", 5), std::vector<std::uint8_t>{});
}

TEST(SwaReaderLookup, RangeAndDecompressionErrorsSurfaceAtLookup) {
  const std::vector<std::uint8_t> payload(100, 'x');
  std::vector<std::uint8_t> frame(ZSTD_compressBound(payload.size()));
  frame.resize(ZSTD_compress(frame.data(), frame.size(), payload.data(), payload.size(), 3));
  const auto n = static_cast<std::uint32_t>(frame.size());

  struct Case {
    const char* what;
    std::uint64_t offset;
    std::uint32_t size;
    std::uint32_t comp_size;
    std::uint8_t flags;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"offset overflow", ~std::uint64_t{0} - 1, 100, n, 1,
       fmt::format("Corruption detected: Entry offset overflow for 0x00000007: offset {} + comp_size {}",
                   ~std::uint64_t{0} - 1, n)},
      {"frame claims more than the entry", 24, 99, n, 1, "Failed to recover compressed file 00000007"},
      {"size field larger than the frame's content", 24, 150, n, 1,
       "Corruption detected: Decompressed size mismatch for 0x00000007: expected 150, got 100"},
      {"not a frame", 25, 100, n - 1, 1, "Failed to recover compressed file 00000007"},
      {"payload past the end of the file", 24, 100, n + 105, 1,
       fmt::format("Corruption detected: Entry range out of bounds for 0x00000007: offset 24 + comp_size {} > file_len {}",
                   n + 105, 24 + n + 44 + 60)},
      {"raw payload past the end of the file", 24 + n + 44, 60, 61, 0,
       fmt::format("Corruption detected: Entry range out of bounds for 0x00000007: offset {} + comp_size 61 > file_len {}",
                   24 + n + 44, 24 + n + 44 + 60)},
  };
  for (const auto& c : cases) {
    Bytes b;
    b.header(1, 24 + n + 44, 44).raw(frame).u32(1).span("ns", 0, 1).record("ns", 7, c.offset, c.size, c.comp_size, c.flags);
    auto reader = open_memory(b);
    ASSERT_TRUE(reader) << c.what << ": " << reader.error().to_string();
    auto r = reader->get_file_in_namespace("ns", 7);
    ASSERT_FALSE(r) << c.what;
    EXPECT_EQ(r.error().to_string(), c.error) << c.what;
  }
}

TEST(SwaReaderLookup, RawEntryIgnoresTheSizeField) {
  // Without the compressed flag the stored bytes are the payload, whatever uncompressed_size says.
  Bytes b;
  b.header(1, 24 + 3 + 44, 44).raw({7, 8, 9}).u32(1).span("ns", 0, 1).record("ns", 1, 24, 1000, 3, 4);
  auto reader = open_memory(b);
  ASSERT_TRUE(reader);
  EXPECT_EQ(*reader->get_file_in_namespace("ns", 1), (std::vector<std::uint8_t>{7, 8, 9}));
}

TEST(SwaReaderLookup, PayloadsNeedNotBePackedOrOrdered) {
  // Payloads in reverse order with a gap; the reader follows each entry's own offset.
  Bytes b;
  b.header(2, 24 + 8 + 44, 44).raw({2, 2, 0xEE, 0xEE, 0xEE, 1, 1, 1}).u32(1).span("ns", 0, 2);
  b.record("ns", 1, 29, 3, 3, 0).record("ns", 2, 24, 2, 2, 0);
  auto reader = open_memory(b);
  ASSERT_TRUE(reader);
  EXPECT_EQ(*reader->get_file_in_namespace("ns", 1), (std::vector<std::uint8_t>{1, 1, 1}));
  EXPECT_EQ(*reader->get_file_in_namespace("ns", 2), (std::vector<std::uint8_t>{2, 2}));
}

TEST(SwaReaderEntries, ListsEveryRecordInIndexOrderUnderItsSpan) {
  Bytes b;
  b.header(4, 24 + 6 + 84, 84).raw({1, 2, 2, 3, 3, 3});
  b.u32(2).span("a", 0, 1).span("b/c", 1, 3);
  // The record's own namespace bytes are not what the listing reports: lookups go by span.
  b.record("a", 5, 24, 1, 1, 0).record("zz", 1, 25, 2, 2, 4).record("b/c", 2, 27, 3, 3, 0).record("b/c", 9, 27, 9, 3, 1);
  auto reader = open_memory(b);
  ASSERT_TRUE(reader) << reader.error().to_string();
  auto entries = reader->entries();
  ASSERT_TRUE(entries) << entries.error().to_string();
  ASSERT_EQ(entries->size(), 4u);
  const std::vector<std::pair<std::string, std::uint32_t>> want = {{"a", 5}, {"b/c", 1}, {"b/c", 2}, {"b/c", 9}};
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ((*entries)[i].namespace_.as_str(), want[i].first) << i;
    EXPECT_EQ((*entries)[i].id, want[i].second) << i;
  }
  EXPECT_TRUE((*entries)[1].pruned());
  EXPECT_FALSE((*entries)[1].compressed());
  EXPECT_TRUE((*entries)[3].compressed());
  EXPECT_EQ((*entries)[3].uncompressed_size, 9u);
  EXPECT_EQ((*entries)[3].comp_size, 3u);
  EXPECT_EQ((*entries)[2].offset, 27u);
}

TEST(SwaReaderEntries, EmptyArchiveListsNothing) {
  Bytes b;
  b.header(0, 28, 4).u32(0);
  auto reader = open_memory(b);
  ASSERT_TRUE(reader) << reader.error().to_string();
  auto entries = reader->entries();
  ASSERT_TRUE(entries);
  EXPECT_TRUE(entries->empty());
}

TEST(SwaReaderEntries, IndexCutShortAfterOpeningIsAnIoError) {
  // A source whose bytes vanish after opening (a file truncated under the reader).
  struct Shrinking final : FileExtPolyfill {
    explicit Shrinking(std::vector<std::uint8_t> b) : inner(std::move(b)) {}
    tl::expected<std::uint64_t, IoError> len_compat() const override { return inner.len_compat(); }
    tl::expected<std::size_t, IoError> read_at(std::span<std::uint8_t> buf, std::uint64_t off) const override {
      if (cut && off + buf.size() > 60) return std::size_t{0};
      return inner.read_at(buf, off);
    }
    MemorySource inner;
    mutable bool cut = false;
  };
  auto source = std::make_shared<Shrinking>(three_entries().data);
  auto reader = SwaReader::from_source(source);
  ASSERT_TRUE(reader) << reader.error().to_string();
  source->cut = true;
  auto entries = reader->entries();
  ASSERT_FALSE(entries);
  EXPECT_EQ(entries.error().to_string(), "IO error: failed to fill whole buffer");
}

TEST(DecompressZstd, HonoursCapacityAndRejectsGarbage) {
  std::vector<std::uint8_t> payload(5000);
  for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<std::uint8_t>(i % 13);
  std::vector<std::uint8_t> frame(ZSTD_compressBound(payload.size()));
  frame.resize(ZSTD_compress(frame.data(), frame.size(), payload.data(), payload.size(), 3));

  EXPECT_EQ(decompress_zstd(frame, 5000), payload);
  EXPECT_EQ(decompress_zstd(frame, 1 << 20), payload);
  EXPECT_EQ(decompress_zstd(frame, 4999), std::nullopt);
  EXPECT_EQ(decompress_zstd({}, 10), std::nullopt);
  EXPECT_EQ(decompress_zstd(std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}, 10), std::nullopt);
  auto truncated = frame;
  truncated.resize(frame.size() - 3);
  EXPECT_EQ(decompress_zstd(truncated, 5000), std::nullopt);
}

TEST(DecompressZstd, FramesWithoutAContentSizeStreamUpToCapacity) {
  std::vector<std::uint8_t> payload(300000);
  for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<std::uint8_t>((i * 7) % 251);
  ZSTD_CCtx* cctx = ZSTD_createCCtx();
  ZSTD_CCtx_setParameter(cctx, ZSTD_c_contentSizeFlag, 0);
  std::vector<std::uint8_t> frame(ZSTD_compressBound(payload.size()));
  frame.resize(ZSTD_compress2(cctx, frame.data(), frame.size(), payload.data(), payload.size()));
  ZSTD_freeCCtx(cctx);
  ASSERT_EQ(ZSTD_getFrameContentSize(frame.data(), frame.size()), ZSTD_CONTENTSIZE_UNKNOWN);

  EXPECT_EQ(decompress_zstd(frame, payload.size()), payload);
  EXPECT_EQ(decompress_zstd(frame, payload.size() + 12345), payload);
  EXPECT_EQ(decompress_zstd(frame, payload.size() - 1), std::nullopt);
  EXPECT_EQ(decompress_zstd(frame, 0), std::nullopt);
}

TEST(DecompressZstd, CutOrPaddedFramesWithoutAContentSizeGiveNothing) {
  // Streamed frames have no size to check the result against: a frame cut anywhere must fail
  // rather than return the part it got through, whatever room there is; so must trailing bytes.
  std::vector<std::uint8_t> payload(200000);
  for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<std::uint8_t>((i * 13) % 241);
  ZSTD_CCtx* cctx = ZSTD_createCCtx();
  ZSTD_CCtx_setParameter(cctx, ZSTD_c_contentSizeFlag, 0);
  std::vector<std::uint8_t> frame(ZSTD_compressBound(payload.size()));
  frame.resize(ZSTD_compress2(cctx, frame.data(), frame.size(), payload.data(), payload.size()));
  ZSTD_freeCCtx(cctx);

  for (const std::size_t keep : {std::size_t{6}, frame.size() / 3, frame.size() / 2, frame.size() - 4, frame.size() - 1}) {
    const std::span<const std::uint8_t> cut(frame.data(), keep);
    EXPECT_EQ(decompress_zstd(cut, payload.size()), std::nullopt) << keep;
    EXPECT_EQ(decompress_zstd(cut, payload.size() * 2), std::nullopt) << keep;
  }
  auto padded = frame;
  padded.insert(padded.end(), {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08});
  EXPECT_EQ(decompress_zstd(padded, payload.size()), std::nullopt);
  EXPECT_EQ(decompress_zstd(padded, payload.size() * 2), std::nullopt);
}

}  // namespace
}  // namespace sorrelwick::dat
