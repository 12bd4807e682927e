// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <zstd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "archive_bytes.hpp"
#include "archive_format.hpp"
#include "sorrelwick/dat/archive.hpp"
#include "sorrelwick/fixtures/temp_dir.hpp"

namespace sorrelwick::dat {

// Test names show the mode by name.
void PrintTo(SwaIndexMode mode, std::ostream* os) { *os << (mode == SwaIndexMode::OnDisk ? "OnDisk" : "InMemory"); }

namespace {

using testing::Bytes;

// Every check of a damaged archive must give the same answer whichever way the archive is
// opened, so the tests of opening and lookup run once per index mode.
class SwaReaderTest : public ::testing::TestWithParam<SwaIndexMode> {
 protected:
  // Names the index mode alone, so the other options keep their defaults.
  SwaOpenOptions options() const { return {.index = GetParam()}; }
  DatResult<SwaReader> open_memory(const Bytes& b) const {
    return SwaReader::from_source(std::make_shared<MemorySource>(b.data), options());
  }
  // An archive that opens gives "<opened>", a text that no row expects, so a layout accepted by
  // mistake shows up as a plain mismatch instead of an access to an error that is not there.
  std::string open_error(const Bytes& b) const {
    auto r = open_memory(b);
    return r ? std::string("<opened>") : r.error().to_string();
  }
};

using SwaReaderOpen = SwaReaderTest;
using SwaReaderLookup = SwaReaderTest;
using SwaReaderEntries = SwaReaderTest;

// GoogleTest appends this to the test name, so it must be unique per mode and hold only letters,
// digits and underscores.
std::string mode_name(const ::testing::TestParamInfo<SwaIndexMode>& info) {
  return info.param == SwaIndexMode::OnDisk ? "IndexOnDisk" : "IndexInMemory";
}
const auto kModes = ::testing::Values(SwaIndexMode::OnDisk, SwaIndexMode::InMemory);
// The aliases share one fixture but count as separate suites, as the macros use the name as
// written; hence one instantiation for each. The empty first argument leaves out the prefix.
INSTANTIATE_TEST_SUITE_P(, SwaReaderOpen, kModes, mode_name);
INSTANTIATE_TEST_SUITE_P(, SwaReaderLookup, kModes, mode_name);
INSTANTIATE_TEST_SUITE_P(, SwaReaderEntries, kModes, mode_name);

// A valid archive with one namespace, "ns", holding ids 10, 20, 30 (payloads 1, 2, 3 bytes raw).
Bytes three_entries() {
  Bytes b;
  // The metadata sits between payloads and index and takes 4 bytes of count plus 40 per span, here
  // 44. It starts at 30, the index starts at 24 + 6 + 44 = 74, and three 60-byte records end the
  // file at 254.
  b.header(3, 24 + 6 + 44, 44).raw({1, 2, 2, 3, 3, 3});
  b.u32(1).span("ns", 0, 3);
  // Offsets count from the start of the file, so the payloads lie at 24, 24 + 1 = 25 and 25 + 2 =
  // 27.
  b.record("ns", 10, 24, 1, 1, 0).record("ns", 20, 25, 2, 2, 0).record("ns", 30, 27, 3, 3, 0);
  return b;
}

// Rows are gathered first and then checked with EXPECT, so one wrong message does not hide the
// rest. A row's numbers are chosen to pass the checks that come before the one it is meant to
// trip.
TEST_P(SwaReaderOpen, RejectsEachDamagedLayoutWithItsMessage) {
  struct Case {
    const char* what;
    Bytes bytes;
    std::string error;
  };
  // Adds the prefix of corruption errors. Rows that end in another kind of error, such as a short
  // read or a bad namespace, spell out the whole text.
  const auto corrupt = [](const std::string& m) { return "Corruption detected: " + m; };
  std::vector<Case> cases;
  // One record needs 60 bytes, and 2^64 - 11 + 60 would wrap round to 49.
  cases.push_back({"index range overflows 64 bits", Bytes().header(1, ~std::uint64_t{0} - 10, 0),
                   corrupt("SWA index range overflow")});
  // The metadata's start is the index offset less its size, and 10 - 11 has no unsigned answer.
  cases.push_back({"metadata larger than its offset", Bytes().header(0, 10, 11).raw(std::vector<std::uint8_t>(20)),
                   corrupt("SWA metadata offset underflow")});
  // 24 - 4 puts the metadata at 20, inside the 24-byte header.
  cases.push_back({"metadata inside the header", Bytes().header(0, 24, 4).u32(0),
                   corrupt("SWA metadata offset 20 is within header area")});
  // The metadata starts properly at 27 - 3 = 24, but three bytes cannot hold the four-byte span
  // count, so this surfaces as a short read and not as corruption.
  cases.push_back({"metadata shorter than its count", Bytes().header(0, 27, 3).u8(0).u8(0).u8(0),
                   "Binary read error: failed to fill whole buffer"});
  // A count of 1 calls for 4 + 40 = 44 bytes where the header grants 8.
  cases.push_back({"metadata size disagrees with N", Bytes().header(0, 32, 8).u32(1).u32(0),
                   corrupt("SWA metadata size mismatch: header says 8, metadata contents require 44")});
  cases.push_back({"first span not at 0", Bytes().header(1, 68, 44).u32(1).span("a", 1, 1).record("a", 1, 0, 0, 0, 0),
                   corrupt("SWA namespace metadata is not contiguous: expected start 0, found 1")});
  // Two spans make 4 + 2 * 40 = 84 bytes of metadata. The first covers record 0, so the second has
  // to start at 1; starting at 2 would leave record 1 in no namespace.
  cases.push_back({"gap between spans",
                   Bytes().header(2, 108, 84).u32(2).span("a", 0, 1).span("b", 2, 1).record("a", 1, 0, 0, 0, 0).record("b", 1, 0, 0, 0, 0),
                   corrupt("SWA namespace metadata is not contiguous: expected start 1, found 2")});
  // The second span starts where it should, but 1 + 0xFFFFFFFF is 2^32 and would wrap to an end of
  // 0 in 32 bits.
  cases.push_back({"span end overflows 32 bits",
                   Bytes().header(1, 108, 84).u32(2).span("a", 0, 1).span("b", 1, 0xFFFFFFFF).record("a", 1, 0, 0, 0, 0),
                   corrupt("SWA namespace span overflow")});
  cases.push_back({"span beyond the index", Bytes().header(1, 68, 44).u32(1).span("a", 0, 2).record("a", 1, 0, 0, 0, 0),
                   corrupt("SWA namespace span exceeds total entry count (2 > 1)")});
  // The spans are contiguous and in range, yet record 1 belongs to none of them, so their total
  // must also be compared with the header's count.
  cases.push_back({"spans cover too few", Bytes().header(2, 68, 44).u32(1).span("a", 0, 1).record("a", 1, 0, 0, 0, 0).record("a", 2, 0, 0, 0, 0),
                   corrupt("SWA namespace metadata covered 1 entries but header declares 2")});
  cases.push_back({"entries without metadata", Bytes().header(1, 24, 0).record("a", 1, 0, 0, 0, 0),
                   corrupt("SWA v2 archives with entries must include namespace metadata")});
  // 0x04444445 records of 60 bytes come to 2^32 + 44, the first count whose size no longer fits 32
  // bits. The file has no index at all, so this check must come before the one against the file's
  // length.
  cases.push_back({"entry count past 32-bit index bytes", Bytes().header(0x04444445, 24, 0),
                   corrupt("SWA index size overflow")});
  // Unlike the row with no metadata, this one has a well-formed block that says zero spans.
  cases.push_back({"no spans for entries", Bytes().header(1, 28, 4).u32(0).record("a", 1, 0, 0, 0, 0),
                   corrupt("SWA namespace metadata covered 0 entries but header declares 1")});
  // Strict order rules out duplicates as well as disorder; with two spans named "a" a lookup would
  // have two places to search.
  cases.push_back({"equal namespaces", Bytes().header(2, 108, 84).u32(2).span("a", 0, 1).span("a", 1, 1).record("a", 1, 0, 0, 0, 0).record("a", 2, 0, 0, 0, 0),
                   corrupt("SWA namespace metadata is not strictly sorted")});
  // The span covers no records and the archive has none, but its label is still checked.
  cases.push_back({"empty namespace label", Bytes().header(0, 68, 44).u32(1).span("", 0, 0),
                   "Invalid namespace: namespace label cannot be empty"});
  {
    Bytes b;
    b.header(0, 68, 44).u32(1).label("ab").u32(0).u32(0);
    // label() pads with zeros, so the stray byte is patched in afterwards. The label starts at 28,
    // after the header and the span count; "ab" fills 28 and 29, zeros follow, and the patch lands
    // at 33.
    b.data[28 + 5] = 'x';  // data after the terminating zero
    cases.push_back({"bytes after the label", b,
                     "Invalid namespace: namespace bytes must be zero-padded without embedded trailing data"});
  }
  // C3 announces a two-byte character, but "(" is no continuation byte, so the bad part is the
  // single byte at index 1.
  cases.push_back({"namespace not UTF-8", Bytes().header(0, 68, 44).u32(1).label("a\xC3(").u32(0).u32(0),
                   "Invalid namespace: namespace bytes are not valid UTF-8: invalid utf-8 sequence of 1 bytes from index 1"});
  for (const auto& c : cases) {
    EXPECT_EQ(open_error(c.bytes), c.error) << c.what;
  }
}

TEST_P(SwaReaderOpen, ChecksRunInOrder) {
  // Bad magic wins over a bad version; a bad version wins over an impossible index.
  Bytes b = Bytes().header(99, 1000, 0);
  // Byte 0 belongs to the magic and byte 4 is the low byte of the version. Undoing one patch at a
  // time lets the next check speak, with the impossible index present throughout.
  b.data[0] = 'X';
  b.data[4] = 7;
  EXPECT_EQ(open_error(b), "Invalid magic for format: SWA");
  b.data[0] = 'S';
  EXPECT_EQ(open_error(b), "Unsupported version: 7");
  b.data[4] = 2;
  // The index would end at 1000 + 99 * 60 = 6940, while the file is the bare 24-byte header.
  EXPECT_EQ(open_error(b), "Corruption detected: SWA index extends beyond file size (6940 > 24)");
}

TEST_P(SwaReaderOpen, MissingFileIsAPathError) {
  const fixtures::TempDir dir;
  const auto path = dir.file("absent.swa");
  auto r = SwaReader::open(path, options());
  // Must be an ASSERT: error() may not be called on a result that holds a value.
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), DatError::Kind::PathError);
  EXPECT_EQ(r.error().to_string(),
            "Failed to open file at " + path.string() + ": No such file or directory (os error 2)");
}

