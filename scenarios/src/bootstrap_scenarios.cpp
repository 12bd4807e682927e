// SPDX-License-Identifier: MIT
// Scenarios of loading a world's reference tables from the data files: a legacy file converted
// into an archive, the legacy file read directly, the typed errors of missing and damaged
// records, and the fall-back to synthetic tables when there is no data file.

#include <memory>

#include "scenario_support.hpp"
#include "sorrelwick/dat/archive.hpp"
#include "sorrelwick/dat/binary_writer.hpp"
#include "sorrelwick/dat/dat_database.hpp"
#include "sorrelwick/dat/legacy_import.hpp"
#include "sorrelwick/dat/motion_kinematics.hpp"
#include "sorrelwick/dat/portal_dat_path.hpp"
#include "sorrelwick/dat/sample_region.hpp"
#include "sorrelwick/fixtures/dat_fixtures.hpp"
#include "sorrelwick/fixtures/legacy_dat_writer.hpp"
#include "sorrelwick/fixtures/temp_dir.hpp"
#include "sorrelwick/protocol/game_message.hpp"
#include "sorrelwick/world/bootstrap/load_bootstrap.hpp"
#include "sorrelwick/world/handlers/routing.hpp"
#include "sorrelwick/world/state/world_state.hpp"

namespace sorrelwick::scenarios {

namespace {

using support::expect_error;
using support::expect_ok;
using world::bootstrap::BootstrapLoadError;
using world::bootstrap::BootstrapOrigin;
using world::bootstrap::BootstrapRecord;
using world::bootstrap::WorldBootstrap;
using Bytes = std::vector<std::uint8_t>;

// The tables a legacy fixture file holds, and what a loaded bootstrap must equal.
struct Tables {
  dat::SkillTable skills = fixtures::sample_skill_table(12);
  dat::SpellTable spells = fixtures::sample_spell_table(40);
  dat::XpTable xp = fixtures::sample_xp_table();

