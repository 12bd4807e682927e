// SPDX-License-Identifier: MIT
// The host's front door: `World` routes, steps and sweeps like the engine underneath, reports what
// routing did with each message, keeps the clock the host sets, and gives the same results for
// the same input however fast it runs.

#include "sorrelwick/sorrelwick.hpp"

#include <algorithm>
#include <chrono>
#include <limits>
#include <random>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "sorrelwick/dat/dat_database.hpp"
#include "sorrelwick/dat/legacy_import.hpp"
#include "sorrelwick/fixtures/event_checks.hpp"
#include "sorrelwick/fixtures/files.hpp"
#include "sorrelwick/fixtures/sample_data.hpp"
#include "sorrelwick/fixtures/temp_dir.hpp"
#include "sorrelwick/world/state/world_state.hpp"

namespace sorrelwick {
namespace {

namespace gm = protocol::game_messages;
namespace ev = world::events;
using common::Guid;
using common::WorldPosition;

constexpr Guid kPlayer{0x50000001};
constexpr std::uint32_t kCell = 0xA9B40019;

WorldPosition at(float x, float y, std::uint32_t cell = kCell) {
  return {cell, {x, y, 94.0F}, common::Quaternion::identity()};
}

gm::ObjectCreate creature(Guid guid, WorldPosition where) {
  auto d = protocol::ObjectDescriptionData::with_guid(guid);
  d.item_type = 0x10;
  d.public_description.name = "Rat";
  d.position = where;
  return gm::ObjectCreate{d};
}

using fixtures::kinds;

TEST(World, ClockSources) {
  World world = World::synthetic();
  EXPECT_EQ(world.clock_source(), ClockSource::Wall);
  EXPECT_GT(world.now(), 1.0e9);  // seconds since 1970

  world.set_clock(125.25);
  EXPECT_EQ(world.clock_source(), ClockSource::HostSet);
  EXPECT_EQ(world.now(), 125.25);
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(world.now(), 125.25) << "a host-set clock never moves on its own";
  world.advance_clock(0.75);
  EXPECT_EQ(world.now(), 126.0);

  world.anchor_clock(50.0);
  EXPECT_EQ(world.clock_source(), ClockSource::Anchored);
  EXPECT_GE(world.now(), 50.0);
  EXPECT_LT(world.now(), 60.0);
  world.advance_clock(1.0);  // from the anchored reading, and the host owns the clock from then on
  EXPECT_EQ(world.clock_source(), ClockSource::HostSet);
  EXPECT_GE(world.now(), 51.0);

  // A clock that is not a number would never reach a deadline: refused, the clock unchanged.
  const double before = world.now();
  EXPECT_FALSE(world.set_clock(std::numeric_limits<double>::quiet_NaN()));
  EXPECT_FALSE(world.advance_clock(std::numeric_limits<double>::infinity()));
  EXPECT_FALSE(world.anchor_clock(-std::numeric_limits<double>::infinity()));
  EXPECT_EQ(world.now(), before);

  world.use_wall_clock();
  EXPECT_EQ(world.clock_source(), ClockSource::Wall);
  EXPECT_GT(world.now(), 1.0e9);
}

TEST(World, OutcomeOfEachMessage) {
  World world = World::synthetic();
  world.set_clock(100.0);
  world.seed_player(kPlayer, "Ann", at(80, 80));
  ev::WorldEvents events;

  EXPECT_EQ(world.handle(creature(Guid{0x80000001}, at(70, 70)), events), MessageOutcome::Applied);
  EXPECT_EQ(kinds(events), std::vector<std::string_view>{"EntitySpawned"});

  gm::UpdatePosition unknown;
  unknown.guid = Guid{0x80000099};
  unknown.position = at(1, 1);
  EXPECT_EQ(world.handle(unknown, events), MessageOutcome::Ignored);

  gm::UpdatePosition mine;
  mine.guid = kPlayer;
  mine.position = at(81, 80);
  mine.teleport_sequence = 5;
  EXPECT_EQ(world.handle(mine, events), MessageOutcome::Applied);
  const auto before = events.size();
  mine.teleport_sequence = 4;  // an older teleport: stale
  EXPECT_EQ(world.handle(mine, events), MessageOutcome::Dropped);
  EXPECT_EQ(events.size(), before) << "a dropped message adds nothing";
  EXPECT_EQ(to_string(MessageOutcome::Dropped), "Dropped");
}

// Many objects deleted at once are swept by one tick in ascending guid order, whatever order
// they arrived in and however the store hashes them.
TEST(World, OneTickSweepsInAscendingGuidOrder) {
  std::vector<Guid> guids;
  for (std::uint32_t i = 0; i < 64; ++i) guids.push_back(Guid{0x80001000U + i * 7919U});
  std::mt19937 shuffle(12345);
  std::shuffle(guids.begin(), guids.end(), shuffle);

  World world = World::synthetic();
  world.set_clock(100.0);
  world.seed_player(kPlayer, "Ann", at(80, 80));
  ev::WorldEvents events;
  for (std::size_t i = 0; i < guids.size(); ++i) {
    world.handle(creature(guids[i], at(10.0F + static_cast<float>(i), 20)), events);
  }
  std::shuffle(guids.begin(), guids.end(), shuffle);
  for (const Guid g : guids) world.handle(gm::ObjectDelete{g}, events);
  events.clear();
  world.tick(events);

  std::sort(guids.begin(), guids.end());
  ASSERT_EQ(events.size(), 2 * guids.size());
  for (std::size_t i = 0; i < guids.size(); ++i) {
    const auto* removed = std::get_if<ev::RuntimeBodyRemoved>(&events[2 * i]);
    const auto* despawned = std::get_if<ev::EntityDespawned>(&events[2 * i + 1]);
    ASSERT_TRUE(removed && despawned) << i;
    EXPECT_EQ(removed->body_id, world::spatial::SpatialBodyId::entity(guids[i]));
    EXPECT_EQ(despawned->guid, guids[i]);
  }
  EXPECT_EQ(world.entity_guids(), std::vector<Guid>{kPlayer});
}

// The same session fed to two worlds, one of them slowly, gives the same events and worlds that
// compare equal, object by object and body by body.
TEST(World, SameInputSameWorldHoweverFastItRuns) {
  const auto run = [](std::chrono::milliseconds pause) {
    World world = World::synthetic();
    ev::WorldEvents events;
    world.set_clock(100.0);
    world.seed_player(kPlayer, "Ann", at(80, 80));
    const Guid near{0x80000002};
    const Guid far{0x80000003};
    world.handle(creature(near, at(70, 70)), events);
    world.handle(creature(far, at(10, 10, 0x20200019)), events);
    gm::UpdatePosition walk;
    walk.guid = near;
    walk.position = at(70, 71);
    walk.velocity = {0.0F, 2.0F, 0.0F};
    walk.flags = gm::kPositionFlagGrounded;
    walk.position_sequence = 1;
    world.handle(walk, events);
    for (int i = 0; i < 5; ++i) {
      std::this_thread::sleep_for(pause);
      world.step(0.05, events);
    }
    world.set_clock(100.25);
    world.tick(events);  // starts the far object's clock at 100.25
    world.set_clock(125.2);
    std::this_thread::sleep_for(pause);
    world.tick(events);  // 24.95 s later: kept
    world.set_clock(125.25);
    world.tick(events);  // exactly 25 s later: swept
    return std::pair{std::move(world), std::move(events)};
  };
  auto [fast, fast_events] = run(std::chrono::milliseconds(0));
  auto [slow, slow_events] = run(std::chrono::milliseconds(20));

  EXPECT_EQ(fast_events, slow_events);
  EXPECT_EQ(kinds(fast_events).back(), "EntityDespawned");
  EXPECT_EQ(fast.entity_guids(), slow.entity_guids());
  for (const Guid g : fast.entity_guids()) EXPECT_EQ(*fast.entity(g), *slow.entity(g));
  const auto bodies = fast.state().scene().runtime_body_views();
  ASSERT_EQ(bodies.size(), slow.state().scene().runtime_body_views().size());
  for (const auto& view : bodies) {
    const auto* a = fast.state().scene().body(view.body_id);
    const auto* b = slow.state().scene().body(view.body_id);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(*a, *b);
    // Under the host-set clock even the stamped instants agree.
    EXPECT_EQ(a->sampling.last_authoritative_update, b->sampling.last_authoritative_update);
  }
}

TEST(World, NearbyMeasuresAcrossLandblocksNearestFirst) {
  World world = World::synthetic();
  world.set_clock(10.0);
  ev::WorldEvents events;
  // The player near the east edge of its landblock; a rat just across it in the next landblock
  // east (x index + 1), another 30 m west, one far away, an item, a deleted rat and one that is
  // not in the world.
  constexpr std::uint32_t kEast = kCell + 0x01000000;
  world.seed_player(kPlayer, "Ann", at(190.0F, 80.0F));
  world.handle(creature(Guid{0x80000001}, at(2.0F, 80.0F, kEast)), events);
  world.handle(creature(Guid{0x80000002}, at(160.0F, 80.0F)), events);
  world.handle(creature(Guid{0x80000003}, at(10.0F, 80.0F)), events);
  auto gem = protocol::ObjectDescriptionData::with_guid(Guid{0x80000004});
  gem.item_type = 0x800;
  gem.position = at(191.0F, 80.0F);
  world.handle(gm::ObjectCreate{gem}, events);
  world.handle(creature(Guid{0x80000005}, at(189.0F, 80.0F)), events);
  world.handle(gm::ObjectDelete{Guid{0x80000005}}, events);
  world.handle(creature(Guid{0x80000006}, WorldPosition{}), events);

  using Near = world::context::NearbyObject;
  EXPECT_EQ(world.nearby(50.0F), (std::vector<Near>{{Guid{0x80000004}, 1.0F}, {Guid{0x80000001}, 4.0F},
                                                    {Guid{0x80000002}, 30.0F}}));
  EXPECT_EQ(world.nearby(50.0F, 0x10), (std::vector<Near>{{Guid{0x80000001}, 4.0F}, {Guid{0x80000002}, 30.0F}}));
  EXPECT_EQ(world.nearby(Guid{0x80000001}, 5.0F), (std::vector<Near>{{Guid{0x80000004}, 3.0F}, {kPlayer, 4.0F}}));
  EXPECT_TRUE(world.nearby(Guid{0x80000005}, 50.0F).empty()) << "a deleted object is the centre of nothing";
  EXPECT_EQ(world.distance(kPlayer, Guid{0x80000003}), 180.0F);
  EXPECT_EQ(world.distance(kPlayer, Guid{0x80000005}), std::nullopt);
  EXPECT_EQ(world.distance(kPlayer, Guid{0x8000FFFF}), std::nullopt);
  EXPECT_TRUE(World::synthetic().nearby(100.0F).empty()) << "no player, no centre";
}

TEST(World, OpensEitherKindOfDataFile) {
  fixtures::TempDir dir{"sorrelwick-world-open"};
  const auto files = fixtures::write_sample_data(dir.path());

  for (const auto& path : {files.legacy, files.archive}) {
    auto world = World::open(path.string());
    ASSERT_TRUE(world) << world.error().to_string();
    EXPECT_FALSE(world->state().spell_catalog()->spells.empty()) << path;
  }
  const auto missing = World::open(dir.file("nothing.dat").string());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind(), world::bootstrap::BootstrapLoadError::Kind::OpenFailed);
}

// The error names the file and what is wrong with it; `library_text` keeps the loader's own words.
TEST(World, OpenErrorsNameTheFile) {
  fixtures::TempDir dir{"sorrelwick-world-open-errors"};
  const auto json = dir.file("human.json");
  fixtures::write_file(json, std::string(400, ' ') + "{}");
  // An archive with the tables but without the motion kinematics asset.
  const auto files = fixtures::write_sample_data(dir.path());
  const auto db = dat::DatDatabase::new_(files.legacy);
  ASSERT_TRUE(db);
  const auto no_kinematics = dir.file("tables.swa");
  ASSERT_TRUE(dat::build_archive_from_legacy(*db, no_kinematics, {}));

  const struct {
    std::filesystem::path path;
    std::string text;
    std::string library_text;
  } cases[] = {
      {json, json.string() + ": not a legacy data file or an asset archive (IO error: failed to fill whole buffer)",
       "cannot open data file " + json.string() + ": IO error: failed to fill whole buffer"},
      {no_kinematics, no_kinematics.string() + ": missing record MotionKinematics 0x4D4F544B in sorrelwick/core",
       "missing record MotionKinematics 0x4D4F544B in sorrelwick/core"},
      {dir.file("nothing.dat"),
       "Failed to open file at " + dir.file("nothing.dat").string() + ": No such file or directory (os error 2)",
       "cannot open data file " + dir.file("nothing.dat").string() + ": Failed to open file at " +
           dir.file("nothing.dat").string() + ": No such file or directory (os error 2)"},
  };
  for (const auto& c : cases) {
    const auto world = World::open(c.path.string());
    ASSERT_FALSE(world) << c.path;
    EXPECT_EQ(world.error().to_string(), c.text);
    EXPECT_EQ(world.error().library_text(), c.library_text);
  }
}

}  // namespace
}  // namespace sorrelwick
