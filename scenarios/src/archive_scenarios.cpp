// SPDX-License-Identifier: MIT
// Scenarios of the packed asset archive: what the writer produces byte for byte, and how the
// reader answers good, damaged and hostile files.

#include <atomic>
#include <thread>

#include "scenario_support.hpp"
#include "sorrelwick/dat/archive.hpp"
#include "sorrelwick/fixtures/temp_dir.hpp"

namespace sorrelwick::scenarios {

namespace {

using dat::SwaReader;
using dat::SwaStreamWriter;
using dat::SwaWriter;
using support::expect_error;
using support::expect_ok;
using support::read_file;
using support::write_file;

// Checks the archive writers and reader by going back and forth between their API and the raw
// bytes. A typical scenario writes an archive into its own temporary directory, reads the file
// back as a byte vector, inspects or patches fields at fixed offsets with the little-endian
// helpers, and reopens the result to compare payloads or exact error texts. A mismatch ends the
// scenario through a failed check. The function at the end adds the scenarios to the list the
// runner works from.
constexpr std::uint32_t kSkillTableId = 0x0E000004;
constexpr std::uint32_t kSpellTableId = 0x0E00000E;
constexpr std::uint32_t kXpTableId = 0x0E000018;
constexpr std::uint32_t kMotionKinematicsId = 0x4D4F544B;
constexpr std::uint32_t kTableFileType = 14;
constexpr std::uint32_t kMotionKinematicsFileType = 0xFFFFFF01;

// Little-endian: the bytes 04 00 00 0E give 0x0E000004. Each byte is widened before the shift,
// because a promoted int could overflow when shifted by 24, and at() throws on a short buffer
// instead of reading past its end.
std::uint32_t get_u32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint32_t>(b.at(at)) | static_cast<std::uint32_t>(b.at(at + 1)) << 8 |
         static_cast<std::uint32_t>(b.at(at + 2)) << 16 | static_cast<std::uint32_t>(b.at(at + 3)) << 24;
}
std::uint64_t get_u64(const std::vector<std::uint8_t>& b, std::size_t at) {
  // The high half is widened to 64 bits before the shift; shifting a 32-bit value by 32 is
  // undefined.
  return get_u32(b, at) | static_cast<std::uint64_t>(get_u32(b, at + 4)) << 32;
}
// Overwrites four bytes in place and never grows the buffer, so the offsets of everything behind
// them stay valid.
void put_u32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  for (std::size_t i = 0; i < 4; ++i) b.at(at + i) = static_cast<std::uint8_t>(v >> (8 * i));
}
void put_u64(std::vector<std::uint8_t>& b, std::size_t at, std::uint64_t v) {
  put_u32(b, at, static_cast<std::uint32_t>(v));
  put_u32(b, at + 4, static_cast<std::uint32_t>(v >> 32));
}

// A record-shaped payload: `count` fixed-size rows that differ in a few fields, as the game's
// tables do, so it compresses well.
std::vector<std::uint8_t> table_payload(std::uint32_t seed, std::size_t count) {
  std::vector<std::uint8_t> out;
  for (std::size_t row = 0; row < count; ++row) {
    // Five 4-byte fields make a row of 20 bytes, so 300 rows are 6000 bytes. The seed is in every
    // row, which makes payloads with different seeds differ from the first field on.
    for (std::uint32_t field : {seed, static_cast<std::uint32_t>(row), 0x3F800000u, 0u, static_cast<std::uint32_t>(row * 7)}) {
      for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(field >> (8 * i)));
    }
  }
  return out;
}

// Writes a one-entry archive ("legacy/portal", 0x0E000004) and returns its bytes.
std::vector<std::uint8_t> one_entry_archive(const fixtures::TempDir& dir, std::vector<std::uint8_t> payload) {
  SwaWriter writer;
  expect_ok(writer.add(dat::kLegacyPortalNamespace, kSkillTableId, kTableFileType, std::move(payload)), "add");
  // The file stays in `dir` as one.swa after the call; some callers reopen or rename it under that
  // name.
  const auto path = dir.file("one.swa");
  expect_ok(std::move(writer).write(path), "write");
  return read_file(path);
}

