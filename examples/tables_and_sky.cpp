// SPDX-License-Identifier: MIT
// Task: load the reference tables from a data file and evaluate the sky.
//
//   tables_and_sky [FILE]
//
// FILE is a packed asset archive or a legacy data file (told apart by content). The world takes
// its tables from it, and the sky is evaluated from the file's region record at four times of a
// fixed game day. Without FILE it runs on the synthetic tables and the built-in sample region.
// Run by CTest on a generated archive and legacy file as `example:tables_and_sky`.

#include <sorrelwick/sorrelwick.hpp>

#include <cstdio>

#include <fmt/format.h>

#include "sorrelwick/dat/archive.hpp"
#include "sorrelwick/dat/dat_database.hpp"
#include "sorrelwick/dat/data_file_kind.hpp"
#include "sorrelwick/dat/region.hpp"
#include "sorrelwick/dat/sample_region.hpp"
#include "sorrelwick/world/sky/sky_eval.hpp"
#include "sorrelwick/world/state/world_state.hpp"

namespace sw = sorrelwick;
namespace dat = sw::dat;

namespace {

// The region record of either kind of file.
dat::DatResult<dat::Region> load_region(const char* path) {
  if (dat::detect_data_file_kind(path) == dat::DataFileKind::Archive) {
    auto archive = dat::SwaReader::open(path);
    if (!archive) return tl::unexpected(std::move(archive.error()));
    return dat::Region::from_archive(*archive);
  }
  auto db = dat::DatDatabase::new_(path);
  if (!db) return tl::unexpected(std::move(db.error()));
  auto bytes = db->get_file(dat::Region::kId);
  if (!bytes) return tl::unexpected(std::move(bytes.error()));
  return dat::Region::from_bytes(*bytes);
}

}  // namespace

int main(int argc, char** argv) {
  const char* path = argc > 1 ? argv[1] : nullptr;

  // 1. The tables: one call, whichever kind of file it is.
  auto world = path ? sw::World::open(path)
                    : tl::expected<sw::World, sw::world::bootstrap::BootstrapLoadError>(sw::World::synthetic());
  if (!world) {
    fmt::print(stderr, "{}\n", world.error().to_string());
    return 1;
  }
  const auto& state = world->state();
  fmt::print("{}: {} spells, {} levels\n", path ? path : "synthetic tables", state.spell_catalog()->spells.size(),
             state.xp_table()->level_count);

  // 2. The sky of the file's region (or the sample region) on day 10 of year 20.
  auto region = path ? load_region(path) : dat::DatResult<dat::Region>(dat::sample_region());
  if (!region) {
    fmt::print(stderr, "{}\n", region.error().to_string());
    return 1;
  }
  if (!region->sky_desc) {
    fmt::print(stderr, "the region has no sky\n");
    return 1;
  }
  sw::world::sky::SkyEvalState sky(sw::world::sky::kGameEpochUnix);
  sky.set_game_day_override(10, 20);
  for (const float time_of_day : {0.0F, 0.25F, 0.5F, 0.75F}) {
    sky.time_of_day_override = time_of_day;
    const auto snapshot = sky.evaluate(*region->sky_desc, region->game_time, sw::world::sky::kGameEpochUnix);
    if (!snapshot) return 1;
    fmt::print("t={:.2f}  sun {:6.1f} deg, brightness {:.2f}, ambient {:.2f}, fog {:.0f}-{:.0f} m, {} objects\n",
               time_of_day, snapshot->dir_heading, snapshot->dir_bright, snapshot->amb_bright, snapshot->fog_min,
               snapshot->fog_max, snapshot->objects.size());
  }
  return 0;
}
