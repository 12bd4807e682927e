// SPDX-License-Identifier: MIT
// Scenarios of the game's legacy data file: the directory walk, block chains, compressed
// entries, short files, and the conversion of a data file into a packed archive.

#include <atomic>
#include <memory>
#include <thread>

#include "scenario_support.hpp"
#include "sorrelwick/dat/archive.hpp"
#include "sorrelwick/dat/binary_writer.hpp"
#include "sorrelwick/dat/dat_database.hpp"
#include "sorrelwick/dat/file_type.hpp"
#include "sorrelwick/dat/legacy_import.hpp"
#include "sorrelwick/dat/motion_kinematics.hpp"
#include "sorrelwick/dat/region.hpp"
#include "sorrelwick/dat/sample_region.hpp"
#include "sorrelwick/fixtures/dat_fixtures.hpp"
#include "sorrelwick/fixtures/legacy_dat_writer.hpp"
#include "sorrelwick/fixtures/temp_dir.hpp"

namespace sorrelwick::scenarios {

namespace {

using dat::DatDatabase;
using fixtures::LegacyDatFile;
using fixtures::LegacyDatImage;
using fixtures::LegacyDatLayout;
using fixtures::write_legacy_dat;
using support::expect_error;
using support::expect_ok;
using Bytes = std::vector<std::uint8_t>;

// Serves bytes from memory and counts the positional reads made on it.
class CountingSource final : public dat::FileExtPolyfill {
 public:
  // The bytes are moved into the source, so a scenario that alters an image does it before
  // building the source; later changes to the image would not show up in reads.
  explicit CountingSource(Bytes bytes) : inner_(std::move(bytes)) {}
  tl::expected<std::uint64_t, dat::IoError> len_compat() const override { return inner_.len_compat(); }
  // Counts the call before passing it on, so a failed or partial read adds one just as a full read
  // does. Asking for the length through len_compat is not counted.
  tl::expected<std::size_t, dat::IoError> read_at(std::span<std::uint8_t> buffer, std::uint64_t offset) const override {
    reads_.fetch_add(1);
    return inner_.read_at(buffer, offset);
  }
  int reads() const { return reads_.load(); }
  // Called after the database is opened, so that the reads spent on opening do not enter a count
  // meant for one get_file.
  void reset() const { reads_.store(0); }