// Opens the archive held in `bytes` from a file, as a host would.
dat::DatResult<SwaReader> open_bytes(const fixtures::TempDir& dir, const std::vector<std::uint8_t>& bytes) {
  // Every call with the same directory reuses this name, so a reader from an earlier call should
  // be finished with by then.
  const auto path = dir.file("crafted.swa");
  write_file(path, bytes);
  return SwaReader::open(path);
}

void empty_writer_is_28_bytes() {
  const fixtures::TempDir dir;
  const auto path = dir.file("empty.swa");
  expect_ok(SwaWriter{}.write(path), "write");
  const auto bytes = read_file(path);
  // The 28 bytes are a 24-byte header and 4 bytes of metadata holding only the span count. With no
  // index records, the index offset equals the file size.
  Check::equal(bytes.size(), std::size_t{28}, "file size");
  Check::that(bytes[0] == 'S' && bytes[1] == 'W' && bytes[2] == 'A' && bytes[3] == 0, "magic is SWA\\0");
  Check::equal(get_u32(bytes, 4), 2u, "version");
  Check::equal(get_u32(bytes, 8), 0u, "entry_count");
  Check::equal(get_u64(bytes, 12), std::uint64_t{28}, "index_offset");
  Check::equal(get_u32(bytes, 20), 4u, "metadata_size");
  Check::equal(get_u32(bytes, 24), 0u, "namespace span count");
  const auto reader = expect_ok(SwaReader::open(path), "open");
  Check::that(reader.spans().empty(), "no spans");
  expect_error(reader.get_file_in_namespace(dat::kLegacyPortalNamespace, kSkillTableId),
               "File ID 0E000004 not found in provider", "lookup in an empty archive");
}

void two_namespaces_form_two_spans_in_byte_order() {
  const fixtures::TempDir dir;
  const std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> tables = {
      {kXpTableId, table_payload(3, 300)}, {kSkillTableId, table_payload(1, 60)}, {kSpellTableId, table_payload(2, 900)}};
  const auto kinematics = table_payload(4, 40);
  SwaWriter writer;
  // Added out of order, core first: the archive orders them itself.
  expect_ok(writer.add(dat::kCoreNamespace, kMotionKinematicsId, kMotionKinematicsFileType, kinematics), "add kinematics");
  for (const auto& [id, payload] : tables) {
    expect_ok(writer.add(dat::kLegacyPortalNamespace, id, kTableFileType, payload), "add table");
  }
  const auto path = dir.file("assets.swa");
  expect_ok(std::move(writer).write(path), "write");

  const auto reader = expect_ok(SwaReader::open(path), "open");
  Check::equal(reader.entry_count(), 4u, "entry_count");
  // Spans follow the byte order of their labels, so "legacy/portal" comes first although the core
  // entry was added first. A span's start is a position in the index: the legacy span covers
  // records 0 to 2 and the core span starts at 3.
  Check::equal(reader.spans().size(), std::size_t{2}, "span count");
  Check::equal(reader.spans()[0].namespace_.as_str(), std::string_view("legacy/portal"), "first span");
  Check::equal(reader.spans()[0].start_index, 0u, "first span start");
  Check::equal(reader.spans()[0].entry_count, 3u, "first span count");
  Check::equal(reader.spans()[1].namespace_.as_str(), std::string_view("sorrelwick/core"), "second span");
  Check::equal(reader.spans()[1].start_index, 3u, "second span start");
  Check::equal(reader.spans()[1].entry_count, 1u, "second span count");
  for (const auto& [id, payload] : tables) {
    Check::that(expect_ok(reader.get_file_in_namespace(dat::kLegacyPortalNamespace, id), "read table") == payload,
                fmt::format("table {:08X} reads back byte-identical", id));
  }
  Check::that(expect_ok(reader.get_file_in_namespace(dat::kCoreNamespace, kMotionKinematicsId), "read kinematics") ==
                  kinematics,
              "kinematics reads back byte-identical");
  // The same id under the other namespace is a different entry.
  expect_error(reader.get_file_in_namespace(dat::kCoreNamespace, kSkillTableId),
               "File ID 0E000004 not found in provider", "namespaces are separate");

  // Payloads and index records both follow (namespace, id): ids ascend in the legacy span and
  // each payload starts where the previous one ended.
  const auto bytes = read_file(path);
  // The header keeps the index offset as a 64-bit value at byte 12 and the metadata size at byte
  // 20.
  const std::uint64_t index = get_u64(bytes, 12);
  // The first payload starts directly behind the 24-byte header.
  std::uint64_t expected_offset = 24;
  const std::uint32_t expected_ids[] = {kSkillTableId, kSpellTableId, kXpTableId, kMotionKinematicsId};
  for (std::size_t i = 0; i < 4; ++i) {
    // An index record is 60 bytes long. Within it the id is at 32, the payload offset at 40, the
    // uncompressed size at 48, the stored size at 52 and the flags at 56.
    const std::size_t rec = static_cast<std::size_t>(index) + 60 * i;
    Check::equal(get_u32(bytes, rec + 32), expected_ids[i], fmt::format("id of index record {}", i));
    Check::equal(get_u64(bytes, rec + 40), expected_offset, fmt::format("offset of index record {}", i));
    Check::equal(static_cast<int>(bytes.at(rec + 56)), 1, fmt::format("record {} is compressed", i));
    // Advances by the stored size, not the uncompressed one, since that is the space the payload
    // takes in the file.
    expected_offset += get_u32(bytes, rec + 52);
  }
  // By now expected_offset is the end of the last payload. Adding the metadata size must land
  // exactly on the index, which proves the order payloads, metadata, index with no gaps.
  Check::equal(expected_offset + get_u32(bytes, 20), index, "metadata follows the last payload");
}