TEST_P(SwaReaderLookup, FindsEveryEntryAndNothingBetween) {
  auto reader = open_memory(three_entries());
  ASSERT_TRUE(reader) << reader.error().to_string();
  EXPECT_EQ(*reader->get_file_in_namespace("ns", 10), std::vector<std::uint8_t>{1});
  EXPECT_EQ(*reader->get_file_in_namespace("ns", 20), (std::vector<std::uint8_t>{2, 2}));
  EXPECT_EQ(*reader->get_file_in_namespace("ns", 30), (std::vector<std::uint8_t>{3, 3, 3}));
  // Ids below the first entry, in both gaps and above the last one, up to the largest 32-bit
  // value, so the search has to stop cleanly at its ends as well as between records.
  for (std::uint32_t id : {0u, 9u, 11u, 25u, 31u, 0xFFFFFFFFu}) {
    auto r = reader->get_file_in_namespace("ns", id);
    ASSERT_FALSE(r) << id;
    EXPECT_EQ(r.error().kind(), DatError::Kind::NotFound) << id;
  }
  // An unknown namespace is an ordinary miss, reported by id alone in eight hex digits. An empty
  // label is refused as a bad argument instead.
  EXPECT_EQ(reader->get_file_in_namespace("other", 10).error().to_string(),
            "File ID 0000000A not found in provider");
  EXPECT_EQ(reader->get_file_in_namespace("", 10).error().to_string(),
            "Invalid namespace: namespace label cannot be empty");
}

