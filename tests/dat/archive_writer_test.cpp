#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>
#include <sys/resource.h>

#include "archive_bytes.hpp"
#include "sorrelwick/dat/archive.hpp"
#include "sorrelwick/scenarios/temp_dir.hpp"

namespace sorrelwick::dat {
namespace {

using testing::Bytes;

std::vector<std::uint8_t> slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::size_t files_in(const std::filesystem::path& dir) {
  return static_cast<std::size_t>(
      std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()));
}

TEST(SwaWriter, WritesTheExactLayout) {
  // Uncompressed, so every byte is known: payloads in (namespace, id) order, then the metadata,
  // then the index, with the header pointing at both.
  const scenarios::TempDir dir;
  SwaWriter writer;
  writer.set_compression(false);
  ASSERT_TRUE(writer.add("b", 1, 0xFFFFFF01, {0xB1}));
  ASSERT_TRUE(writer.insert("a", 9, 14, {0xA9, 0xA9}, true));
  ASSERT_TRUE(writer.add("a", 2, 14, {0xA2}));
  ASSERT_TRUE(std::move(writer).write(dir.file("x.swa")));

  Bytes expected;
  expected.header(3, 24 + 4 + 4 + 80, 84).raw({0xA2, 0xA9, 0xA9, 0xB1});
  expected.u32(2).span("a", 0, 2).span("b", 2, 1);
  expected.record("a", 2, 24, 1, 1, 0, 14).record("a", 9, 25, 2, 2, 4, 14).record("b", 1, 27, 1, 1, 0, 0xFFFFFF01);
  EXPECT_EQ(slurp(dir.file("x.swa")), expected.data);
}

TEST(SwaStreamWriter, IndexIsSortedWhateverTheWriteOrder) {
  const scenarios::TempDir dir;
  auto stream = SwaStreamWriter::create(dir.file("s.swa"), false);
  ASSERT_TRUE(stream);
  const std::vector<std::uint8_t> p{5};
  ASSERT_TRUE(stream->add("z", 3, 0, p));
  ASSERT_TRUE(stream->add_pruned("a", 7, 0, p));
  ASSERT_TRUE(stream->add("z", 1, 0, p));
  ASSERT_TRUE(std::move(*stream).finish());

  // Payloads stay in write order; the index and spans are sorted.
  Bytes expected;
  expected.header(3, 24 + 3 + 84, 84).raw({5, 5, 5}).u32(2).span("a", 0, 1).span("z", 1, 2);
  expected.record("a", 7, 25, 1, 1, 4).record("z", 1, 26, 1, 1, 0).record("z", 3, 24, 1, 1, 0);
  EXPECT_EQ(slurp(dir.file("s.swa")), expected.data);
}

TEST(SwaWriter, CompressedPrunedEntryCarriesBothFlags) {
  const scenarios::TempDir dir;
  SwaWriter writer;
  ASSERT_TRUE(writer.insert("ns", 1, 0, std::vector<std::uint8_t>(4096, 'q'), true));
  ASSERT_TRUE(std::move(writer).write(dir.file("p.swa")));
  const auto bytes = slurp(dir.file("p.swa"));
  const std::size_t index = bytes.size() - 60;
  EXPECT_EQ(bytes[index + 56], 5);  // compressed | pruned
  auto reader = SwaReader::open(dir.file("p.swa"));
  ASSERT_TRUE(reader);
  EXPECT_EQ(*reader->get_file_in_namespace("ns", 1), std::vector<std::uint8_t>(4096, 'q'));
}

TEST(SwaWriter, InvalidLabelsAreRefusedWithoutLosingEntries) {
  SwaWriter writer;
  ASSERT_TRUE(writer.add("ok", 1, 0, {1}));
  const std::string non_utf8 = "bad\xFF";
  EXPECT_EQ(writer.add(non_utf8, 2, 0, {2}).error().to_string(),
            "Invalid namespace: namespace bytes are not valid UTF-8: invalid utf-8 sequence of 1 bytes from index 3");
  EXPECT_EQ(writer.size(), 1u);
}

TEST(SwaWriter, CannotCreateInAMissingDirectory) {
  const scenarios::TempDir dir;
  SwaWriter writer;
  auto r = std::move(writer).write(dir.file("no/such/dir.swa"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().to_string(), "IO error: No such file or directory (os error 2)");
}

// The archive on disk is replaced only once the new one is complete: a write that fails part-way
// (here: the file-size limit is hit while payloads are written) leaves the old archive intact
// and no temporary file behind.
TEST(SwaWriter, FailedWriteLeavesThePreviousArchiveUntouched) {
  const scenarios::TempDir dir;
  const auto path = dir.file("assets.swa");
  {
    SwaWriter writer;
    ASSERT_TRUE(writer.add("legacy/portal", 1, 0, {1, 2, 3}));
    ASSERT_TRUE(std::move(writer).write(path));
  }
  const auto before = slurp(path);

  std::vector<std::uint8_t> big(256 * 1024);
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 13);
  SwaWriter writer;
  writer.set_compression(false);
  ASSERT_TRUE(writer.add("legacy/portal", 2, 0, big));

  rlimit old_limit{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old_limit;
  small.rlim_cur = 64 * 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  auto r = std::move(writer).write(path);
  setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);

  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), DatError::Kind::Io);
  EXPECT_EQ(slurp(path), before);
  EXPECT_EQ(files_in(dir.path()), 1u);
}

TEST(SwaStreamWriter, UnfinishedWriterLeavesNoFile) {
  const scenarios::TempDir dir;
  {
    auto stream = SwaStreamWriter::create(dir.file("never.swa"));
    ASSERT_TRUE(stream);
    const std::vector<std::uint8_t> p(100, 1);
    ASSERT_TRUE(stream->add("ns", 1, 0, p));
  }
  EXPECT_EQ(files_in(dir.path()), 0u);
}

TEST(SwaStreamWriter, FinishedWriterRefusesMore) {
  const scenarios::TempDir dir;
  auto stream = SwaStreamWriter::create(dir.file("done.swa"));
  ASSERT_TRUE(stream);
  ASSERT_TRUE(std::move(*stream).finish());
  const std::vector<std::uint8_t> p{1};
  EXPECT_EQ(stream->add("ns", 1, 0, p).error().to_string(), "Other error: archive writer already finished");
  EXPECT_EQ(std::move(*stream).finish().error().kind(), DatError::Kind::Other);
  EXPECT_TRUE(SwaReader::open(dir.file("done.swa")));
}

}  // namespace
}  // namespace sorrelwick::dat