void duplicate_namespaced_id_is_rejected() {
  SwaWriter writer;
  expect_ok(writer.add(dat::kLegacyPortalNamespace, kSkillTableId, kTableFileType, {1, 2, 3}), "first add");
  expect_error(writer.add(dat::kLegacyPortalNamespace, kSkillTableId, kTableFileType, {4, 5, 6}),
               "Duplicate namespaced file legacy/portal:0E000004 detected", "second add");
  // Uniqueness applies to the pair of namespace and id, so the same id is accepted under another
  // label.
  expect_ok(writer.add(dat::kCoreNamespace, kSkillTableId, kTableFileType, {7}), "same id, other namespace");
  // Two entries remain from three adds: the refused one left nothing behind.
  Check::equal(writer.size(), std::size_t{2}, "entries kept");

  // The stream writer refuses the same pair, and the archive keeps the first payload.
  const fixtures::TempDir dir;
  auto stream = expect_ok(SwaStreamWriter::create(dir.file("s.swa")), "create");
  const std::vector<std::uint8_t> first{1, 2, 3};
  const std::vector<std::uint8_t> second{9, 9};
  expect_ok(stream.add(dat::kLegacyPortalNamespace, kSkillTableId, kTableFileType, first), "stream add");
  // The first payload went in through add and the repeat comes through add_pruned, so this also
  // shows that both methods check against the same set of entries.
  expect_error(stream.add_pruned(dat::kLegacyPortalNamespace, kSkillTableId, kTableFileType, second),
               "Duplicate namespaced file legacy/portal:0E000004 detected", "stream duplicate");
  // A refused entry does not spoil the stream; it can still be finished into a readable archive.
  expect_ok(std::move(stream).finish(), "finish");
  const auto reader = expect_ok(SwaReader::open(dir.file("s.swa")), "open");
  Check::that(expect_ok(reader.get_file_in_namespace(dat::kLegacyPortalNamespace, kSkillTableId), "read") == first,
              "first payload kept");
}

