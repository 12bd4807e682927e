// SPDX-License-Identifier: MIT
// Snapshots at the engine level: state that no recorded session reaches (books, appraisals, a
// vendor, local bodies, geometry, a movement override, the anchored clock) comes back equal;
// damaged, cut, newer and foreign snapshots are refused with their one-line texts, whatever
// bytes are handed in; files are written whole or not at all.

#include "sorrelwick/world/snapshot.hpp"

#include <cstdint>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <fstream>
#include <vector>

#include <gtest/gtest.h>

#include "sorrelwick/fixtures/sample_data.hpp"
#include "sorrelwick/fixtures/temp_dir.hpp"
#include "sorrelwick/sorrelwick.hpp"
#include "sorrelwick/world/bootstrap/load_bootstrap.hpp"
#include "sorrelwick/world/state/world_state.hpp"
#include "snapshot/payload.hpp"

namespace sorrelwick::world::snapshot {
namespace {

using common::Guid;
using common::WorldPosition;
using state::WorldState;
using Kind = SnapshotError::Kind;

// full_world and small_snapshot build worlds that the tests push through save and restore. Results
// are mostly compared by saving again, so one byte comparison covers a whole world, and the field
// checks beside it tell which part differs. small_snapshot is saved with kMark, so a comparison
// with its bytes has to save with kMark too. The refusal tests shorten or alter those bytes and
// check the error's kind and its text. The file tests work in temporary directories, and the last
// test calls the payload codec directly, below the header.
constexpr Guid kPlayer{0x50000001};
constexpr Guid kBook{0x80000B01};
constexpr Guid kSword{0x80000B02};

// Cell and height are fixed, so positions made here differ in x and y alone.
WorldPosition at(float x, float y) { return {0xA9B40019, {x, y, 94.0F}, common::Quaternion::identity()}; }

// A world holding something of every kind a snapshot carries, built through the engine level.
WorldState full_world() {
  WorldState w = WorldState::synthetic();
  w.set_host_clock_secs(250.5);
  // Handing back the current anchor leaves it as it is and changes just the base to 12.0, which
  // the round trip reads through time_base_secs.
  w.set_time_anchor(12.0, w.time_anchor());
  w.seed_local_player_entity(kPlayer, "Ann", at(80, 80));

  entity::Entity book = entity::Entity::new_(kBook, "Diary", at(81, 80));
  book.properties.ints().insert_or_assign(common::PropertyInt::Value, -7);
  // 2^40 does not fit in 32 bits: narrowed on the way, the value would come back as 0.
  book.properties.int64s().insert_or_assign(static_cast<common::PropertyInt64>(1), std::int64_t{1} << 40);
  book.properties.floats().insert_or_assign(static_cast<common::PropertyFloat>(5), -0.0);
  book.properties.strings().insert_or_assign(common::PropertyString::Name, std::string());  // kept as stored
  // The key is above 65535, so a codec that stored keys in 16 bits would bring it back as 70000 -
  // 65536 = 4464.
  book.properties.data_ids().insert_or_assign(static_cast<common::PropertyDataId>(70000), 0x02000714U);
  book.properties.instance_ids().insert_or_assign(common::PropertyInstanceId::Container, kPlayer);
  book.set_velocity({1.0F, -2.0F, 0.5F});
  book.set_health_fraction(0.25F);
  book.set_header_c(7U);
  book.set_header_flag(false);
  book::BookData pages;
  pages.pages = {book::BookPage{.first_text = "Dear", .second_text = "", .page_text = "Today...", .page_index = 0,
                                .value_a = 1, .value_b = 2, .flag_a = true, .flag_b = false}};
  pages.inscription = "for A.";
  pages.value_c = 9U;
  pages.flag = false;
  book.book.emplace(std::move(pages));
  // The ids are out of numeric order, so a codec that sorted them would not bring back the same
  // list.
  book.appraisal.mut().spell_ids = {3, 1, 2};
  book.appraisal.mut().float_profile = std::array<float, 8>{1, 2, 3, 4, 5, 6, 7, 8};
  book.appraisal.mut().weapon_profile = protocol::WeaponProfile{.damage_type = 4, .variance = 0.5};
  entity::EntityMotionSnapshot motion;
  motion.current_style = protocol::MotionStance::NonCombat;
  motion.forward_speed = entity::OrderedMotionSpeed::from_f32(3.5F);
  motion.directive = entity::EntityMotionDirective{
      entity::EntityMotionDirective::TurnToObject{kPlayer, std::nullopt, entity::OrderedMotionSpeed::from_f32(1.0F)}};
  book.motion_snapshot.emplace(motion);
  w.add_entity(std::move(book));
  // A default position places the sword nowhere, so the world holds an object outside the scene
  // next to the placed player and book.
  entity::Entity sword = entity::Entity::new_(kSword, "Sword", WorldPosition{});
  sword.set_velocity({2.0F, 0.0F, 0.0F});  // it moved, and stopped turning the other way:
  sword.set_velocity({});
  sword.set_omega({-0.0F, 0.0F, 0.0F});  // a signed zero is a value like any other
  w.add_entity(std::move(sword));

  // The callback writes the parts directly, and links and bodies derived from them are rebuilt
  // when it returns. The calls between these blocks therefore meet a world that is in step again.
  w.edit_unchecked([&](auto& parts) {
    parts.player.spell_bars[2] = {5, 6};
    // Only bit 31 is set, which lies outside the range of a signed 32-bit integer.
    parts.player.spellbook.insert_or_assign(42U, 0x80000000U);
  });
  w.add_to_player_inventory(kBook);
  w.edit_unchecked([&](auto& parts) {
    parts.player.equipped.emplace(kSword, 0x100000);
    parts.player.positions.insert_or_assign(14U, at(1, 2));
    // The bytes include a leading 0, which would end a C string at once, and 255, which a signed
    // byte would turn into -1. The length has to be stored for all three to return.
    parts.player.opaque_bytes = {0, 255, 7};
    parts.player.current_stance = protocol::MotionStance::HandCombat;
    parts.player.grounded = true;
  });
  protocol::Enchantment boost;
  boost.spell_id = 3;
  boost.layer = 1;
  boost.stat_mod_value = 1.5F;
  boost.set_id = 4U;
  w.edit_unchecked([&](auto& parts) {
    parts.player.enchantments.push_back(boost);
    parts.player.set_character_option(common::CharacterOption::ShowYourHelmOrHeadGear);
  });

  w.edit_unchecked([&](auto& parts) {
    // The deadline is 25 seconds past the host clock of 250.5, so it is still pending when the
    // world is saved.
    parts.entity_lifecycle.get_or_default_for_update(kSword).prune_deadline = 275.5;
    parts.entity_lifecycle.get_or_default_for_update(kBook).trade_preview = true;
  });
  w.open_container(kPlayer);
  w.edit_unchecked([&](auto& parts) {
    // One side has an item, an owner and its accepted mark while the other is left at its
    // defaults, so a filled and an empty side are both encoded.
    parts.trade = state::TradeState{.self_side = {.items = {kBook}, .guid = kPlayer, .accepted = true},
                                    .partner_side = {},
                                    .partner_guid = Guid{0x50000002},
                                    .initiator_guid = kPlayer};
    parts.fellowship = state::FellowshipState{.name = "Fellows",
                                              .members = {{.name = "Ann", .guid = kPlayer, .values = {1, 2}, .flag = true}},
                                              .departed_members = {{1, 2}},
                                              .lock_entries = {{.name = "lock", .values = {9}}},
                                              .leader_guid = kPlayer};
  });
  vendor::CoreVendorItem item;
  item.guid = Guid{0x80000E01};
  item.second_value = 3;
  item.supply = 12;
  item.properties.ints().insert_or_assign(common::PropertyInt::Value, 100);
  item.appraisal.pair_0400 = protocol::IdentifyPair{1, 2};
  w.edit_unchecked([&](auto& parts) {
    parts.vendor = vendor::VendorState{.text = "Wares", .items = {item}, .terms = {1, 2, 3, 4, 5, 6}};
  });
  // The table id and the run velocity are overwritten below before the override is handed over;
  // the walking and turning entries keep their empty initial values.
  motion::SelfMovementCapabilities moves{
      .kinematics = {.source = motion::PlayerMotionTableSource::setup_model_default(0x02000001, 0x09000001),
                     .motion_table_id = 0,
                     .stance = 0,
                     .base_walk_forward_velocity = {},
                     .base_run_forward_velocity = {},
                     .base_turn_left_omega = {},
                     .base_turn_right_omega = {}},
      .run_rate_scalar = 2.5F};
  moves.kinematics.motion_table_id = 0x09000001;
  moves.kinematics.base_run_forward_velocity = {0, 4, 0};
  w.set_self_movement_override(moves);

  // This uses up a local body number. The snapshot must carry how far the numbering has got, or a
  // restored world would number its next body differently; the round-trip test registers one more
  // body in both worlds to find out.
  w.register_ephemeral_body(at(5, 5), w.body_clock_now());
  w.edit_unchecked([&](auto& parts) {
    parts.scene.insert_static_aabb(0xA9B40000, {.aabb = {{0, 0, 0}, {1, 1, 1}}, .tag = 3});
    parts.scene.insert_building_aabb(0xA9B40100, {.aabb = {{2, 2, 2}, {3, 3, 3}}, .landblock_id = 0xA9B40000, .source_id = 5});
    parts.scene.insert_building_triangle(0xA9B40000, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    parts.scene.insert_cell_triangle(0xA9B40100, {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}});
    // The higher cell goes in before the lower one, so insertion order and numeric order differ
    // here.
    parts.scene.insert_cell_aabb(0xA9B40101, {{0, 0, 0}, {5, 5, 5}});
    parts.scene.insert_cell_aabb(0xA9B40100, {{0, 0, 0}, {4, 4, 4}});
    // Each portal is one-way, so the pair needs two inserts to link both cells, and each cell then
    // has exactly one.
    parts.scene.insert_cell_portal(0xA9B40100, 0xA9B40101);
    parts.scene.insert_cell_portal(0xA9B40101, 0xA9B40100);
  });
  return w;
}

TEST(Snapshot, EveryKindOfStateComesBackEqual) {
  const WorldState w = full_world();
  const auto bytes = save(w);
  auto r = restore(bytes);
  ASSERT_TRUE(r) << r.error().to_string();

  // Equal bytes need both a faithful restore and a save whose output does not depend on how the
  // world was built up. The checks after this one narrow a difference down to a part.
  EXPECT_EQ(save(*r), bytes);
  // A missing book has to end the test here, because the next line dereferences the pointer.
  ASSERT_NE(r->entities().get(kBook), nullptr);
  EXPECT_EQ(*r->entities().get(kBook), *w.entities().get(kBook));
  EXPECT_EQ(*r->entities().get(kSword), *w.entities().get(kSword));
  // Comparing with == cannot tell -0.0 from 0.0, and two saves that both dropped the sign would
  // still agree byte for byte, so the sign bit is asked for directly. The first check shows that
  // the built world kept the sign; without it the second would prove nothing about the round trip.
  ASSERT_TRUE(std::signbit(w.entities().get(kSword)->omega().x));
  EXPECT_TRUE(std::signbit(r->entities().get(kSword)->omega().x));
  EXPECT_EQ(r->scene().runtime_body_views(), w.scene().runtime_body_views());
  EXPECT_EQ(r->trade(), w.trade());
  EXPECT_EQ(r->fellowship(), w.fellowship());
  EXPECT_EQ(r->vendor(), w.vendor());
  EXPECT_EQ(r->self_movement_override(), w.self_movement_override());
  EXPECT_EQ(r->entity_lifecycle_state(kSword), w.entity_lifecycle_state(kSword));
  EXPECT_EQ(r->player().enchantments, w.player().enchantments);
  EXPECT_EQ(r->player().character_options2, w.player().character_options2);
  EXPECT_EQ(r->host_clock_secs(), w.host_clock_secs());
  EXPECT_EQ(r->time_base_secs(), w.time_base_secs());
  EXPECT_EQ(r->scene().cell_portals(0xA9B40101).size(), 1U);
  EXPECT_EQ(r->scene().current_cell(at(1, 1)), w.scene().current_cell(at(1, 1)));

  // What happens next is the same too: the next local body's number, and what a removal detaches.
  WorldState original = full_world();
  // w is const, so a second full_world serves as the side that was never saved. From here on both
  // worlds must get the same calls with the same arguments, or the last comparison would fail for
  // reasons unrelated to restore.
  EXPECT_EQ(r->register_ephemeral_body(at(6, 6), r->body_clock_now()),
            original.register_ephemeral_body(at(6, 6), original.body_clock_now()));
  // The book names the player as its Container, so the removal has a link to detach in both
  // worlds.
  r->remove_entity(kPlayer);
  original.remove_entity(kPlayer);
  EXPECT_EQ(r->tick(), original.tick());
  EXPECT_EQ(save(*r), save(original));
}

TEST(Snapshot, AnAnchoredClockRunsOnFromItsValueAtTheSave) {
  WorldState w = WorldState::synthetic();
  // No host clock is set here, so world time is the base plus the time since the anchor: 1000 + 30
  // = 1030 at the save.
  w.set_time_anchor(1000.0, spatial::monotonic_now() - std::chrono::seconds(30));
  const auto bytes = save(w);
  const auto info = read_info(bytes);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->clock, SnapshotClock::Anchored);
  ASSERT_TRUE(info->clock_value);
  // Real time goes on between setting the anchor and saving, which puts the value slightly above
  // 1030; the tolerance of one second absorbs that.
  EXPECT_NEAR(*info->clock_value, 1030.0, 1.0);