TEST_P(SwaReaderLookup, LargeSpansFindEveryIdAndNoGap) {
  // Enough records that the search starts with single-record probes and ends on a batch.
  const fixtures::TempDir dir;
  SwaWriter writer;
  writer.set_compression(false);
  constexpr std::uint32_t kCount = 1000;
  for (std::uint32_t i = 0; i < kCount; ++i) {
    // The ids run from 4294965297 to 4294967295 in steps of 2, so an even id is a gap. The payload
    // is the low byte of i and repeats after 256 entries, which still tells neighbours apart.
    ASSERT_TRUE(writer.add("big", 0xFFFFFFFFu - 2 * (kCount - 1) + 2 * i, 0, {static_cast<std::uint8_t>(i)}));
  }
  // A second namespace puts a foreign record straight after the last one of "big", where a search
  // that overran its span would meet it.
  ASSERT_TRUE(writer.add("small", 0, 0, {}));
  ASSERT_TRUE(std::move(writer).write(dir.file("big.swa")));
  auto reader = SwaReader::open(dir.file("big.swa"), options());
  ASSERT_TRUE(reader);
  for (std::uint32_t i = 0; i < kCount; ++i) {
    const std::uint32_t id = 0xFFFFFFFFu - 2 * (kCount - 1) + 2 * i;  // the last id is 0xFFFFFFFF
    auto hit = reader->get_file_in_namespace("big", id);
    ASSERT_TRUE(hit) << id;
    EXPECT_EQ(*hit, std::vector<std::uint8_t>{static_cast<std::uint8_t>(i)});
    // For i = 0 this lies below the whole span; for the others it falls exactly between two
    // neighbouring records.
    EXPECT_EQ(reader->get_file_in_namespace("big", id - 1).error().kind(), DatError::Kind::NotFound) << id;
  }
  EXPECT_EQ(reader->get_file_in_namespace("big", 0).error().kind(), DatError::Kind::NotFound);
  EXPECT_TRUE(reader->get_file_in_namespace("small", 0));
}

TEST_P(SwaReaderLookup, EmptySpanFindsNothing) {
  Bytes b;
  // An empty span does not move the next start, so both begin at 0 and still count as contiguous.
  // Record 0 belongs to "b" alone: searching "a" for id 5 must respect its count of 0 and not look
  // at the record its start points to.
  b.header(1, 24 + 84, 84).u32(2).span("a", 0, 0).span("b", 0, 1).record("b", 5, 0, 0, 0, 0);
  auto reader = open_memory(b);
  ASSERT_TRUE(reader) << reader.error().to_string();
  EXPECT_EQ(reader->get_file_in_namespace("a", 5).error().kind(), DatError::Kind::NotFound);
  // A stored size of zero is a valid, empty payload, even at offset 0.
  EXPECT_EQ(*reader->get_file_in_namespace("b", 5), std::vector<std::uint8_t>{});
}

