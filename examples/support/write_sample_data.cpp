// SPDX-License-Identifier: MIT
// Writes a small pair of data files for the examples to load, into the directory given:
// portal.dat, a legacy data file with sample skill, spell and experience tables and the sample
// region, and assets.swa, the archive built from it with an empty motion kinematics asset.
// Not an example itself: the test suite runs it once before the examples that read data.

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "sorrelwick/dat/binary_writer.hpp"
#include "sorrelwick/dat/legacy_import.hpp"
#include "sorrelwick/dat/motion_kinematics.hpp"
#include "sorrelwick/dat/region.hpp"
#include "sorrelwick/dat/sample_region.hpp"
#include "sorrelwick/scenarios/dat_fixtures.hpp"
#include "sorrelwick/scenarios/legacy_dat_writer.hpp"

namespace fx = sorrelwick::scenarios::fixtures;
namespace dat = sorrelwick::dat;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  std::filesystem::create_directories(dir);

  dat::BinaryWriter region;
  if (!dat::sample_region().pack(region)) return 1;
  const auto image = fx::write_legacy_dat({
      {.id = 0x0E000004, .contents = fx::encode_skill_table(fx::sample_skill_table(4))},
      {.id = 0x0E00000E, .contents = fx::encode_spell_table(fx::sample_spell_table(9))},
      {.id = 0x0E000018, .contents = fx::encode_xp_table(fx::sample_xp_table())},
      {.id = dat::Region::kId, .contents = region.bytes()},
  });
  const auto legacy = dir / "portal.dat";
  std::ofstream(legacy, std::ios::binary)
      .write(reinterpret_cast<const char*>(image.bytes.data()), static_cast<std::streamsize>(image.bytes.size()));

  const auto db = dat::DatDatabase::new_(legacy);
  if (!db) {
    std::fprintf(stderr, "%s\n", db.error().to_string().c_str());
    return 1;
  }
  dat::LegacyImportOptions options;
  dat::BinaryWriter kinematics;
  dat::MotionKinematics::new_().write(kinematics);
  options.motion_kinematics = kinematics.bytes();
  if (const auto built = dat::build_archive_from_legacy(*db, dir / "assets.swa", options); !built) {
    std::fprintf(stderr, "%s\n", built.error().to_string().c_str());
    return 1;
  }
  return 0;
}
