// SPDX-License-Identifier: MIT
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>
#include <sys/resource.h>

#include "archive_bytes.hpp"
#include "sorrelwick/dat/archive.hpp"
#include "sorrelwick/dat/replacing_file.hpp"
#include "sorrelwick/fixtures/temp_dir.hpp"

namespace sorrelwick::dat {
namespace {

using testing::Bytes;

// Reads a whole file as raw bytes. The stream-buffer iterators take each byte as stored, so
// whitespace and line endings survive. A file that cannot be opened gives an empty vector instead
// of an error, so a comparison with known non-empty contents still fails when the file is missing.
std::vector<std::uint8_t> slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Counts the direct children of a directory without descending. A symbolic link or a subdirectory
// counts as one entry, so a leftover temporary file shows up as one more than expected.
std::size_t files_in(const std::filesystem::path& dir) {
  return static_cast<std::size_t>(
      std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()));
}

TEST(SwaWriter, WritesTheExactLayout) {
  // Uncompressed, so every byte is known: payloads in (namespace, id) order, then the metadata,
  // then the index, with the header pointing at both.
  const fixtures::TempDir dir;
  SwaWriter writer;
  writer.set_compression(false);
  // The third argument uses the top bits of a 32-bit value on purpose: it has to come back
  // unchanged in the last field of this entry's record.
  ASSERT_TRUE(writer.add("b", 1, 0xFFFFFF01, {0xB1}));
  // The final true marks the entry as pruned, which shows up as flag value 4 in its record below.
  ASSERT_TRUE(writer.insert("a", 9, 14, {0xA9, 0xA9}, true));
  ASSERT_TRUE(writer.add("a", 2, 14, {0xA2}));
  ASSERT_TRUE(std::move(writer).write(dir.file("x.swa")));

  Bytes expected;
  // The header takes 24 bytes and the payloads 4. The metadata is a 4-byte count plus two 40-byte
  // spans, 84 bytes in all, so the index starts at 24 + 4 + 84 = 112.
  expected.header(3, 24 + 4 + 4 + 80, 84).raw({0xA2, 0xA9, 0xA9, 0xB1});
  // Each span gives the position of a namespace's first record and its number of records: "a"
  // covers records 0 and 1, and "b" covers record 2.
  expected.u32(2).span("a", 0, 2).span("b", 2, 1);
  // Payload offsets count from the start of the file, so the first is 24, just after the header.
  // The two-byte payload at 25 pushes the last one to 27.
  expected.record("a", 2, 24, 1, 1, 0, 14).record("a", 9, 25, 2, 2, 4, 14).record("b", 1, 27, 1, 1, 0, 0xFFFFFF01);
  EXPECT_EQ(slurp(dir.file("x.swa")), expected.data);
}

TEST(SwaStreamWriter, IndexIsSortedWhateverTheWriteOrder) {
  const fixtures::TempDir dir;
  auto stream = SwaStreamWriter::create(dir.file("s.swa"), false);
  ASSERT_TRUE(stream);
  const std::vector<std::uint8_t> p{5};
  // The entries go in out of order, both by namespace and by id, so an index that merely followed
  // the calls would not match.
  ASSERT_TRUE(stream->add("z", 3, 0, p));
  ASSERT_TRUE(stream->add_pruned("a", 7, 0, p));
  ASSERT_TRUE(stream->add("z", 1, 0, p));
  ASSERT_TRUE(std::move(*stream).finish());

  // Payloads stay in write order; the index and spans are sorted.
  Bytes expected;
  expected.header(3, 24 + 3 + 84, 84).raw({5, 5, 5}).u32(2).span("a", 0, 1).span("z", 1, 2);
  // The three payloads are the same byte, so the offsets are what tie a record to its call: z:3
  // was written first and sits at 24, a:7 at 25 and z:1 at 26.
  expected.record("a", 7, 25, 1, 1, 4).record("z", 1, 26, 1, 1, 0).record("z", 3, 24, 1, 1, 0);
  EXPECT_EQ(slurp(dir.file("s.swa")), expected.data);
}

TEST(SwaWriter, CompressedPrunedEntryCarriesBothFlags) {
  const fixtures::TempDir dir;
  SwaWriter writer;
  // Compression is left at its default here, and 4096 equal bytes shrink well, so the compressed
  // flag is expected without asking for it.
  ASSERT_TRUE(writer.insert("ns", 1, 0, std::vector<std::uint8_t>(4096, 'q'), true));
  ASSERT_TRUE(std::move(writer).write(dir.file("p.swa")));
  const auto bytes = slurp(dir.file("p.swa"));
  // One record is 60 bytes long and the index ends the file, so with a single entry its record is
  // the last 60 bytes. The flags sit at byte 56 of it.
  const std::size_t index = bytes.size() - 60;
  EXPECT_EQ(bytes[index + 56], 5);  // compressed | pruned
  auto reader = SwaReader::open(dir.file("p.swa"));
  ASSERT_TRUE(reader);
  EXPECT_EQ(*reader->get_file_in_namespace("ns", 1), std::vector<std::uint8_t>(4096, 'q'));
}

TEST(SwaWriter, InvalidLabelsAreRefusedWithoutLosingEntries) {
  SwaWriter writer;
  ASSERT_TRUE(writer.add("ok", 1, 0, {1}));
  // The byte 0xFF can never occur in UTF-8. Three valid letters come before it, hence index 3 in
  // the message.
  const std::string non_utf8 = "bad\xFF";
  EXPECT_EQ(writer.add(non_utf8, 2, 0, {2}).error().to_string(),
            "Invalid namespace: namespace bytes are not valid UTF-8: invalid utf-8 sequence of 1 bytes from index 3");
  EXPECT_EQ(writer.size(), 1u);
}

TEST(SwaWriter, CannotCreateInAMissingDirectory) {
  const fixtures::TempDir dir;
  SwaWriter writer;
  auto r = std::move(writer).write(dir.file("no/such/dir.swa"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().to_string(),
            "IO error: cannot create " + dir.file("no/such/dir.swa").string() + ": No such file or directory");
}

// The archive on disk is replaced only once the new one is complete: a write that fails part-way
// (here: the file-size limit is hit while payloads are written) leaves the old archive intact
// and no temporary file behind.
TEST(SwaWriter, FailedWriteLeavesThePreviousArchiveUntouched) {
  const fixtures::TempDir dir;
  const auto path = dir.file("assets.swa");
  {
    SwaWriter writer;
    ASSERT_TRUE(writer.add("legacy/portal", 1, 0, {1, 2, 3}));
    ASSERT_TRUE(std::move(writer).write(path));
  }
  // Taken before the failing write, as the reference that the file must still match byte for byte
  // afterwards.
  const auto before = slurp(path);

  std::vector<std::uint8_t> big(256 * 1024);
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 13);
  SwaWriter writer;
  // Without compression the stored payload keeps its full 256 KiB, so the write is certain to
  // cross the 64 KiB limit set below.
  writer.set_compression(false);
  ASSERT_TRUE(writer.add("legacy/portal", 2, 0, big));

  rlimit old_limit{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  // Crossing the file-size limit raises SIGXFSZ, whose default action ends the process. With the
  // signal ignored, the write call fails with an error that the writer can report, so this has to
  // come before the limit is lowered.
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old_limit;
  // Only the soft limit drops. The hard limit stays as it was, so the process may raise the soft
  // one again without privileges.
  small.rlim_cur = 64 * 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  auto r = std::move(writer).write(path);
  // The limit and the handler belong to the whole process, so both are put back before the
  // assertions on the result: a failing ASSERT returns at once and would leave later tests running
  // under the small limit.
  setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);

  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), DatError::Kind::Io);
  EXPECT_EQ(slurp(path), before);
  // The one file is the old archive itself; a temporary file left behind would make it two.
  EXPECT_EQ(files_in(dir.path()), 1u);
}