  auto r = restore(bytes);
  ASSERT_TRUE(r);
  ASSERT_TRUE(r->time_anchor().has_value());
  // The clock must return as the kind it was saved as, with an anchor and no host-set value.
  EXPECT_FALSE(r->host_clock_secs().has_value());
  EXPECT_NEAR(r->world_now_secs(), 1030.0, 1.0);
}

// The mark is an argument of save and not part of the world. The flipped-bit test has to pass this
// same value again to reproduce the bytes of small_snapshot.
const SaveOptions kMark{.session = SessionMark{3, common::digest_of(std::vector<std::uint8_t>{1, 2, 3})}};

// The cut test restores once for each length and the flip test twice for each byte, so their cost
// grows with the size of this world, and a single player keeps it low. The host-set clock puts a
// fixed 5.0 in the header, where an anchored one would store a value that grows with real time.
std::vector<std::uint8_t> small_snapshot() {
  WorldState w = WorldState::synthetic();
  w.set_host_clock_secs(5.0);
  w.seed_local_player_entity(kPlayer, "Ann", at(80, 80));
  return save(w, kMark);
}

TEST(Snapshot, HeaderSaysWhatTheSnapshotHolds) {
  const auto bytes = small_snapshot();
  const auto info = read_info(bytes);
  ASSERT_TRUE(info) << info.error().to_string();
  EXPECT_EQ(info->version, kFormatVersion);
  EXPECT_TRUE(info->tables.synthetic);
  EXPECT_EQ(info->clock, SnapshotClock::HostSet);
  EXPECT_EQ(info->clock_value, 5.0);
  ASSERT_TRUE(info->session);
  EXPECT_EQ(info->session->line, 3U);
  // The seeded player is the one entity, and since it stands in a cell it also accounts for the
  // one body.
  EXPECT_EQ(info->entities, 1U);
  EXPECT_EQ(info->bodies, 1U);
  EXPECT_EQ(info->total_bytes, bytes.size());
  // stored_bytes leaves out 104 bytes of the total. A cut to 50 bytes is measured against the same
  // 104 in the next test.
  EXPECT_EQ(info->stored_bytes + 104, bytes.size());
}

TEST(Snapshot, EveryCutIsRefused) {
  const auto bytes = small_snapshot();
  // The loop stops one short of the full size, because the uncut snapshot must restore.
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    SCOPED_TRACE(n);
    const auto r = restore(std::span(bytes).first(n));
    ASSERT_FALSE(r);
    // With no bytes there is no magic to recognise, so the input is not a snapshot. From one byte
    // on the prefix agrees with the magic, and the input counts as cut short.
    const Kind want = n == 0 ? Kind::NotASnapshot : Kind::Truncated;
    EXPECT_EQ(r.error().kind(), want) << r.error().to_string();
  }
  // With 50 bytes the full length cannot be read yet, so the text counts against the 104 needed
  // first. With 110 bytes it is known, and the next text names the whole size.
  EXPECT_EQ(restore(std::span(bytes).first(50)).error().to_string(), "truncated snapshot: 50 of 104 bytes");
  EXPECT_EQ(restore(std::span(bytes).first(110)).error().to_string(),
            fmt::format("truncated snapshot: 110 of {} bytes", bytes.size()));
}