TEST_P(SwaReaderLookup, RangeAndDecompressionErrorsSurfaceAtLookup) {
  const std::vector<std::uint8_t> payload(100, 'x');
  std::vector<std::uint8_t> frame(ZSTD_compressBound(payload.size()));
  // The compressed length is known only after the call, so the buffer starts at the worst case and
  // is then cut to what was written.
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
  // The file is header, frame, metadata and one record: 24 + n + 44 + 60 bytes. The two rows past
  // its end overrun by exactly one byte: 24 + (n + 105) against 24 + n + 104, and a comp_size of
  // 61 where 60 bytes remain. The frame holds 100 bytes, so a size of 99 leaves too little room to
  // decompress, while 150 leaves enough and fails on comparing the lengths afterwards. Offset 25
  // skips the first byte of the frame's magic number.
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
    // Opening must succeed in both modes: a record's offset and sizes are judged at lookup, even
    // when the index is already in memory.
    ASSERT_TRUE(reader) << c.what << ": " << reader.error().to_string();
    auto r = reader->get_file_in_namespace("ns", 7);
    ASSERT_FALSE(r) << c.what;
    EXPECT_EQ(r.error().to_string(), c.error) << c.what;
    // Starts with five stale bytes, so finding it empty afterwards shows that a failed read clears
    // the buffer and leaves nothing that could pass for a payload.
    ByteBuffer out(5, 1);
    auto into = reader->read_into("ns", 7, out);
    ASSERT_FALSE(into) << c.what;
    EXPECT_EQ(into.error().to_string(), c.error) << c.what;
    EXPECT_TRUE(out.empty()) << c.what;
  }
}

TEST_P(SwaReaderLookup, RawEntryIgnoresTheSizeField) {
  // Without the compressed flag the stored bytes are the payload, whatever uncompressed_size says.
  Bytes b;
  // Flags 4 leaves the compressed bit, 1, unset. The stored size of 3 therefore decides what is
  // read, and the 1000 has no effect.
  b.header(1, 24 + 3 + 44, 44).raw({7, 8, 9}).u32(1).span("ns", 0, 1).record("ns", 1, 24, 1000, 3, 4);
  auto reader = open_memory(b);
  ASSERT_TRUE(reader);
  EXPECT_EQ(*reader->get_file_in_namespace("ns", 1), (std::vector<std::uint8_t>{7, 8, 9}));
}

TEST_P(SwaReaderLookup, PayloadsNeedNotBePackedOrOrdered) {
  // Payloads in reverse order with a gap; the reader follows each entry's own offset.
  Bytes b;
  // The twos lie at 24 and 25, filler at 26 to 28 and the ones at 29 to 31. Reading by running
  // total instead of by offset would return filler for one of the entries.
  b.header(2, 24 + 8 + 44, 44).raw({2, 2, 0xEE, 0xEE, 0xEE, 1, 1, 1}).u32(1).span("ns", 0, 2);
  b.record("ns", 1, 29, 3, 3, 0).record("ns", 2, 24, 2, 2, 0);
  auto reader = open_memory(b);
  ASSERT_TRUE(reader);
  EXPECT_EQ(*reader->get_file_in_namespace("ns", 1), (std::vector<std::uint8_t>{1, 1, 1}));
  EXPECT_EQ(*reader->get_file_in_namespace("ns", 2), (std::vector<std::uint8_t>{2, 2}));
}

TEST_P(SwaReaderEntries, ListsEveryRecordInIndexOrderUnderItsSpan) {
  Bytes b;
  b.header(4, 24 + 6 + 84, 84).raw({1, 2, 2, 3, 3, 3});
  b.u32(2).span("a", 0, 1).span("b/c", 1, 3);
  // The record's own namespace bytes are not what the listing reports: lookups go by span.
  b.record("a", 5, 24, 1, 1, 0).record("zz", 1, 25, 2, 2, 4).record("b/c", 2, 27, 3, 3, 0).record("b/c", 9, 27, 9, 3, 1);
  auto reader = open_memory(b);
  ASSERT_TRUE(reader) << reader.error().to_string();
  auto entries = reader->entries();
  ASSERT_TRUE(entries) << entries.error().to_string();
  // An ASSERT, because the indexing below relies on there being four entries.
  ASSERT_EQ(entries->size(), 4u);
  const std::vector<std::pair<std::string, std::uint32_t>> want = {{"a", 5}, {"b/c", 1}, {"b/c", 2}, {"b/c", 9}};
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ((*entries)[i].namespace_.as_str(), want[i].first) << i;
    EXPECT_EQ((*entries)[i].id, want[i].second) << i;
  }
  // The two flags are separate bits: 4 marks an entry pruned without marking it compressed, and 1
  // does the reverse.
  EXPECT_TRUE((*entries)[1].pruned());
  EXPECT_FALSE((*entries)[1].compressed());
  EXPECT_TRUE((*entries)[3].compressed());
  // The record is flagged compressed although its three bytes are no zstd frame, and it is listed
  // with the sizes it states. Listing reads records and leaves payloads alone.
  EXPECT_EQ((*entries)[3].uncompressed_size, 9u);
  EXPECT_EQ((*entries)[3].comp_size, 3u);
  EXPECT_EQ((*entries)[2].offset, 27u);
}