void namespace_label_limits() {
  const std::string label32(32, 'n');
  const std::string label33(33, 'n');
  SwaWriter writer;
  // 32 bytes is the longest label allowed, and 33 is the first length refused.
  expect_ok(writer.add(label32, 1, 0, {1}), "32-byte label");
  expect_error(writer.add(label33, 1, 0, {1}),
               fmt::format("Invalid namespace: namespace label '{}' exceeds 32 bytes", label33), "33-byte label");
  expect_error(writer.add("", 1, 0, {1}), "Invalid namespace: namespace label cannot be empty", "empty label");
  // The explicit length of 3 is needed: built from the literal alone, the view would end at the
  // zero byte and be the valid label "a". The expected text is joined from pieces for the same
  // reason.
  expect_error(writer.add(std::string_view("a\0b", 3), 1, 0, {1}),
               std::string("Invalid namespace: namespace label 'a") + '\0' + "b' contains a NUL byte",
               "label with a zero byte");

  // The 32-byte label survives a round trip through the file (no terminating zero on disk).
  const fixtures::TempDir dir;
  // The three refused labels were not kept, so the file holds one entry and its label is span 0.
  expect_ok(std::move(writer).write(dir.file("l.swa")), "write");
  const auto reader = expect_ok(SwaReader::open(dir.file("l.swa")), "open");
  Check::equal(reader.spans().at(0).namespace_.as_str(), std::string_view(label32), "label read back");
  Check::that(expect_ok(reader.get_file_in_namespace(label32, 1), "read") == std::vector<std::uint8_t>{1}, "payload");
}

void incompressible_payload_is_stored_raw() {
  const fixtures::TempDir dir;
  // Five unlike bytes give compression nothing to save, so the writer is expected to keep them as
  // they are.
  const std::vector<std::uint8_t> tiny{0x10, 0x20, 0x30, 0x40, 0x50};
  const auto bytes = one_entry_archive(dir, tiny);
  const std::size_t rec = static_cast<std::size_t>(get_u64(bytes, 12));
  // The archive has a single entry, so the index offset is also the position of its record. A
  // clear flag goes with equal sizes: both fields hold 5.
  Check::equal(static_cast<int>(bytes.at(rec + 56)), 0, "flags (compressed bit clear)");
  Check::equal(get_u32(bytes, rec + 48), 5u, "uncompressed_size");
  Check::equal(get_u32(bytes, rec + 52), 5u, "comp_size");
  Check::that(std::equal(tiny.begin(), tiny.end(), bytes.begin() + 24), "payload stored as is after the header");
  const auto reader = expect_ok(SwaReader::open(dir.file("one.swa")), "open");
  Check::that(expect_ok(reader.get_file_in_namespace(dat::kLegacyPortalNamespace, kSkillTableId), "read") == tiny,
              "payload reads back");
}

void damaged_headers_are_rejected() {
  const fixtures::TempDir dir;
  // Each case below patches its own copy of this archive, so the damage never adds up from one
  // case to the next.
  const auto good = one_entry_archive(dir, table_payload(1, 10));
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    std::string error;
  };
  std::vector<Case> cases;
  {
    auto b = good;
    b[0] = 'Z';
    cases.push_back({"other magic", b, "Invalid magic for format: SWA"});
  }
  // The versions on either side of the accepted 2.
  for (std::uint32_t version : {1u, 3u}) {
    auto b = good;
    put_u32(b, 4, version);
    cases.push_back({"other version", b, fmt::format("Unsupported version: {}", version)});
  }
  // One byte short of the 24-byte header.
  cases.push_back({"short file", {good.begin(), good.begin() + 23}, "IO error: failed to fill whole buffer"});
  {
    // One entry, no metadata, the index inside the file past the header.
    auto b = good;
    put_u32(b, 20, 0);
    cases.push_back({"entries without metadata", b,
                     "Corruption detected: SWA v2 archives with entries must include namespace metadata"});
  }
  {
    auto b = good;
    // The index now starts exactly at the end of the file, so its one 60-byte record would end at
    // size + 60, the first number in the expected message.
    put_u64(b, 12, b.size());
    cases.push_back({"index past the end", b,
                     fmt::format("Corruption detected: SWA index extends beyond file size ({} > {})", b.size() + 60,
                                 b.size())});
  }
  {
    auto b = good;
    // The smallest count whose index size no longer fits in 32 bits: 71582789 * 60 is 4294967340,
    // while one record fewer gives 4294967280, which still fits under the limit of 4294967295.
    put_u32(b, 8, 71582789);
    cases.push_back({"index size overflow", b, "Corruption detected: SWA index size overflow"});
  }
  {
    auto b = good;
    // Magic and version stay valid, so the reader gets as far as the layout. The metadata offset
    // is the index offset minus the metadata size, here 0 - 0 = 0, which falls inside the header.
    put_u32(b, 8, 0);
    put_u64(b, 12, 0);
    put_u32(b, 20, 0);
    cases.push_back({"placeholder header of an interrupted write", b,
                     "Corruption detected: SWA metadata offset 0 is within header area"});
  }
  for (const auto& c : cases) {
    expect_error(open_bytes(dir, c.bytes), c.error, c.what);
    // The same answer from bytes in memory.
    expect_error(SwaReader::from_source(std::make_shared<dat::MemorySource>(c.bytes)), c.error, c.what);
  }
}