TEST(Snapshot, EveryFlippedBitIsRefusedOrHarmless) {
  const auto bytes = small_snapshot();
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // The lowest and the highest bit of each byte are tried, one at a time.
    for (const std::uint8_t bit : {std::uint8_t{0x01}, std::uint8_t{0x80}}) {
      // A fresh copy for each flip keeps the damage to a single bit.
      auto damaged = bytes;
      damaged[i] ^= bit;
      // A bit the decoder never reads leaves the same payload: then the world must be the same.
      const auto r = restore(damaged);
      if (r) {
        EXPECT_EQ(save(*r, kMark), bytes) << "byte " << i << " bit " << int(bit) << " changed the world unnoticed";
      }
    }
  }
}

TEST(Snapshot, RefusalTexts) {
  const auto bytes = small_snapshot();
  struct Case {
    const char* name;
    std::function<void(std::vector<std::uint8_t>&)> damage;
    Kind kind;
    std::string text;
  };
  // The offsets fit the layout of small_snapshot: byte 0 is in the magic, byte 4 in the version,
  // byte 64 in the rest of the header, byte 110 in the compressed frame, and the last byte in the
  // payload's checksum. The version case changes nothing else in the header and still expects
  // NewerVersion, so a newer version must not be reported as a failed header check.
  const std::vector<Case> cases = {
      {"another file", [](auto& b) { b[0] = '{'; }, Kind::NotASnapshot,
       "not a snapshot (it does not start with the snapshot magic)"},
      {"a newer version", [](auto& b) { b[4] = 2; }, Kind::NewerVersion,
       "snapshot format version 2 is newer than this build reads (up to version 1)"},
      {"a changed header", [](auto& b) { b[64] ^= 1; }, Kind::Damaged,
       "damaged snapshot: the header's check does not match"},
      {"a changed checksum", [](auto& b) { b.back() ^= 0x10; }, Kind::Damaged,
       "damaged snapshot: the payload's checksum does not match"},
      {"a changed frame", [](auto& b) { b[110] ^= 0xFF; }, Kind::Damaged,
       "damaged snapshot: the payload is not a valid Zstandard frame of its size"},
      {"bytes after it", [](auto& b) { b.push_back(0); }, Kind::Damaged, "damaged snapshot: 1 bytes after the payload"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto damaged = bytes;
    c.damage(damaged);
    const auto r = restore(damaged);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), c.kind);
    EXPECT_EQ(r.error().to_string(), c.text);
  }
}