TEST_P(SwaReaderEntries, EmptyArchiveListsNothing) {
  Bytes b;
  // Even with no entries the metadata holds its four-byte count of zero. The index then starts at
  // 28, the end of the file, and is zero bytes long.
  b.header(0, 28, 4).u32(0);
  auto reader = open_memory(b);
  ASSERT_TRUE(reader) << reader.error().to_string();
  auto entries = reader->entries();
  ASSERT_TRUE(entries);
  EXPECT_TRUE(entries->empty());
}

// A source whose bytes past offset `keep` vanish once `cut` is set (a file truncated under the
// reader), counting its reads.
struct Shrinking final : FileExtPolyfill {
  explicit Shrinking(std::vector<std::uint8_t> b) : inner(std::move(b)) {}
  // Still reports the full length after the cut, so range checks made against the length pass and
  // the failure comes from the read itself.
  tl::expected<std::uint64_t, IoError> len_compat() const override { return inner.len_compat(); }
  tl::expected<std::size_t, IoError> read_at(std::span<std::uint8_t> buf, std::uint64_t off) const override {
    ++reads;
    // A read that would cross the limit gives zero bytes, not a shorter piece, which looks like
    // the end of the file. Reads that end at or before keep still work.
    if (cut && off + buf.size() > keep) return std::size_t{0};
    return inner.read_at(buf, off);
  }
  MemorySource inner;
  // In three_entries() this falls inside the metadata, which runs from 30 to 73, so the index at
  // 74 is out of reach once the cut is on.
  std::uint64_t keep = 60;
  mutable bool cut = false;
  // Mutable because read_at is const; tests set it back to zero before the call they want to
  // measure.
  mutable int reads = 0;
};

TEST_P(SwaReaderEntries, IndexCutShortAfterOpeningIsAnIoErrorUnlessHeldInMemory) {
  auto source = std::make_shared<Shrinking>(three_entries().data);
  auto reader = SwaReader::from_source(source, options());
  ASSERT_TRUE(reader) << reader.error().to_string();
  // Set after opening, through the pointer the test shares with the reader, so the header and
  // metadata have already been read in full.
  source->cut = true;
  auto entries = reader->entries();
  // With the index in memory, listing needs nothing more from the source. On disk it has to read
  // the records at 74 and meets the cut.
  if (GetParam() == SwaIndexMode::InMemory) {
    ASSERT_TRUE(entries) << entries.error().to_string();
    EXPECT_EQ(entries->size(), 3u);
  } else {
    ASSERT_FALSE(entries);
    EXPECT_EQ(entries.error().to_string(), "IO error: failed to fill whole buffer");
  }
}

TEST(SwaReaderIndexModes, AnUnreadableIndexFailsAtOpeningOnlyWhenHeldInMemory) {
  // The index cannot be read although the file's length covers it: the one error that moves.
  auto source = std::make_shared<Shrinking>(three_entries().data);
  // The first index byte is at 74, so what opening needs on disk can still be read and the index
  // cannot.
  source->keep = 74;  // the header, the payloads and the metadata
  source->cut = true;
  // Opened without options, which the check below shows to mean an index left on disk.
  auto on_disk = SwaReader::from_source(source);
  ASSERT_TRUE(on_disk) << on_disk.error().to_string();
  EXPECT_EQ(on_disk->index_mode(), SwaIndexMode::OnDisk);
  // The index is first touched here, so the failure that stops an in-memory opening appears at the
  // first lookup.
  EXPECT_EQ(on_disk->get_file_in_namespace("ns", 10).error().to_string(), "IO error: failed to fill whole buffer");
  auto in_memory = SwaReader::from_source(source, {.index = SwaIndexMode::InMemory});
  ASSERT_FALSE(in_memory);
  EXPECT_EQ(in_memory.error().to_string(), "IO error: failed to fill whole buffer");
}