 private:
  dat::MemorySource inner_;
  // Mutable because read_at is const in the interface it overrides and still has to count.
  mutable std::atomic<int> reads_{0};
};

// Distinct, recognisable contents: byte i of file `seed` is (seed * 31 + i * 7) mod 256.
Bytes pattern(std::uint32_t seed, std::size_t size) {
  Bytes out(size);
  // The cast keeps the low byte: pattern(2, n) starts 62, 69, 76. Since 7 is odd, the sequence
  // repeats after 256 bytes and no sooner. A block's 1020 content bytes are not a multiple of 256,
  // so blocks put together in the wrong order give different bytes and the comparison fails.
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<std::uint8_t>(seed * 31 + i * 7);
  return out;
}

// Opens the image from memory with no counting. Scenarios that patch links or branches call this
// after the patch, so that the database sees the altered bytes.
DatDatabase open_image(const LegacyDatImage& image) {
  return expect_ok(DatDatabase::from_source(std::make_shared<dat::MemorySource>(image.bytes)), "open");
}

// Offsets count from the start of the image, as links and entry offsets do. There is no bounds
// check here, so four bytes must exist at the given offset.
std::uint32_t get_u32(const Bytes& b, std::size_t at) { return dat::BinaryReader::load<std::uint32_t>(b.data() + at); }
void put_u32(Bytes& b, std::size_t at, std::uint32_t v) { dat::BinaryWriter::store(b.data() + at, v); }

void empty_directory_finds_nothing() {
  const auto image = write_legacy_dat({});
  Check::equal(image.header.root_offset, 0u, "root offset of an empty directory");
  const auto db = open_image(image);
  Check::that(db.directory().empty(), "the directory is empty");
  Check::equal(db.header().block_size, 1024u, "block size is read from the header");
  // An ordinary id and both ends of the 32-bit range: neither 0 nor FFFFFFFF gets special
  // treatment. The id is printed with eight digits, so 0 is expected as 00000000.
  for (std::uint32_t id : {0x0E000004u, 0u, 0xFFFFFFFFu}) {
    expect_error(db.get_file(id), fmt::format("File ID {:08X} not found in provider", id), "lookup");
  }
}

void one_block_file_reads_one_link_and_one_run() {
  // 1020 bytes plus the 4-byte link fill a 1024-byte block exactly. One more byte would need a
  // second block and change the read count.
  auto source = std::make_shared<CountingSource>(
      write_legacy_dat({{.id = 0x0E000018, .contents = pattern(1, 1020)}}).bytes);
  const auto db = expect_ok(DatDatabase::from_source(source), "open");
  // Opening reads through this same source, so the count starts again here and covers get_file
  // alone.
  source->reset();
  Check::that(expect_ok(db.get_file(0x0E000018), "get_file") == pattern(1, 1020), "contents read back");
  // Two reads leave no room for a directory lookup on the source: the entry has to come from what
  // was loaded on opening.
  Check::equal(source->reads(), 2, "positional reads for a one-block file (link, contents)");
}

void three_block_file_follows_its_chain() {
  const auto image = write_legacy_dat({{.id = 0x13000000, .contents = pattern(2, 2500)}}, {.block_size = 1024});
  // The chain as written: 1020 + 1020 + 460 bytes, each block linking to the next.
  const auto& entry = image.entries.at(0x13000000);
  // The link is the first four bytes of a block, so reading at the entry's offset gives the offset
  // of the second block, and reading there gives the third.
  const std::uint32_t second = get_u32(image.bytes, entry.offset);
  const std::uint32_t third = get_u32(image.bytes, second);
  Check::that(second != 0 && third != 0, "the first two blocks link onwards");
  Check::equal(get_u32(image.bytes, third), 0u, "the third block ends the chain");

  auto source = std::make_shared<CountingSource>(image.bytes);
  const auto db = expect_ok(DatDatabase::from_source(source), "open");
  source->reset();
  const auto got = expect_ok(db.get_file(0x13000000), "get_file");
  Check::that(got == pattern(2, 2500), "2500 bytes read back across three blocks");
  // Three blocks at two reads each. The last block's link is read too, although nothing more is
  // needed after its contents.
  Check::equal(source->reads(), 6, "positional reads (a link and a run per block)");
  // The third block is read for the 460 bytes still owed, not for a whole block.
  Check::that(Bytes(got.begin() + 2040, got.end()) ==
                  Bytes(image.bytes.begin() + third + 4, image.bytes.begin() + third + 4 + 460),
              "the last 460 bytes come from the third block");
}

void complete_chain_ignores_its_link() {
  auto image = write_legacy_dat({{.id = 7, .contents = pattern(3, 1020)}, {.id = 8, .contents = pattern(4, 1500)}});
  // A full one-block file whose link points past the end of the file, and a two-block file whose
  // second block links back to its first: both are complete before the link matters.
  put_u32(image.bytes, image.entries.at(7).offset, 0xFFFFFF00);
  // Fetched before the next line overwrites anything. File 8 holds 1020 + 480 bytes, so its first
  // link leads to the block whose own link is then turned back to the start.
  const std::uint32_t second = get_u32(image.bytes, image.entries.at(8).offset);
  put_u32(image.bytes, second, image.entries.at(8).offset);
  // The entry's size has to end the read. A reader that went on until it met a zero link would
  // leave the file's bounds on id 7 and go round in a loop on id 8.
  const auto db = open_image(image);
  Check::that(expect_ok(db.get_file(7), "file 7") == pattern(3, 1020), "file 7 stops without following its link");
  Check::that(expect_ok(db.get_file(8), "file 8") == pattern(4, 1500), "file 8 stops without following its link");
}

void leaf_node_adds_exactly_its_entries() {
  const auto image = write_legacy_dat({{.id = 0x0E000004, .contents = pattern(5, 10)},
                                       {.id = 0x0E00000E, .contents = pattern(6, 20)},
                                       {.id = 0x0E000018, .contents = pattern(7, 30)}});
  Check::equal(image.node_offsets.size(), std::size_t{1}, "one node");
  // The 4 skips the link of the node's block; the node itself begins with its branches. A zero in
  // the first branch marks a node without children.
  Check::equal(get_u32(image.bytes, image.header.root_offset + 4), 0u, "its first branch is 0 (a leaf)");
  const auto db = open_image(image);
  // The size check and the loop below work together: the loop shows that the written entries are
  // present, and the size shows that the node's unused, zeroed entry slots added nothing.
  Check::equal(db.directory().size(), std::size_t{3}, "directory size");
  for (const auto& [id, entry] : image.entries) {
    Check::that(db.directory().contains(id) && db.directory().at(id) == entry, fmt::format("entry {:08X}", id));
  }
}

void inner_node_visits_one_child_more_than_its_entries() {
  // Seven files in nodes of at most three: a root with three entries over four one-entry leaves.
  std::vector<LegacyDatFile> files;
  for (std::uint32_t i = 0; i < 7; ++i) files.push_back({.id = 0x01000000 + i, .contents = pattern(i, 100 + i)});
  // With 7 files and at most 3 entries, the writer makes min(3 + 1, (7 + 1) / 2) = 4 children.
  // Three entries stay in the root as separators and the other four go one to a leaf.
  auto image = write_legacy_dat(files, {.block_size = 2048, .max_node_entries = 3});
  const std::size_t root = image.header.root_offset + 4;  // the node fits one block
  // The entry count follows the branches: 62 slots of 4 bytes put it at byte 248 of the node.
  Check::equal(get_u32(image.bytes, root + 248), 3u, "root entry count");
  for (std::size_t slot = 0; slot < 4; ++slot) {
    Check::that(get_u32(image.bytes, root + 4 * slot) != 0, fmt::format("root branch {} is a child", slot));
  }
  // Slot n + 1 is past the children; pointing it at a node already read shows it is never read.
  put_u32(image.bytes, root + 4 * 4, get_u32(image.bytes, root));
  // The root has three entries, so its children are in slots 0 to 3, and the patched slot 4 must
  // make no difference to the result.
  const auto db = open_image(image);
  Check::equal(db.directory().size(), std::size_t{7}, "entries from the root and its four leaves");
  for (const auto& f : files) {
    Check::that(expect_ok(db.get_file(f.id), "get_file") == f.contents, fmt::format("file {:08X}", f.id));
  }

  // A deeper tree: 300 files in nodes of at most 4 take three levels of inner nodes.
  files.clear();
  // The ids are 17 apart and so distinct. The sizes run from 0 to 49, so files such as i = 0 and i
  // = 50 are empty: they are stored with offset 0 and no block, and still have to be found and
  // read back as empty.
  for (std::uint32_t i = 0; i < 300; ++i) files.push_back({.id = i * 17 + 1, .contents = pattern(i, i % 50)});
  // The tree splits 300 entries into groups of 60 or 59, those into 12 or 11, and those into
  // leaves of 2 or 1. Blocks of 512 bytes are also smaller than a node, so reading the directory
  // has to follow block chains just as reading a file does.
  const auto deep = open_image(write_legacy_dat(files, {.block_size = 512, .max_node_entries = 4}));
  Check::equal(deep.directory().size(), std::size_t{300}, "entries of the deeper tree");
  for (const auto& f : files) {
    Check::that(expect_ok(deep.get_file(f.id), "get_file") == f.contents, fmt::format("file {:08X}", f.id));
  }
}

void compressed_entry_is_decompressed() {
  Bytes contents;
  // Builds 2000 bytes in rows of five. Only the first byte changes from row to row, wrapping to 0
  // at row 256, and the repetition is what lets the stored form come out smaller.
  for (int row = 0; row < 400; ++row) {
    for (std::uint8_t b : {std::uint8_t(row), std::uint8_t(0x3F), std::uint8_t(0x80), std::uint8_t(0), std::uint8_t(7)}) {
      contents.push_back(b);
    }
  }
  const auto image = write_legacy_dat({{.id = 0x0E00000E, .contents = contents, .compressed = true},
                                       {.id = 0x0E000004, .contents = contents}});
  const auto& entry = image.entries.at(0x0E00000E);
  Check::equal(entry.bit_flags & 1u, 1u, "bit 0 flags the entry as compressed");
  Check::that(entry.size < contents.size(), "the stored bytes are smaller");
  // The stored bytes start 4 past the entry's offset, after the block's link, so the value
  // expected there is 2000.
  Check::equal(get_u32(image.bytes, entry.offset + 4), static_cast<std::uint32_t>(contents.size()),
               "the stored bytes begin with the decompressed length");
  const auto db = open_image(image);
  Check::that(expect_ok(db.get_file(0x0E00000E), "compressed") == contents, "decompressed contents");
  // The same contents under an entry without the flag have to come back untouched, which shows
  // that the flag decides and not the look of the bytes.
  Check::that(expect_ok(db.get_file(0x0E000004), "plain") == contents, "plain contents");
  // read_file_data is given an offset and a size but no flags, so it returns the compressed form;
  // decompression belongs to get_file. An entry's size therefore counts stored bytes, not
  // decompressed ones.
  Check::equal(expect_ok(db.read_file_data(entry.offset, entry.size), "stored").size(), std::size_t{entry.size},
               "read_file_data gives the stored bytes");
}

void short_file_names_the_missing_header_field() {
  // The smallest block size multiple past the header is 1024, so this image is longer than the
  // longest cut below, 399 bytes.
  const auto full = write_legacy_dat({{.id = 1, .contents = pattern(1, 10)}}).bytes;
  const struct {
    std::size_t length;
    const char* field;
  } cases[] = {{0, "magic"},        {319, "magic"},          {323, "magic"},          {324, "block_size"},
               {330, "file_size"},  {355, "root_offset"},    {356, "new_lru"},        {380, "version_string"},
               {395, "version_string"}, {399, "version_minor"}};
  // Declared outside the loop so that the directory outlasts the files written into it; the length
  // in the name gives each case a file of its own.
  const fixtures::TempDir dir;
  for (const auto& c : cases) {
    const auto path = dir.file(fmt::format("short-{}.dat", c.length));
    support::write_file(path, Bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(c.length)));
    expect_error(DatDatabase::new_(path),
                 fmt::format("Binary read error: failed to fill whole buffer\n While parsing field '{}' in DatHeader",
                             c.field),
                 fmt::format("a {}-byte file", c.length));
  }
}

void one_database_serves_many_threads() {
  std::vector<LegacyDatFile> files;
  for (std::uint32_t i = 0; i < 150; ++i) {
    // The ids are 5 apart, so id + 1 is free for the failing lookups below. With 256-byte blocks
    // the sizes give chains of one block up to a dozen, and every third file is compressed, so the
    // threads mix short, long and decompressing reads.
    files.push_back({.id = 0x06000000 + i * 5, .contents = pattern(i, 1 + (i * 37) % 3000), .compressed = i % 3 == 0});
  }
  const fixtures::TempDir dir;
  support::write_file(dir.file("portal.dat"), write_legacy_dat(files, {.block_size = 256}).bytes);
  const auto db = expect_ok(DatDatabase::new_(dir.file("portal.dat")), "open from a path");
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (std::uint32_t t = 0; t < 4; ++t) {
    // The thread number is captured by value because the loop goes on changing it. The rest is
    // captured by reference and outlives the threads, which are joined before the function
    // returns.
    threads.emplace_back([&, t] {
      for (std::size_t k = 0; k < files.size(); ++k) {
        // 7 shares no factor with 150, so each thread visits every file once. The 13 moves the
        // starting point: thread 0 begins with files 0, 7, 14 and thread 1 with 13, 20, 27.
        const auto& f = files[(k * 7 + t * 13) % files.size()];
        auto got = db.get_file(f.id);
        // Mismatches are only counted here and checked after the joins, because an exception that
        // left a thread's function would end the whole process.
        if (!got || *got != f.contents) mismatches.fetch_add(1);
        if (db.get_file(f.id + 1)) mismatches.fetch_add(1);
      }
    });
  }
  for (auto& th : threads) th.join();
  Check::equal(mismatches.load(), 0, "wrong answers from concurrent reads");
}

void archive_build_copies_tables_and_region() {
  const auto skills = fixtures::sample_skill_table();
  const auto spells = fixtures::sample_spell_table();
  const auto xp = fixtures::sample_xp_table();
  const auto region = dat::sample_region();
  const std::vector<LegacyDatFile> files = {
      {.id = skills.id, .contents = fixtures::encode_skill_table(skills), .compressed = true},
      {.id = spells.id, .contents = fixtures::encode_spell_table(spells)},
      {.id = xp.id, .contents = fixtures::encode_xp_table(xp), .compressed = true},
      {.id = dat::Region::kId, .contents = dat::sample_region_bytes()},
      {.id = 0x01000001, .contents = pattern(9, 700)},  // outside the selection below
  };
  const fixtures::TempDir dir;
  // Five files in nodes of at most two entries give a root with two entries over three leaves, so
  // the import has to gather its records from more than one node.
  support::write_file(dir.file("portal.dat"), write_legacy_dat(files, {.block_size = 512, .max_node_entries = 2}).bytes);
  const auto db = expect_ok(DatDatabase::new_(dir.file("portal.dat")), "open the data file");

  dat::MotionKinematics kinematics;
  // One entry keeps the later comparison from being between two empty objects.
  kinematics.setup_defaults.emplace(0x02000001, 0x09000001);
  dat::BinaryWriter kinematics_out;
  kinematics.write(kinematics_out);

  std::vector<std::size_t> progress;
  dat::LegacyImportOptions options;
  // The single id and the range add up: the region and the three tables make four records, while
  // 01000001 matches neither.
  options.ids = {dat::Region::kId};
  options.ranges = {{0x0E000000, 0x0EFFFFFF}};
  options.motion_kinematics = kinematics_out.bytes();
  options.progress = [&](std::size_t done, std::size_t total) {
    // The total counts copied records only. The kinematics asset is not part of it, although it is
    // a fifth entry in the finished archive.
    Check::equal(total, std::size_t{4}, "progress total");
    progress.push_back(done);
  };
  const auto summary = expect_ok(dat::build_archive_from_legacy(db, dir.file("assets.swa"), options), "build");
  Check::equal(summary.records, std::size_t{4}, "records copied");
  Check::that(summary.motion_kinematics, "the kinematics asset was added");
  Check::equal(progress, (std::vector<std::size_t>{1, 2, 3, 4}), "progress after each record");

  const auto archive = expect_ok(dat::SwaReader::open(dir.file("assets.swa")), "open the archive");
  // Compared with the encoded table decoded again, not with the sample itself, so a detail that
  // the encoding does not carry cannot make the two differ. The spell and experience tables are
  // compared with their samples directly.
  Check::that(expect_ok(dat::SkillTable::from_archive(archive), "skills") == dat::SkillTable::from_bytes(
                  fixtures::encode_skill_table(skills)).value(), "skill table reads back equal");
  Check::that(expect_ok(dat::SpellTable::from_archive(archive), "spells") == spells, "spell table reads back equal");
  Check::that(expect_ok(dat::XpTable::from_archive(archive), "xp") == xp, "experience table reads back equal");
  Check::that(expect_ok(dat::Region::from_archive(archive), "region") == region, "region reads back equal");
  const auto stored = expect_ok(archive.get_file_in_namespace(dat::kCoreNamespace, dat::kMotionKinematicsId), "asset");
  dat::BinaryReader in(stored);
  Check::that(expect_ok(dat::MotionKinematics::read(in), "decode asset") == kinematics, "kinematics reads back equal");
  // Looked up in the namespace that holds the copied records, not in the core namespace where the
  // asset is.
  expect_error(archive.get_file_in_namespace(dat::kLegacyPortalNamespace, 0x01000001),
               "File ID 01000001 not found in provider", "a record outside the selection is not copied");

  // Each record is typed by its id's family; the asset by its own type.
  const auto listed = expect_ok(archive.entries(), "entries");
  // Four copied records and the asset. The count also shows that the unselected record was not
  // stored under some other namespace.
  Check::equal(listed.size(), std::size_t{5}, "listed entries");
  for (const auto& e : listed) {
    const std::uint32_t want = e.namespace_.as_str() == dat::kCoreNamespace ? dat::kMotionKinematicsFileType
                                                                             : dat::DatFileType::from_id(e.id).code();
    Check::equal(e.file_type, want, fmt::format("file type of {:08X}", e.id));
  }
}

}  // namespace

