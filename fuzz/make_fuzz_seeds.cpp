// SPDX-License-Identifier: MIT
// Writes the seed corpora of the fuzz targets with the project's own writer:
//   make_fuzz_seeds <corpus root>   (creates one folder per fuzz target inside it)

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include <zstd.h>

#include "sorrelwick/dat/archive.hpp"
#include "sorrelwick/dat/motion_kinematics.hpp"
#include "sorrelwick/dat/sample_region.hpp"
#include "sorrelwick/fixtures/dat_fixtures.hpp"
#include "sorrelwick/fixtures/legacy_dat_writer.hpp"

namespace fs = std::filesystem;
using sorrelwick::dat::SwaWriter;

// Makes n 32-bit values, low byte first, so the result is 4 * n bytes long. The value depends on i
// % 7, so the bytes repeat every 28 and give a compressor something to find. rows(1, 10) holds 31
// to 37 and then 31, 32, 33: 40 bytes.
static std::vector<std::uint8_t> rows(std::uint32_t seed, std::size_t n) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t v = seed * 31 + static_cast<std::uint32_t>(i % 7);
    for (int b = 0; b < 4; ++b) out.push_back(static_cast<std::uint8_t>(v >> (8 * b)));
  }
  return out;
}

// The folder must already exist, because opening an ofstream does not create one; each caller
// makes its folders first. The stream is a temporary, so the file is flushed and closed when the
// statement ends.
static void write(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

// Seeds of the LZ decompressor, the string readers and the three portal tables, made with the
// test encoders and compressor.
static void write_record_seeds(const fs::path& root) {
  namespace fx = sorrelwick::fixtures;
  using Bytes = std::vector<std::uint8_t>;
  for (const char* dir : {"lrs_decompress", "string_readers", "skill_table", "spell_table", "xp_table"}) {
    fs::create_directories(root / dir);
  }

  // Encoded once and used twice: compressed as a decompressor seed, and plain as a spell table
  // seed.
  const Bytes spells = fx::encode_spell_table(fx::sample_spell_table(6));
  // The first four bytes are the declared output size, low byte first: 3 here, matching the three
  // letters, and 6 in the next seed, which carries only two letters and so has to expand.
  write(root / "lrs_decompress" / "literals.bin", {0x03, 0, 0, 0, 0x00, 0x41, 0x42, 0x43});
  write(root / "lrs_decompress" / "overlap.bin", {0x06, 0, 0, 0, 0x20, 0x41, 0x42, 0x02, 0x02});
  write(root / "lrs_decompress" / "spell_table.bin", fx::compress_lrs(spells));
  write(root / "lrs_decompress" / "xp_table.bin", fx::compress_lrs(fx::encode_xp_table(fx::sample_xp_table())));

  // The first byte picks the readers (see the target); then PStrings of each kind.
  write(root / "string_readers" / "pstring16.bin", {0x02, 0x05, 0x00, 'H', 'e', 'l', 'l', 'o', 0x00, 0x00});
  // The lengths 6 and 4 each cover a byte order mark: FF FE before two UTF-16 units, then EF BB BF
  // before one ASCII letter.
  write(root / "string_readers" / "marks.bin",
        {0x12, 0x06, 0x00, 0xFF, 0xFE, 0x41, 0x00, 0x42, 0x00, 0x04, 0x00, 0xEF, 0xBB, 0xBF, 0x41});
  write(root / "string_readers" / "sizes.bin", {0x21, 0x01, 0x80, 0x02, 0x00, 0x00, 0x00, 0x41, 0x42});
  write(root / "string_readers" / "scrambled.bin", {0x36, 0x02, 0x00, 0x14, 0x24, 0x01, 0x00, 0x08});

  write(root / "skill_table" / "empty.bin", fx::encode_skill_table({}));
  write(root / "skill_table" / "sample.bin", fx::encode_skill_table(fx::sample_skill_table(4)));
  sorrelwick::dat::SkillTable accented;
  // Both texts hold characters outside ASCII, and the euro sign (U+20AC) is also outside Latin-1.
  // The escapes keep the characters independent of how this source file is encoded.
  accented.skill_base_hash.emplace(6, fx::sample_skill("Caf\u00E9 \u20AC", "Na\u00EFve", 1));
  write(root / "skill_table" / "accented.bin", fx::encode_skill_table(accented));

  write(root / "spell_table" / "sample.bin", spells);
  write(root / "spell_table" / "empty.bin", fx::encode_spell_table({}));

  write(root / "xp_table" / "default.bin", fx::encode_xp_table({}));
  sorrelwick::dat::XpTable small;
  // The counts are set by hand, and each list holds one value more than its count, starting with
  // 0: attribute_count 2 goes with the three values 0, 10, 30.
  small.attribute_count = 2;
  small.attribute_xp_list = {0, 10, 30};
  small.level_count = 2;
  small.character_level_xp_list = {0, 1000, 5000};
  small.character_level_skill_credit_list = {0, 1, 1};
  write(root / "xp_table" / "small.bin", fx::encode_xp_table(small));
  write(root / "xp_table" / "sample.bin", fx::encode_xp_table(fx::sample_xp_table()));
}

// Seeds of the region reader, written by the region's own writer.
static bool write_region_seeds(const fs::path& root) {
  using sorrelwick::dat::Region;
  namespace parts = sorrelwick::dat::region_parts;
  // Stops at the first region that does not encode and returns false, which main turns into exit
  // code 1. Seeds written before that stay on disk.
  fs::create_directories(root / "region_unpack");
  const Region sample = sorrelwick::dat::sample_region();
  Region sky_only = sample;
  // Only the mask is narrowed; the other members of the copy still hold the sample's values.
  sky_only.parts_mask = parts::SKY;
  Region accented = sample;
  accented.region_name = "Fête-Dieu";
  accented.game_time.days_of_week = {"Lördag", ""};
  // `at` throws if the sample has no terrain types, so sample_region must keep at least one.
  accented.terrain_desc.terrain_types.at(0).name = "Prés salés";
  accented.parts_mask = parts::SKY | parts::MISC;
  const std::pair<const char*, Region> regions[] = {
      {"sample.bin", sample}, {"minimal.bin", Region{}}, {"sky_only.bin", sky_only}, {"accented.bin", accented}};
  for (const auto& [name, region] : regions) {
    const auto bytes = region.to_bytes();
    if (!bytes) return false;
    write(root / "region_unpack" / name, *bytes);
  }
  return true;
}

// Seeds of the legacy data file reader, written by the test writer: small blocks keep them small.
static void write_legacy_dat_seeds(const fs::path& root) {
  namespace fx = sorrelwick::fixtures;
  const fs::path dir = root / "legacy_dat_open";
  fs::create_directories(dir);
  write(dir / "empty.dat", fx::write_legacy_dat({}).bytes);
  // Contents of 40, 280 and 0 bytes. The round-trip target counts block_size - 4 content bytes to
  // a block, here 124, so the first file fits in one block, the second needs a chain of three, and
  // the third has nothing to store.
  write(dir / "leaf.dat", fx::write_legacy_dat({{.id = 0x0E000004, .contents = rows(1, 10)},
                                                {.id = 0x0E00000E, .contents = rows(2, 70)},
                                                {.id = 0x13000000, .contents = {}}},
                                               {.block_size = 128})
                              .bytes);
  std::vector<fx::LegacyDatFile> files;
  // Sizes grow by 12 bytes a file, from 20 to 92, and the files with an even index are compressed,
  // so one directory mixes both kinds of entry.
  for (std::uint32_t i = 0; i < 7; ++i) {
    files.push_back({.id = 0x06000000 + i, .contents = rows(i, 5 + i * 3), .compressed = i % 2 == 0});
  }
  // Seven files with at most two entries to a node cannot fit in a single node, so this directory
  // has to have more than one level.
  write(dir / "inner.dat", fx::write_legacy_dat(files, {.block_size = 512, .max_node_entries = 2}).bytes);
  write(dir / "compressed.dat",
        fx::write_legacy_dat({{.id = 0x0E000018, .contents = rows(9, 200), .compressed = true}}, {.block_size = 256})
            .bytes);
}

// Exit codes are 2 for a wrong argument count, 1 when a writer reports an error, and 0 otherwise.
// The archive, zstd and motion seeds are built here; the helpers build the rest and make their own
// folders.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_fuzz_seeds <corpus root>\n");
    return 2;
  }
  const fs::path root = argv[1];
  fs::create_directories(root / "archive_open");
  fs::create_directories(root / "zstd_decompress");
  fs::create_directories(root / "motion_kinematics_read");

  // One archive to write: `compress` applies to the whole archive, and each entry gives its label,
  // id, payload and pruned flag, in the order the loop below unpacks them.
  struct Seed {
    const char* name;
    bool compress;
    std::vector<std::tuple<const char*, std::uint32_t, std::vector<std::uint8_t>, bool>> entries;
  };
  const std::vector<Seed> seeds = {
      {"empty.swa", true, {}},
      {"one_raw.swa", true, {{"legacy/portal", 0x0E000004, {1, 2, 3, 4, 5}, false}}},
      {"tables.swa", true,
       {{"legacy/portal", 0x0E000004, rows(1, 64), false},
        {"legacy/portal", 0x0E00000E, rows(2, 96), false},
        {"legacy/portal", 0x0E000018, rows(3, 40), true},
        {"sorrelwick/core", 0x4D4F544B, rows(4, 32), false}}},
      {"uncompressed.swa", false, {{"a", 1, rows(5, 16), false}, {"b", 2, rows(6, 16), false}}},
  };
  for (const auto& seed : seeds) {
    // A fresh writer for each archive, since `write` is called on the moved writer and uses it up.
    // Compression is set before the first insert.
    SwaWriter writer;
    writer.set_compression(seed.compress);
    for (const auto& [label, id, payload, pruned] : seed.entries) {
      if (!writer.insert(label, id, 14, payload, pruned)) return 1;
    }
    if (auto r = std::move(writer).write(root / "archive_open" / seed.name); !r) {
      std::fprintf(stderr, "%s\n", r.error().to_string().c_str());
      return 1;
    }
  }

  // Frames for decompress_zstd, each behind the three capacity bytes the target reads first.
  for (std::uint32_t i = 0; i < 3; ++i) {
    const auto payload = rows(i + 7, 50 * (i + 1));
    // The buffer starts at zstd's worst-case size for this payload, so the output always has room,
    // and is then cut to the length the compressor returns.
    std::vector<std::uint8_t> frame(ZSTD_compressBound(payload.size()));
    frame.resize(ZSTD_compress(frame.data(), frame.size(), payload.data(), payload.size(), 3));
    const std::size_t capacity = payload.size();
    // The capacity goes in low byte first and is exactly the payload size. The payloads are 200,
    // 400 and 600 bytes; 600 is 0x258 and gives 0x58, 0x02, 0. The third byte can stay 0 as long
    // as payloads are under 65536 bytes.
    std::vector<std::uint8_t> input = {static_cast<std::uint8_t>(capacity), static_cast<std::uint8_t>(capacity >> 8), 0};
    input.insert(input.end(), frame.begin(), frame.end());
    write(root / "zstd_decompress" / ("frame" + std::to_string(i) + ".bin"), input);
  }

  write_record_seeds(root);
  write_legacy_dat_seeds(root);
  if (!write_region_seeds(root)) return 1;
  // Motion kinematics assets: empty, one table with every flag combination, several tables.
  using sorrelwick::common::Vector3;
  using sorrelwick::dat::MotionKinematics;
  using sorrelwick::dat::MotionKinematicsTable;
  const auto encode = [](const MotionKinematics& asset) {
    sorrelwick::dat::BinaryWriter out;
    asset.write(out);
    return std::move(out).take();
  };
  write(root / "motion_kinematics_read" / "empty.motk", encode(MotionKinematics{}));
  MotionKinematics human;
  MotionKinematicsTable table(0x09000001, 0x8000003D);
  // The four cycles have the first value only, the second only, both, and neither. Their motions
  // also differ in the low 20 bits (5, 0xD, 7, 3), the part the round-trip target looks cycles up
  // by.
  table.insert_cycle_kinematics(61, 0x45000005, {Vector3{0, 3.12F, 0}, std::nullopt});
  table.insert_cycle_kinematics(61, 0x6500000D, {std::nullopt, Vector3{0, 0, -1.5F}});
  table.insert_cycle_kinematics(61, 0x44000007, {Vector3{0, 4, 0}, Vector3{0, 0, 0.25F}});
  table.insert_cycle_kinematics(61, 0x41000003, {});
  human.tables.insert_or_assign(table.motion_table_id, table);
  human.setup_defaults.insert_or_assign(0x02000001, 0x09000001);
  write(root / "motion_kinematics_read" / "human.motk", encode(human));
  // Starts from a copy of the first asset, so its table stays and the loop adds tables 2, 3 and 4
  // with as many cycles as their number, four tables in all.
  MotionKinematics several = human;
  for (std::uint32_t t = 2; t < 5; ++t) {
    MotionKinematicsTable extra(0x09000000 + t, 0x8000003C);
    for (std::uint32_t m = 0; m < t; ++m) {
      // For m = 0 the vector is all zeros but still present, which is not the same as
      // std::nullopt.
      extra.insert_cycle_kinematics(60, 0x45000000 + m, {Vector3{0, static_cast<float>(m), 0}, std::nullopt});
    }
    several.tables.insert_or_assign(extra.motion_table_id, extra);
    several.setup_defaults.insert_or_assign(0x02000000 + t, extra.motion_table_id);
  }
  write(root / "motion_kinematics_read" / "several.motk", encode(several));
  return 0;
}