TEST(Snapshot, TablesMustBeTheOnesItWasTakenOver) {
  fixtures::TempDir dir{"sorrelwick-snapshot-tables"};
  const auto files = fixtures::write_sample_data(dir.path());
  auto loaded = bootstrap::load_bootstrap_file(files.archive);
  ASSERT_TRUE(loaded) << loaded.error().to_string();
  const auto tables = std::make_shared<const bootstrap::WorldBootstrap>(loaded->bootstrap);
  const WorldState over_tables = WorldState::new_(tables);
  const TablesIdentity id = tables_identity(over_tables);
  EXPECT_FALSE(id.synthetic);

  const auto bytes = save(over_tables);
  EXPECT_TRUE(restore(bytes, tables));
  // Without tables the snapshot is restored over synthetic ones, which is why the text ends with
  // what the world has.
  const auto synthetic = restore(bytes);
  ASSERT_FALSE(synthetic);
  EXPECT_EQ(synthetic.error().kind(), Kind::OtherTables);
  EXPECT_EQ(synthetic.error().to_string(),
            "snapshot taken over other tables: it needs " + id.to_string() + ", the world has synthetic");
  // The legacy file holds the same three tables but no motion kinematics asset: the same identity,
  // since both give empty kinematics.
  auto legacy = bootstrap::load_bootstrap_file(files.legacy);
  ASSERT_TRUE(legacy);
  EXPECT_EQ(tables_identity(WorldState::new_(std::make_shared<const bootstrap::WorldBootstrap>(legacy->bootstrap))), id);
  // The refusal works the other way round too: a snapshot taken over synthetic tables does not
  // restore over loaded ones.
  EXPECT_FALSE(restore(small_snapshot(), tables));
}