TEST(SwaStreamWriter, UnfinishedWriterLeavesNoFile) {
  const fixtures::TempDir dir;
  {
    auto stream = SwaStreamWriter::create(dir.file("never.swa"));
    ASSERT_TRUE(stream);
    const std::vector<std::uint8_t> p(100, 1);
    ASSERT_TRUE(stream->add("ns", 1, 0, p));
  }
  // Leaving the scope destroyed the writer without finish(), and neither the target nor a partial
  // file may remain, although a payload had been added.
  EXPECT_EQ(files_in(dir.path()), 0u);
}

TEST(SwaStreamWriter, FinishedWriterRefusesMore) {
  const fixtures::TempDir dir;
  auto stream = SwaStreamWriter::create(dir.file("done.swa"));
  ASSERT_TRUE(stream);
  // The cast lets finish() consume the writer, but the object inside stream still exists, so the
  // calls below can check that it answers with an error.
  ASSERT_TRUE(std::move(*stream).finish());
  const std::vector<std::uint8_t> p{1};
  EXPECT_EQ(stream->add("ns", 1, 0, p).error().to_string(), "Other error: archive writer already finished");
  EXPECT_EQ(std::move(*stream).finish().error().kind(), DatError::Kind::Other);
  // The refused calls must not have harmed the finished archive, which holds no entries and still
  // opens.
  EXPECT_TRUE(SwaReader::open(dir.file("done.swa")));
}