TEST(SwaReaderIndexModes, IndexHeldInMemoryLeavesOneReadPerLookupAndNoneToList) {
  const fixtures::TempDir dir;
  SwaWriter writer;
  for (std::uint32_t id = 0; id < 5000; ++id) {
    // Ids are multiples of 3 and the payload repeats the low byte of the position, so id / 3 gives
    // back the expected contents: 4242 / 3 = 1414, stored as 134.
    ASSERT_TRUE(writer.add("ns", id * 3, 0, std::vector<std::uint8_t>(64, static_cast<std::uint8_t>(id))));
  }
  ASSERT_TRUE(std::move(writer).write(dir.file("many.swa")));
  std::ifstream in(dir.file("many.swa"), std::ios::binary);
  // Used for its read counter alone; cut stays false, so reads pass straight through.
  auto source = std::make_shared<Shrinking>(
      std::vector<std::uint8_t>{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
  const auto on_disk = SwaReader::from_source(source);
  const auto in_memory = SwaReader::from_source(source, {.index = SwaIndexMode::InMemory});
  ASSERT_TRUE(on_disk && in_memory);
  EXPECT_EQ(in_memory->index_mode(), SwaIndexMode::InMemory);
  ByteBuffer out;
  // The first entry, one from the middle and the last, 14997, so the counts also hold at both ends
  // of the span.
  for (const std::uint32_t id : {0u, 4242u, 3u * 4999u}) {
    source->reads = 0;
    ASSERT_TRUE(on_disk->read_into("ns", id, out)) << id;
    EXPECT_GT(source->reads, 2) << id;  // the binary search reads the index
    source->reads = 0;
    ASSERT_TRUE(in_memory->read_into("ns", id, out)) << id;
    EXPECT_EQ(source->reads, 1) << id;  // the payload alone
    EXPECT_EQ(out, ByteBuffer(64, static_cast<std::uint8_t>(id / 3))) << id;
    source->reads = 0;
    // id + 1 is no multiple of 3, so it is a miss, including past the last entry.
    EXPECT_EQ(in_memory->get_file_in_namespace("ns", id + 1).error().kind(), DatError::Kind::NotFound);
    EXPECT_EQ(source->reads, 0) << id;  // a miss reads nothing
  }
  source->reads = 0;
  ASSERT_EQ(in_memory->entries()->size(), 5000u);
  EXPECT_EQ(source->reads, 0);
  // Copies share the index (and the source) and answer alike.
  const SwaReader copy = *in_memory;
  EXPECT_EQ(*copy.get_file_in_namespace("ns", 30), *on_disk->get_file_in_namespace("ns", 30));
}

// A payload that compresses, but not to nothing.
std::vector<std::uint8_t> textured(std::size_t n, unsigned seed) {
  std::vector<std::uint8_t> out(n);
  // A sawtooth scaled by a factor that steps from 0 to 4 every 64 bytes: with seed 1, byte 70 is
  // (70 % 18) * 1 = 16. The seed changes the period, so payloads of equal length still differ.
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>((i % (17 + seed)) * ((i / 64) % 5));
  return out;
}

TEST_P(SwaReaderLookup, FileTruncatedOrRewrittenAfterOpeningGivesErrorsNotCrashes) {
  const fixtures::TempDir dir;
  const auto path = dir.file("a.swa");
  SwaWriter writer;
  ASSERT_TRUE(writer.add("ns", 1, 0, textured(4000, 1)));
  ASSERT_TRUE(writer.add("ns", 2, 0, textured(4000, 2)));
  ASSERT_TRUE(writer.add("ns", 3, 0, {9, 9, 9}));  // stored raw
  ASSERT_TRUE(std::move(writer).write(path));
  auto reader = SwaReader::open(path, options());
  ASSERT_TRUE(reader);
  // Taken while the file is intact; the damage below is placed by these offsets and sizes.
  const auto listed = *reader->entries();
  // Confirms what the rest relies on: two compressed entries, whose checksum can tell of damage,
  // and one stored raw.
  ASSERT_TRUE(listed[0].compressed() && listed[1].compressed() && !listed[2].compressed());

  // Flip one byte inside the first frame, in place.
  {
    // Opening for both input and output keeps the existing contents, where output alone would
    // truncate them. The block closes the stream, which writes out the changed byte before the
    // file is resized.
    std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
    f.seekg(static_cast<std::streamoff>(listed[0].offset + listed[0].comp_size / 2));
    const char c = static_cast<char>(f.get());
    // Reading moved the position on by one, and a file stream needs a seek between a read and a
    // write.
    f.seekp(static_cast<std::streamoff>(listed[0].offset + listed[0].comp_size / 2));
    f.put(static_cast<char>(c ^ 0x10));
  }
  // Cut the file just after the first payload: the other payloads, the metadata and the index go.
  std::filesystem::resize_file(path, listed[0].offset + listed[0].comp_size);

  const std::string cut = "IO error: failed to fill whole buffer";
  ByteBuffer out;
  // One compressed entry and one raw, through the three ways of reading. On disk the index read
  // fails, and in memory the payload read does, yet the message is the same.
  for (const std::uint32_t id : {2u, 3u}) {
    EXPECT_EQ(reader->get_file_in_namespace("ns", id).error().to_string(), cut) << id;
    EXPECT_EQ(reader->read_into("ns", id, out).error().to_string(), cut) << id;
    // The callback accepts whatever it is given, so an error here can come only from the reader.
    EXPECT_EQ(reader->read_in_pieces("ns", id, [](auto) { return DatResult<void>{}; }).error().to_string(), cut) << id;
  }
  // The first entry's bytes are still there but damaged: found through the index read at opening,
  // and refused by the frame's checksum. On disk, the index itself is gone.
  const std::string first = GetParam() == SwaIndexMode::InMemory
                                ? "Corruption detected: entry ns:00000001 fails its checksum: its stored bytes are damaged"
                                : cut;
  EXPECT_EQ(reader->get_file_in_namespace("ns", 1).error().to_string(), first);
  EXPECT_EQ(reader->read_into("ns", 1, out).error().to_string(), first);
  // A full listing needs the index and nothing else, so it survives the cut exactly when the index
  // is in memory.
  EXPECT_EQ(reader->entries().has_value(), GetParam() == SwaIndexMode::InMemory);
}

// Read whole at opening, the archive answers from memory: the same answers and opening errors as
// the file, and nothing done to the file afterwards reaches it.
TEST(SwaReaderWholeFile, AnswersAsTheFileDidAndIgnoresLaterChanges) {
  const fixtures::TempDir dir;
  const auto path = dir.file("a.swa");
  SwaWriter writer;
  ASSERT_TRUE(writer.add("ns", 1, 0, textured(4000, 1)));
  ASSERT_TRUE(writer.add("ns", 2, 0, {9, 9, 9}));
  ASSERT_TRUE(writer.add("other", 7, 0, textured(9000, 2)));
  ASSERT_TRUE(std::move(writer).write(path));

  // The ordinary reader serves as the reference; it has to answer before the file is cut, since
  // its index goes with the cut.
  const auto on_disk = SwaReader::open(path);
  const auto whole = SwaReader::open(path, {.whole_file = true});
  ASSERT_TRUE(on_disk && whole);
  EXPECT_EQ(whole->index_mode(), SwaIndexMode::InMemory);
  const auto listed = *on_disk->entries();
  ASSERT_EQ(*whole->entries(), listed);
  ByteBuffer out;
  for (const auto& e : listed) {
    const auto expected = *on_disk->get_file_in_namespace(e.namespace_.as_str(), e.id);
    EXPECT_EQ(*whole->get_file_in_namespace(e.namespace_.as_str(), e.id), expected);
    ASSERT_TRUE(whole->read_into(e.namespace_.as_str(), e.id, out));
    // The four-iterator form compares lengths as well as bytes, across two different container
    // types.
    EXPECT_TRUE(std::equal(out.begin(), out.end(), expected.begin(), expected.end()));
  }
  EXPECT_EQ(whole->get_file_in_namespace("ns", 3).error().to_string(),
            on_disk->get_file_in_namespace("ns", 3).error().to_string());

  // Cut the file to its first payload: the reader opened on it whole still has every entry.
  std::filesystem::resize_file(path, listed[0].offset + listed[0].comp_size);
  // Entries 2 and 7 now have no bytes left on disk, so their success shows that the payloads were
  // held too, and not just the index.
  for (const auto& e : listed) {
    EXPECT_TRUE(whole->get_file_in_namespace(e.namespace_.as_str(), e.id)) << e.id;
  }
  // Opening errors are those of the file: a cut archive, and no file at all.
  EXPECT_EQ(SwaReader::open(path, {.whole_file = true}).error().to_string(), SwaReader::open(path).error().to_string());
  const auto missing = dir.file("missing.swa");
  EXPECT_EQ(SwaReader::open(missing, {.whole_file = true}).error().to_string(),
            SwaReader::open(missing).error().to_string());
}

TEST_P(SwaReaderLookup, ReadIntoReusesOneBufferForEveryKindOfEntry) {
  const fixtures::TempDir dir;
  const auto path = dir.file("a.swa");
  // A frame without a content size in its header is decompressed by streaming.
  const auto streamed = textured(70000, 3);
  std::vector<std::uint8_t> frame(ZSTD_compressBound(streamed.size()));
  {
    ZSTD_CCtx* cctx = ZSTD_createCCtx();
    // Compression normally records the content size in the frame header; switching that off leaves
    // a reader without the size until it has decompressed everything.
    ZSTD_CCtx_setParameter(cctx, ZSTD_c_contentSizeFlag, 0);
    frame.resize(ZSTD_compress2(cctx, frame.data(), frame.size(), streamed.data(), streamed.size()));
    ZSTD_freeCCtx(cctx);
  }
  const auto n = static_cast<std::uint32_t>(frame.size());
  const std::vector<std::uint8_t> raw{5, 6, 7, 8, 9};
  Bytes b;
  b.header(2, 24 + n + 5 + 44, 44).raw(frame).raw(raw).u32(1).span("ns", 0, 2);
  // The raw payload follows the frame directly, at 24 + n.
  b.record("ns", 1, 24, 70000, n, 1).record("ns", 2, 24 + n, 5, 5, 0);
  {
    std::ofstream f(path, std::ios::binary);
    // The block around this closes the file, so its bytes are on disk before a reader opens it.
    f.write(reinterpret_cast<const char*>(b.data.data()), static_cast<std::streamsize>(b.size()));
  }
  SwaWriter writer;
  ASSERT_TRUE(writer.add("ns", 1, 0, textured(100000, 4)));
  // An empty payload, to show that reading nothing does not give up the buffer's storage.
  ASSERT_TRUE(writer.add("ns", 2, 0, {}));
  ASSERT_TRUE(std::move(writer).write(dir.file("b.swa")));

  const auto streamed_reader = SwaReader::open(path, options());
  const auto written_reader = SwaReader::open(dir.file("b.swa"), options());
  ASSERT_TRUE(streamed_reader && written_reader);
  struct Read {
    const SwaReader* reader;
    std::uint32_t id;
  };
  // Largest first, then smaller ones of each kind into the same buffer, then the largest again.
  const std::vector<Read> reads = {{&*written_reader, 1}, {&*streamed_reader, 1}, {&*streamed_reader, 2},
                                   {&*written_reader, 2}, {&*written_reader, 1}};
  ByteBuffer out;
  // Filled from the first read, the largest one. An equal data() pointer afterwards proves that no
  // later read moved to new storage.
  const std::uint8_t* storage = nullptr;
  for (const auto& r : reads) {
    // The lookup that returns its own vector supplies the expected bytes, so both ways of reading
    // are checked against each other.
    const auto want = r.reader->get_file_in_namespace("ns", r.id);
    ASSERT_TRUE(want);
    const auto got = r.reader->read_into("ns", r.id, out);
    ASSERT_TRUE(got) << got.error().to_string();
    EXPECT_EQ(*got, want->size());
    EXPECT_TRUE(std::equal(out.begin(), out.end(), want->begin(), want->end())) << r.id;
    if (storage == nullptr) storage = out.data();
    EXPECT_EQ(out.data(), storage) << "the buffer grew after the largest entry";
  }
  EXPECT_GE(out.capacity(), std::size_t{100000});
  // Misses and bad labels take the same wording through read_into as through
  // get_file_in_namespace.
  EXPECT_EQ(streamed_reader->read_into("ns", 3, out).error().to_string(), "File ID 00000003 not found in provider");
  EXPECT_EQ(streamed_reader->read_into("", 1, out).error().to_string(),
            "Invalid namespace: namespace label cannot be empty");
}

TEST(DecompressZstd, HonoursCapacityAndRejectsGarbage) {
  std::vector<std::uint8_t> payload(5000);
  for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<std::uint8_t>(i % 13);
  std::vector<std::uint8_t> frame(ZSTD_compressBound(payload.size()));
  frame.resize(ZSTD_compress(frame.data(), frame.size(), payload.data(), payload.size(), 3));

  // The capacity is an upper limit, not an expected size. Exactly 5000 is enough, a far larger one
  // still gives 5000 bytes, and 4999 gives nothing instead of the first 4999.
  EXPECT_EQ(decompress_zstd(frame, 5000), payload);
  EXPECT_EQ(decompress_zstd(frame, 1 << 20), payload);
  EXPECT_EQ(decompress_zstd(frame, 4999), std::nullopt);
  EXPECT_EQ(decompress_zstd({}, 10), std::nullopt);
  EXPECT_EQ(decompress_zstd(std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}, 10), std::nullopt);
  auto truncated = frame;
  // The header is intact and still promises 5000 bytes, so the missing end has to be noticed
  // during decompression.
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
  // Guards the test itself: if the header carried a size, the calls below would no longer exercise
  // a frame of unknown length.
  ASSERT_EQ(ZSTD_getFrameContentSize(frame.data(), frame.size()), ZSTD_CONTENTSIZE_UNKNOWN);

  EXPECT_EQ(decompress_zstd(frame, payload.size()), payload);
  EXPECT_EQ(decompress_zstd(frame, payload.size() + 12345), payload);
  // Without a stated size, lack of room shows up only when the output runs out, and what was
  // already decompressed must then be dropped.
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

  // The cuts range from just past the four-byte magic number to a single missing byte; the late
  // ones matter because nearly the whole payload can be produced before the end is found missing.
  for (const std::size_t keep : {std::size_t{6}, frame.size() / 3, frame.size() / 2, frame.size() - 4, frame.size() - 1}) {
    const std::span<const std::uint8_t> cut(frame.data(), keep);
    EXPECT_EQ(decompress_zstd(cut, payload.size()), std::nullopt) << keep;
    // Twice the room needed, so the refusal cannot come from a full output buffer.
    EXPECT_EQ(decompress_zstd(cut, payload.size() * 2), std::nullopt) << keep;
  }
  auto padded = frame;
  // These bytes do not start with a zstd magic number, so they cannot be taken for a second frame
  // following the first.
  padded.insert(padded.end(), {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08});
  EXPECT_EQ(decompress_zstd(padded, payload.size()), std::nullopt);
  EXPECT_EQ(decompress_zstd(padded, payload.size() * 2), std::nullopt);
}

}  // namespace
}  // namespace sorrelwick::dat