TEST(Snapshot, FilesAreWrittenWholeAndErrorsNameThem) {
  fixtures::TempDir dir{"sorrelwick-snapshot-files"};
  const WorldState w = full_world();
  const auto path = dir.file("world.snap");
  ASSERT_TRUE(save_file(w, path));
  auto r = restore_file(path);
  ASSERT_TRUE(r) << r.error().to_string();
  EXPECT_EQ(save(*r), save(w));

  const auto missing = restore_file(dir.file("none.snap"));
  ASSERT_FALSE(missing);
  // The wording for error 2 comes from the operating system, so this expectation holds where
  // ENOENT is phrased this way.
  EXPECT_EQ(missing.error().to_string(), dir.file("none.snap").string() + ": cannot open: No such file or directory (os error 2)");

  // A snapshot cannot replace a directory; what was there stays.
  std::filesystem::create_directory(dir.file("d"));
  const auto failed = save_file(w, dir.file("d"));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind(), Kind::Io);
  EXPECT_EQ(failed.error().to_string(),
            "cannot write " + dir.file("d").string() + ": it is not a regular file, and is left as it is");
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("d")));

  // A cut file names itself.
  {
    // The enclosing block ends the stream's life, which flushes and closes the file before
    // restore_file opens it. 200 bytes reach past the first 104, so the total in the message is
    // already known.
    const auto bytes = save(w);
    std::ofstream out(dir.file("cut.snap"), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), 200);
  }
  const auto cut = restore_file(dir.file("cut.snap"));
  ASSERT_FALSE(cut);
  EXPECT_EQ(cut.error().file(), dir.file("cut.snap").string());
  EXPECT_TRUE(cut.error().to_string().starts_with(dir.file("cut.snap").string() + ": truncated snapshot: 200 of "));
}