void unsorted_spans_are_rejected() {
  const fixtures::TempDir dir;
  SwaWriter writer;
  expect_ok(writer.add("alpha", 1, 0, {1}), "add alpha");
  expect_ok(writer.add("beta", 2, 0, {2}), "add beta");
  expect_ok(std::move(writer).write(dir.file("two.swa")), "write");
  auto bytes = read_file(dir.file("two.swa"));
  // Swap the two namespace labels in the metadata; starts and counts still add up.
  const std::size_t metadata = static_cast<std::size_t>(get_u64(bytes, 12) - get_u32(bytes, 20));
  // The metadata is a 4-byte span count followed by 40 bytes per span: a 32-byte label, then its
  // start and count. The labels are therefore at 4 and 44, and swapping only those 32 bytes puts
  // "beta" ahead of "alpha".
  std::swap_ranges(bytes.begin() + static_cast<std::ptrdiff_t>(metadata + 4),
                   bytes.begin() + static_cast<std::ptrdiff_t>(metadata + 4 + 32),
                   bytes.begin() + static_cast<std::ptrdiff_t>(metadata + 44));
  expect_error(open_bytes(dir, bytes), "Corruption detected: SWA namespace metadata is not strictly sorted",
               "descending spans");
}

void out_of_range_entry_fails_at_lookup() {
  const fixtures::TempDir dir;
  auto bytes = one_entry_archive(dir, table_payload(1, 10));
  const std::size_t rec = static_cast<std::size_t>(get_u64(bytes, 12));
  // Needed for the expected message; the patch below changes only the offset field, so this size
  // stays as the writer stored it.
  const std::uint32_t comp_size = get_u32(bytes, rec + 52);
  put_u64(bytes, rec + 40, bytes.size());  // the payload now starts at the end of the file
  // Opening reads only the header and the spans, so it still succeeds.
  const auto reader = expect_ok(open_bytes(dir, bytes), "open");
  // The entry is still found by its id. Its range is checked only when the payload is asked for,
  // and any stored size above zero now runs past the end of the file.
  expect_error(reader.get_file_in_namespace(dat::kLegacyPortalNamespace, kSkillTableId),
               fmt::format("Corruption detected: Entry range out of bounds for 0x0E000004: offset {} + comp_size {} > "
                           "file_len {}",
                           bytes.size(), comp_size, bytes.size()),
               "lookup");
  // A failed lookup leaves the reader usable.
  expect_error(reader.get_file_in_namespace(dat::kLegacyPortalNamespace, 7), "File ID 00000007 not found in provider",
               "later lookup");
}