// A payload that compresses, but not to nothing: every frame byte matters.
std::vector<std::uint8_t> textured(std::size_t n) {
  std::vector<std::uint8_t> out(n);
  // The largest value is 16 * 4 = 64, so the cast loses nothing. For i = 130 the factors are 130 %
  // 17 = 11 and 130 / 64 = 2, giving 22; in each run of 320 bytes the first 64 are zero.
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>((i % 17) * ((i / 64) % 5));
  return out;
}

TEST(SwaArchive, EveryFrameCarriesItsChecksumAndNoDamagedFrameReadsBackWrong) {
  const fixtures::TempDir dir;
  const auto path = dir.file("a.swa");
  const auto payload = textured(3000);
  SwaWriter writer;
  ASSERT_TRUE(writer.add("legacy/portal", 0x0E000004, 14, payload));
  ASSERT_TRUE(std::move(writer).write(path));
  const auto reader = SwaReader::open(path);
  ASSERT_TRUE(reader);
  const auto info = reader->entries()->at(0);
  // An entry stored without compression would have no frame to damage, and the loop below would
  // prove nothing.
  ASSERT_TRUE(info.compressed());
  const auto bytes = slurp(path);
  // The frame header's descriptor (after the 4-byte magic) has the content-checksum bit set.
  EXPECT_NE(bytes[info.offset + 4] & 0x04, 0);

  // Any one bit flipped anywhere in the frame: an error, never different bytes, whichever way the
  // archive is opened.
  std::size_t checksum_errors = 0;
  for (std::size_t at = 0; at < info.comp_size; ++at) {
    for (const std::uint8_t bit : {std::uint8_t{0x01}, std::uint8_t{0x80}}) {
      // A fresh copy for each trial, so exactly one bit differs from the good archive.
      auto damaged = bytes;
      damaged[info.offset + at] = static_cast<std::uint8_t>(damaged[info.offset + at] ^ bit);
      const auto source = std::make_shared<MemorySource>(damaged);
      const auto damaged_reader = SwaReader::from_source(source);
      const auto in_memory = SwaReader::from_source(source, {.index = SwaIndexMode::InMemory});
      // Opening must succeed in both modes because the damage lies in the payload, which is
      // checked when the entry is read.
      ASSERT_TRUE(damaged_reader && in_memory);
      const auto got = damaged_reader->get_file_in_namespace("legacy/portal", 0x0E000004);
      ByteBuffer into;
      const auto got_fast = in_memory->read_into("legacy/portal", 0x0E000004, into);
      EXPECT_EQ(got.has_value(), got_fast.has_value()) << "byte " << at;
      if (!got && !got_fast) {
        EXPECT_EQ(got.error().to_string(), got_fast.error().to_string()) << "byte " << at;
      }
      // The four-iterator form of std::equal also compares the lengths, so a shortened result
      // fails as well.
      EXPECT_TRUE(!got_fast || std::equal(into.begin(), into.end(), payload.begin(), payload.end())) << "byte " << at;
      std::vector<std::uint8_t> pieces;
      const auto streamed = damaged_reader->read_in_pieces("legacy/portal", 0x0E000004, [&](auto piece) {
        pieces.insert(pieces.end(), piece.begin(), piece.end());
        return DatResult<void>{};
      });
      // A read may still succeed after a flip, provided that the bytes are right; what is ruled
      // out is success with different contents.
      EXPECT_TRUE(!got || *got == payload) << "byte " << at;
      // The pieces are judged only when the whole call succeeds, since the sink may already have
      // received some before the damage is noticed.
      EXPECT_TRUE(!streamed || pieces == payload) << "byte " << at;
      EXPECT_EQ(got.has_value(), streamed.has_value()) << "byte " << at;
      if (!got && got.error().to_string().find("fails its checksum") != std::string::npos) {
        EXPECT_EQ(got.error().to_string(), "Corruption detected: entry legacy/portal:0E000004 fails its checksum: its "
                                           "stored bytes are damaged");
        ++checksum_errors;
      }
    }
  }
  // Every stored byte is tried with two bits, so the bound asks for more than a quarter of all
  // trials to end in the checksum error. Other trials may fail with a different error, such as one
  // about the frame's structure.
  EXPECT_GT(checksum_errors, info.comp_size / 2) << "most damage inside the blocks is caught by the checksum alone";
}