  // The skill table as a reader gives it back: the stored skills plus the ten retired ones,
  // none of whose ids the sample uses.
  [[nodiscard]] dat::SkillTable skills_as_read() const {
    dat::SkillTable out = skills;
    for (const auto& retired : dat::skill_table::retired_skills()) {
      out.skill_base_hash.emplace(retired.id, dat::skill_table::retired_skill_base(retired));
    }
    return out;
  }
};

// A portal file with the three tables (the skill table LZ-compressed, as the game stores large
// records), the region and a record of another family; `with_spells` false leaves the spell
// table out, `spell_bytes` replaces its bytes.
Bytes portal_file(const Tables& t, bool with_spells = true, std::optional<Bytes> spell_bytes = std::nullopt) {
  std::vector<fixtures::LegacyDatFile> files = {
      {.id = dat::SkillTable::kId, .contents = fixtures::encode_skill_table(t.skills), .compressed = true},
      {.id = dat::XpTable::kId, .contents = fixtures::encode_xp_table(t.xp)},
      {.id = 0x13000000, .contents = dat::sample_region_bytes()},
      {.id = 0x01000007, .contents = Bytes(300, 7)},
  };
  if (with_spells) {
    files.push_back({.id = dat::SpellTable::kId,
                     .contents = spell_bytes ? *spell_bytes : fixtures::encode_spell_table(t.spells)});
  }
  return fixtures::write_legacy_dat(std::move(files), {.block_size = 256, .max_node_entries = 3}).bytes;
}

// A human-like asset: one motion table, a setup pointing at it, walk and turn cycles.
dat::MotionKinematics human_kinematics() {
  dat::MotionKinematics k;
  k.setup_defaults.emplace(0x02000001, 0x09000001);
  dat::MotionKinematicsTable table(0x09000001, 0x8000003D);
  table.insert_cycle_kinematics(61, 0x45000005, {common::Vector3{0.0f, 3.12f, 0.0f}, std::nullopt});
  table.insert_cycle_kinematics(61, 0x6500000D, {std::nullopt, common::Vector3{0.0f, 0.0f, -1.5f}});
  k.tables.emplace(0x09000001, std::move(table));
  return k;
}

Bytes encode(const dat::MotionKinematics& k) {
  dat::BinaryWriter out;
  k.write(out);
  return out.bytes();
}

// Converts the legacy file at `dat_path` into an archive as `sorrelwick archive build` does: every
// record under "legacy/portal", plus the kinematics asset when one is given.
std::filesystem::path convert(const fixtures::TempDir& dir, const std::filesystem::path& dat_path,
                              std::optional<dat::MotionKinematics> kinematics) {
  const auto db = expect_ok(dat::DatDatabase::new_(dat_path), "open the legacy file");
  dat::LegacyImportOptions options;
  if (kinematics) options.motion_kinematics = encode(*kinematics);
  const auto path = dir.file(kinematics ? "assets.swa" : "tables-only.swa");
  expect_ok(dat::build_archive_from_legacy(db, path, options), "convert to an archive");
  return path;
}

void expect_tables(const WorldBootstrap& b, const Tables& t, std::string_view what) {
  Check::that(*b.skill_table == t.skills_as_read(), fmt::format("{}: skill table equals the one written", what));
  Check::that(*b.spell_table == t.spells, fmt::format("{}: spell table equals the one written", what));
  Check::that(*b.xp_table == t.xp, fmt::format("{}: experience table equals the one written", what));
  Check::that(b.soul_emote_catalog->empty(), fmt::format("{}: no record holds emotes, the catalogue is empty", what));
}

void archive_from_legacy_file_loads_the_tables_written() {
  const fixtures::TempDir dir;
  const Tables t;
  const auto dat_path = dir.file("portal.dat");
  support::write_file(dat_path, portal_file(t));
  const auto archive_path = convert(dir, dat_path, human_kinematics());

  const auto archive = expect_ok(dat::SwaReader::open(archive_path), "open the archive");
  const auto b = expect_ok(world::bootstrap::bootstrap_from_archive(archive), "bootstrap from the archive");
  expect_tables(b, t, "archive");
  Check::that(*b.motion_kinematics == human_kinematics(), "motion kinematics equal the asset stored");
  const auto* walk = b.motion_kinematics->cycle_kinematics(0x09000001, 0x8000003D, 0x45000005);
  Check::that(walk != nullptr && walk->velocity && walk->velocity->y == 3.12f, "the walk cycle answers");
  Check::equal(b.skill_table->find(1)->description, std::string("Retired skill: Axe"), "retired skill 1");

  // Through the path: the archive is recognised by its magic.
  const auto loaded = expect_ok(world::bootstrap::load_bootstrap_file(archive_path), "load the archive by path");
  Check::that(loaded.origin == BootstrapOrigin::Archive, "origin is the archive");
  Check::that(loaded.path == archive_path, "the path is reported");
  expect_tables(loaded.bootstrap, t, "archive by path");
}

void legacy_file_loads_with_empty_motion_kinematics() {
  const fixtures::TempDir dir;
  const Tables t;
  const auto dat_path = dir.file("client_portal.dat");
  support::write_file(dat_path, portal_file(t));

  const auto db = expect_ok(dat::DatDatabase::new_(dat_path), "open");
  const auto b = expect_ok(world::bootstrap::bootstrap_from_dat(db), "bootstrap from the legacy file");
  expect_tables(b, t, "legacy file");
  Check::that(*b.motion_kinematics == dat::MotionKinematics::new_(),
              "the legacy file holds no kinematics: the empty asset");
  // A host that has an asset of its own passes it in.
  const auto with_asset = expect_ok(world::bootstrap::bootstrap_from_dat(db, human_kinematics()), "with an asset");
  Check::that(*with_asset.motion_kinematics == human_kinematics(), "the caller's asset is kept");

  const auto loaded = expect_ok(world::bootstrap::load_bootstrap_file(dat_path), "load by path");
  Check::that(loaded.origin == BootstrapOrigin::LegacyDat, "origin is the legacy data file");
  Check::that(loaded.path == dat_path, "the path is reported");
  expect_tables(loaded.bootstrap, t, "legacy file by path");
}

void missing_records_name_the_record_and_its_id() {
  const fixtures::TempDir dir;
  const Tables t;
  const auto dat_path = dir.file("portal.dat");
  support::write_file(dat_path, portal_file(t, /*with_spells=*/false));

  const auto db = expect_ok(dat::DatDatabase::new_(dat_path), "open");
  const auto from_dat = world::bootstrap::bootstrap_from_dat(db);
  expect_error(from_dat, "missing record SpellTable 0x0E00000E in legacy data file", "legacy file without spells");
  const auto* missing = from_dat.error().get_if<world::bootstrap::bootstrap_load_error::MissingRecord>();
  Check::that(missing != nullptr && missing->record == BootstrapRecord::SpellTable, "typed: a missing SpellTable");
  Check::that(from_dat.error().dat_error() == nullptr, "a missing record carries no data-file error");

  const auto archive = expect_ok(dat::SwaReader::open(convert(dir, dat_path, human_kinematics())), "open archive");
  expect_error(world::bootstrap::bootstrap_from_archive(archive),
               "missing record SpellTable 0x0E00000E in legacy/portal", "archive without spells");
  expect_error(world::bootstrap::load_bootstrap_file(dat_path),
               "missing record SpellTable 0x0E00000E in legacy data file",
               "by path: an incomplete file is an error, not synthetic data");

  // Every table present but no kinematics asset: the archive alone cannot bootstrap a world.
  support::write_file(dat_path, portal_file(t));
  const auto tables_only = expect_ok(dat::SwaReader::open(convert(dir, dat_path, std::nullopt)), "open archive");
  expect_error(world::bootstrap::bootstrap_from_archive(tables_only),
               "missing record MotionKinematics 0x4D4F544B in sorrelwick/core", "archive without kinematics");
}

void damaged_record_carries_the_read_error() {
  const fixtures::TempDir dir;
  const Tables t;
  Bytes spells = fixtures::encode_spell_table(t.spells);
  spells.resize(spells.size() / 2);  // ends in the middle of a spell
  const auto dat_path = dir.file("portal.dat");
  support::write_file(dat_path, portal_file(t, true, spells));
  const auto underlying = dat::SpellTable::from_bytes(spells);
  Check::that(!underlying, "the truncated table does not decode");

  const auto archive = expect_ok(dat::SwaReader::open(convert(dir, dat_path, human_kinematics())), "open archive");
  const auto from_archive = world::bootstrap::bootstrap_from_archive(archive);
  expect_error(from_archive,
               "cannot load record SpellTable 0x0E00000E from legacy/portal: " + underlying.error().to_string(),
               "damaged spell table in the archive");
  const auto* cause = from_archive.error().dat_error();
  Check::that(cause != nullptr && cause->kind() == dat::DatError::Kind::BinRead, "the cause is the BinRead error");
  Check::that(cause->to_string().find("While parsing field") != std::string::npos, "which names the failing field");

  const auto db = expect_ok(dat::DatDatabase::new_(dat_path), "open");
  expect_error(world::bootstrap::bootstrap_from_dat(db),
               "cannot load record SpellTable 0x0E00000E from legacy data file: " + underlying.error().to_string(),
               "damaged spell table in the legacy file");

  // A file that is no data file at all fails to open; it does not fall back to synthetic data.
  const auto junk = dir.file("junk.dat");
  support::write_file(junk, Bytes(100, 0x41));
  const auto opened = world::bootstrap::load_bootstrap_file(junk);
  Check::that(!opened && opened.error().kind() == BootstrapLoadError::Kind::OpenFailed, "junk fails to open");
  Check::that(opened.error().to_string().starts_with(fmt::format("cannot open data file {}: Binary read error: ",
                                                                 junk.string())),
              fmt::format("open failure names the file: {}", opened.error().to_string()));
}

void no_data_file_falls_back_to_synthetic() {
  const auto loaded = expect_ok(world::bootstrap::load_bootstrap_or_synthetic(std::nullopt), "no file");
  Check::that(loaded.origin == BootstrapOrigin::Synthetic, "origin is synthetic");
  Check::that(!loaded.path, "no path");
  const auto synthetic = WorldBootstrap::synthetic();
  Check::that(*loaded.bootstrap.skill_table == *synthetic.skill_table && loaded.bootstrap.skill_table->skill_base_hash.empty(),
              "the default skill table, empty");
  Check::that(*loaded.bootstrap.spell_table == *synthetic.spell_table && loaded.bootstrap.spell_table->spells.empty(),
              "an empty spell table");
  Check::equal(loaded.bootstrap.spell_table->id, dat::SpellTable::kId, "the spell table keeps its id");
  Check::that(*loaded.bootstrap.xp_table == dat::XpTable::default_(), "the default experience table");
  Check::that(*loaded.bootstrap.motion_kinematics == dat::MotionKinematics::new_(), "empty kinematics");
  Check::that(loaded.bootstrap.soul_emote_catalog->empty(), "an empty emote catalogue");

  // The default loader follows the portal-file lookup. The environment is left as it is: other
  // scenarios run on other threads of this process, and changing the environment under them is
  // a data race (the unit tests, one process each, set SORRELWICK_PORTAL_DAT).
  const auto found = dat::get_portal_dat_path();
  const auto by_default = world::bootstrap::load_default_bootstrap();
  if (!found) {
    Check::that(by_default && by_default->origin == BootstrapOrigin::Synthetic,
                "with no portal file anywhere, the default is synthetic");
  } else {
    Check::that(!by_default || by_default->path == found, "a portal file that is there is the one loaded");
  }
}

}  // namespace

// The whole path a user takes: their legacy file becomes an archive, a world is built from the
// archive, and a player description and stat updates flowing through the message entry point
// come out with figures from the loaded tables (the synthetic world would report costs of 0 and
// no next-rank experience).
void world_from_converted_archive_uses_the_loaded_tables() {
  const fixtures::TempDir dir;
  const Tables t;
  const auto dat_path = dir.file("portal.dat");
  support::write_file(dat_path, portal_file(t));
  const auto archive_path = convert(dir, dat_path, human_kinematics());
  const auto loaded = expect_ok(world::bootstrap::load_bootstrap_file(archive_path), "load the archive");
  auto world = world::state::WorldState::new_(std::make_shared<const WorldBootstrap>(loaded.bootstrap));

  constexpr std::uint32_t kMeleeDefense = 6;  // the first skill of the sample table
  const dat::SkillBase* entry = t.skills.find(kMeleeDefense);
  Check::that(entry != nullptr && entry->trained_cost != 0, "the sample table prices Melee Defense");

  namespace msg = protocol::game_messages;
  protocol::PlayerDescriptionEventData d;
  d.guid = common::Guid{0x50000001};
  d.name = "Loaded";
  d.position = common::WorldPosition{0xA9B40019, {84.0F, 7.0F, 0.0F}, common::Quaternion::identity()};
  for (std::uint32_t attribute = 1; attribute <= 6; ++attribute) {
    d.attributes.insert_or_assign(attribute, protocol::PlayerDescriptionAttribute{10, 90, 0, std::nullopt});
  }
  d.skills.insert_or_assign(kMeleeDefense, protocol::SkillData{10, 2, 4, 0});
  protocol::GameEventMessage description;
  description.header.recipient = d.guid;
  description.event = protocol::game_events::PlayerDescription{d};
  world::events::WorldEvents events;
  world::handlers::handle_message(world, msg::GameEvent{description}, events);

  const auto* skill = world.player().skills.get(common::SkillType{kMeleeDefense});
  Check::that(skill != nullptr, "the description's skill is stored");
  Check::equal(skill->trained_cost, entry->trained_cost, "trained cost from the loaded skill table");
  Check::equal(skill->specialized_cost, entry->specialized_cost, "specialised cost from the loaded skill table");
  Check::that(skill->next_level_xp == std::optional<std::uint32_t>(t.xp.trained_skill_xp_list[11]),
              "next rank's experience from the loaded experience table");
  // (10 + 4) + round((100 + 100) / 3) = 81 from the attributes of the description.
  Check::equal(skill->base, 81U, "Melee Defense from ranks, start and attributes");
  Check::equal(world.player_name(), std::string("Loaded"), "the player object carries the description's name");

  events.clear();
  msg::PrivateUpdateSkill raise;
  raise.skill = kMeleeDefense;
  raise.data = protocol::SkillData{20, 2, 4, 500};
  world::handlers::handle_message(world, raise, events);
  Check::equal(events.size(), std::size_t{2}, "a skill update reports the skill and the derived statistics");
  const auto* updated = std::get_if<world::events::SkillUpdated>(&events[0]);
  Check::that(updated != nullptr && updated->record->next_level_xp ==
                                        std::optional<std::uint32_t>(t.xp.trained_skill_xp_list[21]),
              "the updated skill's next rank comes from the loaded table");
  const auto* derived = std::get_if<world::events::DerivedStatsUpdated>(&events[1]);
  Check::that(derived != nullptr && derived->stats->skills.size() == 1 &&
                  derived->stats->skills[0].trained_cost == entry->trained_cost && derived->stats->skills[0].base == 91,
              "the derived statistics carry the loaded costs and the new value");

  // A spell the loaded table knows is named in the event that teaches it.
  events.clear();
  protocol::GameEventMessage learn;
  learn.header.recipient = d.guid;
  learn.event = protocol::game_events::MagicAddSpell{3};
  world::handlers::handle_message(world, msg::GameEvent{learn}, events);
  const auto* learned = events.empty() ? nullptr : std::get_if<world::events::SpellLearned>(&events[0]);
  Check::that(learned != nullptr && learned->spell_name && *learned->spell_name == t.spells.spells.find(3)->second.name,
              "the spell is named from the loaded spell table");
}

void register_bootstrap_scenarios(std::vector<Scenario>& out) {
  out.push_back({"bootstrap/archive_from_legacy_file_loads_the_tables_written",
                 archive_from_legacy_file_loads_the_tables_written});
  out.push_back({"bootstrap/legacy_file_loads_with_empty_motion_kinematics", legacy_file_loads_with_empty_motion_kinematics});
  out.push_back({"bootstrap/missing_records_name_the_record_and_its_id", missing_records_name_the_record_and_its_id});
  out.push_back({"bootstrap/damaged_record_carries_the_read_error", damaged_record_carries_the_read_error});
  out.push_back({"bootstrap/no_data_file_falls_back_to_synthetic", no_data_file_falls_back_to_synthetic});
  out.push_back({"bootstrap/world_from_converted_archive_uses_the_loaded_tables",
                 world_from_converted_archive_uses_the_loaded_tables});
}

}  // namespace sorrelwick::scenarios