TEST(Snapshot, WorldSavesAndRestores) {
  World w = World::synthetic();
  // A host-set clock does not move between the two saves, which the byte comparison at the end
  // relies on.
  w.set_clock(10.0);
  w.seed_player(kPlayer, "Ann", at(80, 80));
  const auto bytes = w.save();
  auto r = World::restore(bytes);
  ASSERT_TRUE(r) << r.error().to_string();
  EXPECT_EQ(r->player_name(), "Ann");
  EXPECT_EQ(r->now(), 10.0);
  EXPECT_EQ(r->clock_source(), ClockSource::HostSet);
  EXPECT_EQ(r->save(), bytes);
}

}  // namespace
}  // namespace sorrelwick::world::snapshot

namespace sorrelwick::world::snapshot {
namespace {

TEST(Snapshot, ADamagedTagStaysOnOneLine) {
  // The first record's tag "WRLD" with a line break for its third byte, in an otherwise sound
  // payload: the text names the tag as found, the break escaped.
  auto payload = detail::encode_payload(WorldState::synthetic());
  // Index 2 is the L of the tag, so the bytes become W, R, line break, D.
  payload[2] = '\n';
  auto w = WorldState::synthetic();
  const auto r = detail::decode_payload(payload, w, false);
  ASSERT_FALSE(r);
  // Offset 4 lies just past the four tag bytes, not at their start. The doubled backslash keeps
  // the compiler from reading a hex escape, since the text must hold the characters \x0A.
  EXPECT_EQ(r.error().to_string(), "damaged snapshot: record WR\\x0AD at payload offset 4: expected the record WRLD");
}

}  // namespace
}  // namespace sorrelwick::world::snapshot