TEST(SwaArchive, EntriesAboveTheLimitAreRefusedButReadInPieces) {
  const fixtures::TempDir dir;
  const auto path = dir.file("a.swa");
  const auto big = textured(300000);
  SwaWriter writer;
  ASSERT_TRUE(writer.add("ns", 1, 0, big));
  ASSERT_TRUE(writer.add("ns", 2, 0, std::vector<std::uint8_t>(200000, 9)));
  writer.set_compression(true);
  ASSERT_TRUE(std::move(writer).write(path));
  auto reader = SwaReader::open(path);
  ASSERT_TRUE(reader);
  EXPECT_EQ(reader->max_entry_size(), kDefaultMaxEntrySize);
  // The limit lies between the two entries, 200000 and 300000 bytes, so one reader shows both
  // outcomes. It is measured against the unpacked size, not the stored one.
  reader->set_max_entry_size(250000);
  const auto refused = reader->get_file_in_namespace("ns", 1);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().to_string(),
            fmt::format("Other error: entry ns:00000001 holds 300000 bytes ({} stored), more than the reader's limit of "
                        "250000 bytes",
                        reader->entries()->at(0).comp_size));
  EXPECT_TRUE(reader->get_file_in_namespace("ns", 2));
  ByteBuffer into;
  const auto refused_into = reader->read_into("ns", 1, into);
  ASSERT_FALSE(refused_into);
  EXPECT_EQ(refused_into.error().to_string(), refused.error().to_string());
  EXPECT_EQ(into.capacity(), 0u) << "nothing is allocated for a refused entry";

  // In pieces of at most 128 KiB, the same bytes, whatever the limit.
  std::vector<std::uint8_t> joined;
  std::size_t largest = 0;
  // With pieces of at most 131072 bytes, 300000 bytes need at least three calls, so the joining
  // order matters too.
  ASSERT_TRUE(reader->read_in_pieces("ns", 1, [&](std::span<const std::uint8_t> piece) {
    largest = std::max(largest, piece.size());
    joined.insert(joined.end(), piece.begin(), piece.end());
    return DatResult<void>{};
  }));
  EXPECT_EQ(joined, big);
  EXPECT_LE(largest, std::size_t{1} << 17);
  // A sink's error stops the reading and comes back as it is.
  const auto stopped = reader->read_in_pieces(
      "ns", 2, [](std::span<const std::uint8_t>) { return DatResult<void>(tl::unexpected(DatError(dat_error::Other{"full"}))); });
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().to_string(), "Other error: full");
  EXPECT_EQ(reader->read_in_pieces("ns", 3, [](auto) { return DatResult<void>{}; }).error().to_string(),
            "File ID 00000003 not found in provider");
}

TEST(ReplacingFile, NothingAppearsUntilCommitAndTheTargetIsTheFileALinkNames) {
  const fixtures::TempDir dir;
  const auto target = dir.file("data.bin");
  const std::vector<std::uint8_t> old_bytes{1, 2, 3};
  // The length is passed explicitly, and the temporary stream closes at the end of the statement,
  // so the bytes are on disk before the next step.
  std::ofstream(target, std::ios::binary).write("\1\2\3", 3);
  // A relative link is resolved from the directory that holds it, so it names data.bin beside it
  // wherever the temporary directory lies.
  std::filesystem::create_symlink("data.bin", dir.file("link"));
  {
    auto file = ReplacingFile::create(dir.file("link"));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->target(), dir.file("data.bin"));
    const std::vector<std::uint8_t> fresh{9, 9};
    ASSERT_TRUE(file->write_at(fresh, 0));
    // The two entries are data.bin and the link.
    EXPECT_EQ(files_in(dir.path()), 2u) << "the new file has no name before it is complete";
    EXPECT_EQ(slurp(target), old_bytes);
  }  // dropped without commit
  EXPECT_EQ(slurp(target), old_bytes);
  EXPECT_EQ(files_in(dir.path()), 2u);

  ASSERT_TRUE(replace_file(dir.file("link"), std::vector<std::uint8_t>{7}));
  // Replacing through the link must change the file it names; putting the new file in place of the
  // link itself would leave data.bin with its old bytes.
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link")));
  EXPECT_EQ(slurp(target), std::vector<std::uint8_t>{7});
  EXPECT_EQ(files_in(dir.path()), 2u);

  // A new file where nothing was.
  ASSERT_TRUE(replace_file(dir.file("new.bin"), std::vector<std::uint8_t>{5, 6}));
  EXPECT_EQ(slurp(dir.file("new.bin")), (std::vector<std::uint8_t>{5, 6}));

  std::filesystem::create_directory(dir.file("sub"));
  const auto refused = ReplacingFile::create(dir.file("sub"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().to_string(),
            "cannot write " + dir.file("sub").string() + ": it is not a regular file, and is left as it is");
}

}  // namespace
}  // namespace sorrelwick::dat
