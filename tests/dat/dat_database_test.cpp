// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "sorrelwick/dat/binary_writer.hpp"
#include "sorrelwick/dat/dat_database.hpp"
#include "sorrelwick/fixtures/legacy_dat_writer.hpp"
#include "sorrelwick/fixtures/temp_dir.hpp"

namespace sorrelwick::dat {
namespace {

using fixtures::LegacyDatFile;
using fixtures::write_legacy_dat;
using Bytes = std::vector<std::uint8_t>;

std::uint32_t get_u32(const Bytes& b, std::size_t at) { return BinaryReader::load<std::uint32_t>(b.data() + at); }
void put_u32(Bytes& b, std::size_t at, std::uint32_t v) { BinaryWriter::store(b.data() + at, v); }

DatResult<DatDatabase> open_memory(Bytes bytes) {
  return DatDatabase::from_source(std::make_shared<MemorySource>(std::move(bytes)));
}

std::string open_error(Bytes bytes) {
  auto r = open_memory(std::move(bytes));
  return r ? std::string("<opened>") : r.error().to_string();
}

// Seven files in nodes of at most three entries, each node in one 2048-byte block: a root with
// three entries over four leaves.
fixtures::LegacyDatImage small_tree() {
  std::vector<LegacyDatFile> files;
  for (std::uint32_t i = 0; i < 7; ++i) files.push_back({.id = 100 + i, .contents = Bytes(10 + i, std::uint8_t(i))});
  return write_legacy_dat(files, {.block_size = 2048, .max_node_entries = 3});
}

TEST(DatDatabaseOpen, MissingFileIsAPathError) {
  const fixtures::TempDir dir;
  const auto path = dir.file("absent.dat");
  auto r = DatDatabase::new_(path);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), DatError::Kind::PathError);
  EXPECT_EQ(r.error().to_string(),
            "Failed to open file at " + path.string() + ": No such file or directory (os error 2)");
}

TEST(DatDatabaseOpen, KeepsEveryHeaderFieldAsRead) {
  Bytes bytes(400);
  for (std::uint32_t i = 0; i < 15; ++i) put_u32(bytes, 320 + 4 * i, 0x01010101u * (i + 1));
  for (std::size_t i = 0; i < 16; ++i) bytes[380 + i] = static_cast<std::uint8_t>('a' + i);
  put_u32(bytes, 396, 77);
  put_u32(bytes, 352, 0);  // root_offset: an empty directory
  auto db = open_memory(bytes);
  ASSERT_TRUE(db) << db.error().to_string();
  const auto& h = db->header();
  EXPECT_EQ(h.magic, 0x01010101u);
  EXPECT_EQ(h.block_size, 0x02020202u);
  EXPECT_EQ(h.free_count, 0x08080808u);
  EXPECT_EQ(h.root_offset, 0u);
  EXPECT_EQ(h.game_version, 0x0F0F0F0Fu);
  EXPECT_EQ(h.version_string[0], 'a');
  EXPECT_EQ(h.version_string[15], 'p');
  EXPECT_EQ(h.version_minor, 77u);
}

TEST(DatDatabaseOpen, DirectoryLoopsAreCorruption) {
  struct Case {
    const char* what;
    std::size_t slot;      // which branch of the root to redirect
    bool to_root;          // at the root itself, or at the root's first child
  };
  for (const Case c : {Case{"a child that is the root", 1, true}, Case{"two branches to one child", 2, false}}) {
    auto image = small_tree();
    const std::uint32_t root = image.header.root_offset;
    const std::uint32_t target = c.to_root ? root : get_u32(image.bytes, root + 4);
    put_u32(image.bytes, root + 4 + 4 * c.slot, target);
    EXPECT_EQ(open_error(image.bytes),
              "Corruption detected: directory node at offset " + std::to_string(target) + " is reached more than once")
        << c.what;
  }
}

TEST(DatDatabaseOpen, DirectoryDeeperThanAnyRealTreeIsCorruption) {
  // Forty nodes in a line, each an inner node with no entries whose only child is the next.
  constexpr std::uint32_t kBlock = 2048;
  constexpr std::uint32_t kNodes = 40;
  Bytes bytes(std::size_t{kBlock} * (kNodes + 1));
  put_u32(bytes, 324, kBlock);
  put_u32(bytes, 352, kBlock);
  for (std::uint32_t n = 1; n <= kNodes; ++n) {
    put_u32(bytes, std::size_t{kBlock} * n + 4, n < kNodes ? kBlock * (n + 1) : 0);  // branch 0
  }
  EXPECT_EQ(open_error(bytes), "Corruption detected: directory nests deeper than 32 levels at node offset " +
                                   std::to_string(kBlock * 33));
  // The same line of 32 nodes is deep but legal.
  put_u32(bytes, std::size_t{kBlock} * 32 + 4, 0);
  EXPECT_EQ(open_error(bytes), "<opened>");
}