void failed_write_keeps_previous_archive() {
  const fixtures::TempDir dir;
  const auto path = dir.file("assets.swa");
  const auto payload = table_payload(1, 50);
  const auto before = one_entry_archive(dir, payload);
  // Renaming instead of copying leaves one file in the directory, which the count further down
  // relies on.
  std::filesystem::rename(dir.file("one.swa"), path);

  // A stream writer that is given up part-way (here after a refused entry) leaves the old
  // archive as it was and no temporary file behind.
  {
    // The enclosing braces matter: the stream is destroyed, without finish having been called,
    // before the checks that follow look at the directory.
    auto stream = expect_ok(SwaStreamWriter::create(path), "create");
    expect_ok(stream.add("legacy/portal", 1, 0, table_payload(9, 500)), "add");
    expect_error(stream.add("", 2, 0, payload), "Invalid namespace: namespace label cannot be empty", "bad add");
  }
  Check::that(read_file(path) == before, "old archive unchanged after an abandoned write");
  // The distance between the iterators is the number of directory entries, so a leftover temporary
  // file would make it 2.
  Check::equal(static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir.path()),
                                                      std::filesystem::directory_iterator())),
               std::size_t{1}, "files in the directory");

  // A successful write replaces it.
  SwaWriter writer;
  expect_ok(writer.add("legacy/portal", 2, 0, {42}), "add");
  expect_ok(std::move(writer).write(path), "write");
  const auto reader = expect_ok(SwaReader::open(path), "open");
  Check::that(expect_ok(reader.get_file_in_namespace("legacy/portal", 2), "read") == std::vector<std::uint8_t>{42},
              "new archive in place");
}

void one_reader_serves_many_threads() {
  const fixtures::TempDir dir;
  SwaWriter writer;
  constexpr std::uint32_t kEntries = 200;
  for (std::uint32_t id = 0; id < kEntries; ++id) {
    // Stored ids are multiples of 3, which leaves gaps to probe. Payloads have 1 to 40 rows and
    // depend on the id alone, so each thread can rebuild the expected bytes for itself.
    expect_ok(writer.add(dat::kLegacyPortalNamespace, id * 3, kTableFileType, table_payload(id, 1 + id % 40)), "add");
  }
  expect_ok(std::move(writer).write(dir.file("many.swa")), "write");
  const auto reader = expect_ok(SwaReader::open(dir.file("many.swa")), "open");
  // Threads count mismatches instead of calling Check, because a failed check throws and an
  // exception that leaves a thread's function terminates the process.
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (std::uint32_t t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (std::uint32_t i = 0; i < kEntries; ++i) {
        // 7 shares no factor with 200, so each thread visits every entry exactly once. The threads
        // start at 0, 13, 26 and 39, so they ask for different entries at the same step.
        const std::uint32_t id = (i * 7 + t * 13) % kEntries;
        auto got = reader.get_file_in_namespace(dat::kLegacyPortalNamespace, id * 3);
        // A failed lookup is tested first, so the result is dereferenced only when it holds a
        // payload.
        if (!got || *got != table_payload(id, 1 + id % 40)) {
          mismatches.fetch_add(1);
        }
        if (reader.get_file_in_namespace(dat::kLegacyPortalNamespace, id * 3 + 1)) {
          mismatches.fetch_add(1);  // ids between entries must not be found
        }
      }
    });
  }
  // All threads must be joined before the counter is read, and before the reader and counter they
  // hold by reference go out of scope.
  for (auto& th : threads) th.join();
  Check::equal(mismatches.load(), 0, "wrong answers from concurrent lookups");
}

}  // namespace

// The part of a name before the slash is the subsystem under which results are summed up. The
// order of these lines does not matter, as the full list is sorted by name.
void register_archive_scenarios(std::vector<Scenario>& out) {
  out.push_back({"archive/empty_writer_is_28_bytes", empty_writer_is_28_bytes});
  out.push_back({"archive/two_namespaces_form_two_spans_in_byte_order", two_namespaces_form_two_spans_in_byte_order});
  out.push_back({"archive/duplicate_namespaced_id_is_rejected", duplicate_namespaced_id_is_rejected});
  out.push_back({"archive/namespace_label_limits", namespace_label_limits});
  out.push_back({"archive/incompressible_payload_is_stored_raw", incompressible_payload_is_stored_raw});
  out.push_back({"archive/damaged_headers_are_rejected", damaged_headers_are_rejected});
  out.push_back({"archive/unsorted_spans_are_rejected", unsorted_spans_are_rejected});
  out.push_back({"archive/out_of_range_entry_fails_at_lookup", out_of_range_entry_fails_at_lookup});
  out.push_back({"archive/failed_write_keeps_previous_archive", failed_write_keeps_previous_archive});
  out.push_back({"archive/one_reader_serves_many_threads", one_reader_serves_many_threads});
}

}  // namespace sorrelwick::scenarios