// The scenario functions are local to this file, so this list is the only way for a runner to
// reach them: a new one has to be added here as well. Each builds its own data, so they do not
// depend on their order.
void register_legacy_dat_scenarios(std::vector<Scenario>& out) {
  out.push_back({"legacy/empty_directory_finds_nothing", empty_directory_finds_nothing});
  out.push_back({"legacy/one_block_file_reads_one_link_and_one_run", one_block_file_reads_one_link_and_one_run});
  out.push_back({"legacy/three_block_file_follows_its_chain", three_block_file_follows_its_chain});
  out.push_back({"legacy/complete_chain_ignores_its_link", complete_chain_ignores_its_link});
  out.push_back({"legacy/leaf_node_adds_exactly_its_entries", leaf_node_adds_exactly_its_entries});
  out.push_back({"legacy/inner_node_visits_one_child_more_than_its_entries",
                 inner_node_visits_one_child_more_than_its_entries});
  out.push_back({"legacy/compressed_entry_is_decompressed", compressed_entry_is_decompressed});
  out.push_back({"legacy/short_file_names_the_missing_header_field", short_file_names_the_missing_header_field});
  out.push_back({"legacy/one_database_serves_many_threads", one_database_serves_many_threads});
  out.push_back({"legacy/archive_build_copies_tables_and_region", archive_build_copies_tables_and_region});
}

}  // namespace sorrelwick::scenarios