TEST(DatDatabaseOpen, OverlappingNodesBeyondWhatTheFileCanHoldAreCorruption) {
  // A root whose 62 children all start inside one run of zero bytes, a byte apart: each reads as
  // an empty leaf, but no file of this size can hold that many 1716-byte nodes.
  constexpr std::size_t kZeros = 2200;
  Bytes bytes(kZeros + 62 + 4 + 1716);
  put_u32(bytes, 324, 0x10000);  // every node fits one block
  put_u32(bytes, 352, 400);
  for (std::uint32_t slot = 0; slot < 62; ++slot) put_u32(bytes, 404 + 4 * slot, static_cast<std::uint32_t>(kZeros + slot));
  put_u32(bytes, 404 + 248, 61);  // 61 (all-zero) entries: the 62 branches are children
  EXPECT_EQ(open_error(bytes), "Corruption detected: directory has more nodes than a file of " +
                                   std::to_string(bytes.size()) + " bytes can hold");
}

TEST(DatDatabaseOpen, NodeCountPast61FailsAtTheEntryThatDoesNotFit) {
  auto image = small_tree();
  put_u32(image.bytes, image.header.root_offset + 4 + 248, 62);
  EXPECT_EQ(open_error(image.bytes),
            "Binary read error: failed to fill whole buffer\n While parsing field 'bit_flags' in DatFileEntry");
  put_u32(image.bytes, image.header.root_offset + 4 + 248, 0xFFFFFFFF);
  EXPECT_EQ(open_error(image.bytes),
            "Binary read error: failed to fill whole buffer\n While parsing field 'bit_flags' in DatFileEntry");
}

TEST(DatDatabaseOpen, NodeRunningOffTheFileIsAnIoError) {
  auto image = small_tree();
  image.bytes.resize(image.header.root_offset + 100);
  EXPECT_EQ(open_error(image.bytes), "IO error: failed to fill whole buffer");
}

TEST(DatDatabaseRead, SizesTheFileCannotHoldFailWithoutReading) {
  auto image = write_legacy_dat({{.id = 1, .contents = Bytes(50, 1)}, {.id = 2, .contents = Bytes(3000, 2)}},
                                {.block_size = 1024});
  auto db = open_memory(image.bytes);
  ASSERT_TRUE(db) << db.error().to_string();
  const auto len = static_cast<std::uint32_t>(image.bytes.size());
  for (std::uint32_t size : {len + 1, 0xFFFFFFFFu}) {
    auto r = db->read_file_data(image.entries.at(2).offset, size);
    ASSERT_FALSE(r) << size;
    EXPECT_EQ(r.error().to_string(), "IO error: failed to fill whole buffer") << size;
  }
  // A chain that loops back on itself is read round until the size is paid, never further.
  const std::uint32_t first = image.entries.at(2).offset;
  put_u32(image.bytes, get_u32(image.bytes, first), first);
  auto looped = open_memory(image.bytes);
  ASSERT_TRUE(looped);
  auto r = looped->read_file_data(first, len);
  ASSERT_TRUE(r) << r.error().to_string();
  EXPECT_EQ(r->size(), len);
}

TEST(DatDatabaseRead, BlocksWithNoRoomAfterTheLinkAreCorruption) {
  for (std::uint32_t block_size : {0u, 3u, 4u}) {
    auto image = write_legacy_dat({{.id = 1, .contents = Bytes(30, 1)}}, {.block_size = 1024});
    put_u32(image.bytes, 324, block_size);
    auto db = open_memory(image.bytes);
    // A node takes two 1024-byte blocks, so the walk meets the bad size at the root.
    ASSERT_FALSE(db) << block_size;
    EXPECT_EQ(db.error().to_string(), "Corruption detected: block size " + std::to_string(block_size) +
                                          " leaves no room for contents after the link");
  }
}

TEST(DatDatabaseRead, ZeroSizeReadsNothing) {
  auto image = write_legacy_dat({{.id = 9, .contents = {}}});
  auto db = open_memory(image.bytes);
  ASSERT_TRUE(db);
  auto r = db->get_file(9);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->empty());
  auto none = db->read_file_data(0xFFFFFFF0u, 0);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

TEST(DatDatabaseRead, LaterDuplicateIdReplacesTheEarlierEntry) {
  // The root is read first, then its children: a child's entry for a root id wins.
  auto image = small_tree();
  const std::uint32_t root = image.header.root_offset;
  const std::uint32_t root_id = get_u32(image.bytes, root + 4 + 252 + 4);
  const std::uint32_t leaf = get_u32(image.bytes, root + 4);
  const std::uint32_t leaf_id = get_u32(image.bytes, leaf + 4 + 252 + 4);
  put_u32(image.bytes, leaf + 4 + 252 + 4, root_id);
  auto db = open_memory(image.bytes);
  ASSERT_TRUE(db) << db.error().to_string();
  EXPECT_EQ(db->directory().size(), 6u);
  EXPECT_FALSE(db->directory().contains(leaf_id));
  // File i holds 10 + i bytes of value i (ids from 100).
  EXPECT_EQ(db->get_file(root_id).value(), Bytes(10 + leaf_id - 100, static_cast<std::uint8_t>(leaf_id - 100)));
}

}  // namespace
}  // namespace sorrelwick::dat
