// SPDX-License-Identifier: MIT
// Scenarios of the world state driven through its public operations: the synthetic world and one
// built from real tables, seeding the player, the runtime bodies that follow the objects
// (teleports, local simulation, solver results, the grounded cache), position and state updates,
// and health.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include "sorrelwick/common/logging.hpp"
#include "sorrelwick/common/properties.hpp"
#include "sorrelwick/common/property_update.hpp"
#include "sorrelwick/content/soul_emote_catalog.hpp"
#include "sorrelwick/dat/motion_kinematics.hpp"
#include "sorrelwick/dat/skill_table.hpp"
#include "sorrelwick/dat/spell_table.hpp"
#include "sorrelwick/dat/xp_table.hpp"
#include "sorrelwick/protocol/game_message.hpp"
#include "sorrelwick/protocol/object_description.hpp"
#include "sorrelwick/world/bootstrap/world_bootstrap.hpp"
#include "sorrelwick/world/spatial/body_event.hpp"
#include "sorrelwick/world/spatial/physics.hpp"
#include "sorrelwick/world/spatial/solve_types.hpp"
#include "world_support.hpp"

namespace sorrelwick::scenarios {

namespace {

using namespace world_support;  // NOLINT(google-build-using-namespace): scenario-local helpers
using common::PhysicsState;
using common::PropertyInt;
using common::PropertyUpdate;
using world::spatial::ContactState;
using world::spatial::LocalDriveMode;
using world::spatial::SpatialBodyId;
using world::spatial::SpatialSampleMode;
namespace events = world::events;
namespace spatial = world::spatial;
namespace game_messages = protocol::game_messages;
namespace seq = protocol::object_sequence;

// Looks a body up by id and ends the check through Check::fail when the scene has none, passing on
// where. The dereference after it relies on Check::fail not returning. The reference points at a
// body the scene holds, so use it while the world is alive and before a call that may move or
// remove that body.
const spatial::SpatialBody& body_of(const WorldState& w, const SpatialBodyId& id, Where where = {}) {
  const spatial::SpatialBody* b = w.scene().body(id);
  if (b == nullptr) {
    Check::fail(fmt::format("no body {}", id), where);
  }
  return *b;
}

// ---- The world and its tables -------------------------------------------------------------

void synthetic_world_has_empty_tables() {
  WorldState w = WorldState::synthetic();
  Check::that(w.spell_catalog()->spells.empty() && w.spell_catalog()->spell_sets.empty(), "no spells, no sets");
  Check::that(w.skill_table()->skill_base_hash.empty(), "no skills");
  Check::that(w.soul_emote_catalog()->tokens.empty() && w.soul_emote_catalog()->empty(), "no emote tokens");
  // 0x80000539 is 1337 with bit 31 set, the form the real-table scenario resolves to a spell. With
  // the empty catalogue both forms have to stay unknown, as do the two ends of the 32-bit range.
  for (const std::uint32_t id : {0U, 1U, 1337U, 0x80000539U, 0xFFFFFFFFU}) {
    Check::that(!w.resolve_spell_name(id) && !w.resolve_spell_info(id), fmt::format("spell {:#x} is unknown", id));
  }
  Check::that(w.player().guid.is_null(), "no player yet");
  Check::equal(w.player_name(), std::string("Unknown"), "player name");
  Check::that(!w.player_int_property(PropertyInt::Level), "no player properties");
  Check::that(w.entities().empty() && w.scene().body_count() == 0, "no objects, no bodies");
  Check::that(w.open_containers().empty() && w.entity_lifecycle().empty() && !w.trade(), "nothing open or pending");
  // Without an anchor the liveness clock is the wall clock: seconds since 1970, well past 2020.
  Check::that(!w.time_anchor() && w.time_base_secs() == 0.0, "no clock anchor");
  // The bound of 1.6e9 seconds falls in September 2020, so the check depends on the host's clock
  // being set later than that. A clock that starts at zero or counts from process start would fail
  // here.
  Check::that(w.world_now_secs() > 1.6e9, fmt::format("wall clock, got {}", w.world_now_secs()));

  // Level information falls back to zeros while the experience table and the player are empty.
  WorldEvents ev;
  // The report is still emitted when there is nothing to report: event 0 has to exist and hold a
  // value-initialised LevelInfo. A listener therefore gets zeros instead of silence.
  w.emit_level_info(ev);
  Check::that(*event_at<events::LevelInfoUpdated>(ev, 0, "level info").level_info == world::player::LevelInfo{},
              "all zero");
}

void real_spell_table_through_the_bootstrap() {
  dat::SpellBase leet;
  leet.name = "L33t Spell";
  leet.description = "Does leet things.";
  leet.school = 3;
  leet.base_mana = 50;
  leet.power = 10;
  // The second spell exists for its school of 7, a value the world's catalogue does not keep. It
  // stores 0 in its place, while the first spell's school 3 passes through unchanged.
  dat::SpellBase odd;
  odd.name = "Odd School";
  odd.school = 7;
  dat::SpellTable table;
  table.spells.emplace(1337, leet);
  table.spells.emplace(2001, odd);

  // The table is moved into the bundle, so from here on the bundle holds the source data. The
  // bundle is const, and both worlds below are built from the same one.
  auto bootstrap = std::make_shared<const world::bootstrap::WorldBootstrap>(world::bootstrap::WorldBootstrap::new_(
      dat::SkillTable::default_(), std::move(table), dat::XpTable::default_(), dat::MotionKinematics::new_(),
      content::SoulEmoteCatalog::new_()));
  WorldState w = WorldState::new_(bootstrap);
  // The second world makes the holder count meaningful. If new_ kept the shared pointer, the count
  // below would be 3 (this function and two worlds) instead of 1.
  WorldState other = WorldState::new_(bootstrap);
  // The worlds share the tables but keep no hold on the bundle itself.
  Check::equal(bootstrap.use_count(), 1L, "holders of the bundle");
  Check::that(w.xp_table() == bootstrap->xp_table && other.skill_table() == bootstrap->skill_table &&
                  w.soul_emote_catalog() == bootstrap->soul_emote_catalog,
              "tables shared, not copied");

  Check::equal(w.spell_catalog()->spells.size(), std::size_t{2}, "catalogue size");
  Check::equal(support::describe(w.resolve_spell_name(1337)), std::string("L33t Spell"), "1337");
  // Lookup by name ignores bit 31: 0x80000000 | 1337 is 0x80000539, and it resolves to the same
  // entry as plain 1337. Ids may therefore arrive with that bit set and need no masking by the
  // caller.
  Check::equal(support::describe(w.resolve_spell_name(0x80000000U | 1337U)), std::string("L33t Spell"),
               "1337 with bit 31");
  Check::that(!w.resolve_spell_name(999) && !w.resolve_spell_info(999), "999 is unknown");
  // Taken by value as an optional, so presence is checked first and the fields are read
  // afterwards. Check::that has to stop the scenario on failure, or the dereferences that follow
  // would read an empty optional.
  const auto info = w.resolve_spell_info(1337);
  Check::that(info.has_value(), "record of 1337");
  Check::equal(info->description, std::string("Does leet things."), "description");
  Check::that(info->school == 3 && info->base_mana == 50 && info->power == 10, "school, mana and power copied");
  Check::equal(w.resolve_spell_info(2001)->school, 0U, "school 7 is stored as 0");
  // The catalogue was built from a copy: the bundle's table still says 7.
  Check::equal(bootstrap->spell_table->find(2001)->school, 7U, "bundle untouched");
}

// An engine of the host's own: it moves nothing and counts the batches it was asked to solve.
class CountingEngine final : public spatial::SpatialPhysics {
 public:
  // Returns an empty result, so whoever applies it has no solved bodies to act on. The one visible
  // effect is the counter, which lets a scenario tell that a call made through the scene arrived
  // at this very object.
  [[nodiscard]] spatial::SpatialSolveResult solve(const spatial::SpatialSolveBatch& /*batch*/,
                                                  const spatial::SpatialScene& /*scene*/) const override {
    ++calls;
    return {};
  }
  // Mutable because solve is const in the interface and the count still has to change. It is a
  // plain int, so calls from several threads at once would race; the scenario here solves from one
  // thread.
  mutable int calls = 0;
};

void the_physics_engine_is_shared_with_the_scene() {
  auto bootstrap = std::make_shared<const world::bootstrap::WorldBootstrap>(world::bootstrap::WorldBootstrap::new_(
      dat::SkillTable::default_(), dat::SpellTable{}, dat::XpTable::default_(), dat::MotionKinematics::new_(),
      content::SoulEmoteCatalog::new_()));
  auto engine = std::make_shared<CountingEngine>();
  WorldState w = WorldState::new_with_spatial_physics(bootstrap, engine);
  WorldState other = WorldState::new_with_spatial_physics(bootstrap, engine);
  // Compares raw addresses, so an equal copy of the engine would not pass. Both worlds are checked
  // because each has its own scene, and each scene has to hold the pointer it was given.
  Check::that(w.scene().physics().get() == engine.get() && other.scene().physics().get() == engine.get(),
              "both scenes run the host's engine");
  // The three holders are the local variable, the scene of w and the scene of other. A fourth
  // would mean that a world keeps the engine somewhere besides its scene and could prolong its
  // life.
  Check::equal(engine.use_count(), 3L, "one engine, held by the host and the two scenes");
  (void)w.scene().physics()->solve({}, w.scene());
  Check::equal(engine->calls, 1, "solving through the scene reaches the host's engine");

  const WorldState plain = WorldState::new_(bootstrap);
  // The cast to the concrete type tells the built-in engine from any other implementation. It
  // gives null both for a different type and for a missing engine, so this also shows that a plain
  // world has one.
  Check::that(dynamic_cast<const spatial::BasicSpatialPhysics*>(plain.scene().physics().get()) != nullptr,
              "without an engine the built-in one is used");
  Check::equal(engine.use_count(), 3L, "the plain world does not take the host's engine");
}

void seeding_the_player() {
  WorldState w = WorldState::synthetic();
  // One call sets the guid and name on the player record, stores an object under the same guid and
  // places the body. The checks below take these parts in turn, since later scenarios rely on all
  // of them being there.
  w.seed_local_player_entity(kPlayer, "Tester", home());
  Check::equal(w.player().guid, kPlayer, "player guid");
  Check::equal(w.player_name(), std::string("Tester"), "player name");
  Check::equal(w.entities().size(), std::size_t{1}, "one object");
  const auto& b = body_of(w, SpatialBodyId::local_player(kPlayer));
  Check::that(b.pose == home() && b.authoritative_pose == home() &&
                  b.sampling.mode == SpatialSampleMode::AuthoritativeOnly,
              "player body seeded at home, authoritative");
  // The player's body is filed under the local_player id, and the same guid asked as an entity id
  // finds nothing. Code that looks up the player's body has to use the right kind of id, not just
  // the right guid.
  Check::that(w.scene().body(SpatialBodyId::entity(kPlayer)) == nullptr, "no Entity body for the player");

  Check::that(!w.player_int_property(PropertyInt::Level), "level not set yet");
  // from_repr gives an optional, dereferenced here without a check because 1 is expected to be a
  // known PropertyInt64. The scenario writes through the player's object and reads back through
  // the player accessors, which shows that both look at the same properties.
  const auto total_xp = *common::from_repr<common::PropertyInt64>(1);
  w.modify_entity(kPlayer, [&](auto& e) { e.properties.apply(PropertyUpdate::Int{PropertyInt::Level, 7}); });
  w.modify_entity(kPlayer, [&](auto& e) { e.properties.apply(PropertyUpdate::Int64{total_xp, 5000}); });
  Check::equal(support::describe(w.player_int_property(PropertyInt::Level)), std::string("7"), "level");
  Check::equal(support::describe(w.player_int64_property(total_xp)), std::string("5000"), "total xp");

  // A player seeded off-world has no body yet.
  WorldState off = WorldState::synthetic();
  // Seeding at nowhere() still stores the object, since the client has to know its player before
  // it has a place in the world. The body is what depends on the position.
  off.seed_local_player_entity(kPlayer, "Tester", nowhere());
  Check::that(off.entities().contains(kPlayer) && off.scene().body_count() == 0, "stored, no body");
}

void level_and_derived_stats_read_the_player_object() {
  dat::XpTable xp;
  // The list is indexed by level and holds running totals. Going from level 1 to level 2 costs
  // list[2] - list[1] = 1000 - 0 = 1000, and going from 2 to 3 would cost 2500 - 1000 = 1500.
  xp.character_level_xp_list = {0, 0, 1000, 2500, 4500};
  WorldState w = WorldState::new_(std::make_shared<const world::bootstrap::WorldBootstrap>(
      world::bootstrap::WorldBootstrap::new_(dat::SkillTable::default_(), dat::SpellTable{}, std::move(xp),
                                             dat::MotionKinematics::new_(), content::SoulEmoteCatalog::new_())));
  w.seed_local_player_entity(kPlayer, "Tester", home());
  // Properties go on the player's object, not on the player record. PropertyInt64 number 2 comes
  // back as unassigned_xp, and number 1 is left unset on purpose, so total_xp has to read as 0 and
  // not pick up the 1234.
  w.modify_entity(kPlayer, [&](auto& e) {
    e.properties.apply(PropertyUpdate::Int{PropertyInt::Level, 1});
    e.properties.apply(PropertyUpdate::Int64{*common::from_repr<common::PropertyInt64>(2), 1234});
    e.properties.apply(PropertyUpdate::Int{PropertyInt::ArmorLevel, 10});
  });

  WorldEvents ev;
  w.emit_level_info(ev);
  const auto& level = *event_at<events::LevelInfoUpdated>(ev, 0, "level info").level_info;
  Check::that(level.level == 1 && level.total_xp == 0 && level.unassigned_xp == 1234, "level 1, 0 xp, 1234 to spend");
  Check::equal(level.xp_for_next_level, std::uint64_t{1000}, "list[2] - list[1]");

  ev.clear();
  // The first call reports because nothing was reported before; the second finds the same values
  // and adds nothing. Two calls therefore leave one event, and callers can ask for a report after
  // any change without flooding listeners.
  w.emit_player_derived_stats(ev);
  w.emit_player_derived_stats(ev);
  expect_kinds(ev, {"DerivedStatsUpdated"}, "two reports without a change");
  const auto& first = *event_at<events::DerivedStatsUpdated>(ev, 0, "stats").stats;
  Check::equal(first.armor, 10, "armour from the player's ArmorLevel");
  Check::equal(first.vitae, 1.0F, "no vitae");

  ev.clear();
  // Changing the armour property does not emit by itself here; the next emit call compares with
  // the last report and sends the new value. Without clearing ev first, index 0 would still be an
  // older event.
  w.modify_entity(kPlayer, [&](auto& e) { e.properties.apply(PropertyUpdate::Int{PropertyInt::ArmorLevel, 20}); });
  w.emit_player_derived_stats(ev);
  Check::equal(event_at<events::DerivedStatsUpdated>(ev, 0, "after a change").stats->armor, 20, "new armour");
}

// ---- Runtime bodies -----------------------------------------------------------------------

void bodies_follow_objects_in_and_out_of_the_world() {
  struct Case {
    std::string_view name;
    WorldPosition position;
    bool body;
  };
  const Case cases[] = {
      {"placed in the world", at(kHomeCell, 90.0F, 10.0F, 0.0F), true},
      {"off-world (landblock 0)", nowhere(), false},
  };
  // Each case gets a fresh world, so a body left by an earlier case cannot satisfy a later one.
  // The pose is checked just for the case that has a body, because there is nothing to read
  // otherwise.
  for (const Case& c : cases) {
    WorldState w = WorldState::synthetic();
    add_object(w, kRock, c.position);
    const spatial::SpatialBody* b = w.scene().body(SpatialBodyId::entity(kRock));
    Check::equal(b != nullptr, c.body, fmt::format("{}: body", c.name));
    if (b != nullptr) {
      Check::that(b->pose == c.position && b->authoritative_pose == c.position &&
                      b->sampling.mode == SpatialSampleMode::AuthoritativeOnly,
                  fmt::format("{}: seeded authoritative at its position", c.name));
    }
  }

  // Replacing keeps one entry and moves the body; replacing with an off-world copy retires it.
  WorldState w = WorldState::synthetic();
  add_object(w, kRock, at(kHomeCell, 90.0F, 10.0F, 0.0F));
  // Adding an object under a guid already in use replaces it. The count has to stay at 1 and the
  // body has to take the new position, (95, 12) instead of (90, 10), without a separate removal.
  add_object(w, kRock, at(kHomeCell, 95.0F, 12.0F, 0.0F));
  Check::equal(w.entities().size(), std::size_t{1}, "one entry after a replacement");
  Check::equal(body_of(w, SpatialBodyId::entity(kRock)).pose, at(kHomeCell, 95.0F, 12.0F, 0.0F), "body moved");
  add_object(w, kRock, nowhere());
  Check::that(w.scene().body_count() == 0, "off-world copy has no body");

  // Clearing world presence: the body goes, the object stays with its coordinates and landblock 0.
  add_object(w, kRock, at(kHomeCell, 95.0F, 12.0F, 0.0F));
  WorldEvents ev;
  // The body removal is reported ahead of the move, so a listener drops the body before it sees an
  // object with landblock 0. The removed id has to be in the event, because the scene can no
  // longer supply it.
  w.emit_entity_world_presence_cleared(kRock, ev);
  expect_kinds(ev, {"RuntimeBodyRemoved", "EntityMoved"}, "presence cleared");
  Check::equal(event_at<events::RuntimeBodyRemoved>(ev, 0, "removed").body_id, SpatialBodyId::entity(kRock), "body id");
  Check::equal(event_at<events::EntityMoved>(ev, 1, "moved").pos, at(0, 95.0F, 12.0F, 0.0F), "coordinates kept");
  // The spatial index is a separate structure from the body list, so it is checked on its own. An
  // index entry left behind would make cell queries return an object that has no place in the
  // world.
  Check::that(w.scene().body_count() == 0 && !w.scene().indexed_entity_cell(kRock).has_value(), "no body, not indexed");
  Check::that(!w.clear_entity_world_presence(kRock), "clearing again does nothing");

  // Removal takes the liveness record with it.
  add_object(w, kRock, at(kHomeCell, 95.0F, 12.0F, 0.0F));
  // Creates a liveness record with a deadline so that the later check has something to find
  // missing. Without this step the record would be absent from the start and its removal would go
  // unproved.
  w.edit_unchecked([&](auto& parts) { parts.entity_lifecycle.get_or_default_for_update(kRock).prune_deadline = 5.0; });
  // The removed object is handed back to the caller, who may still read it although the world has
  // dropped its body and liveness record. An empty result means the guid was not stored, which is
  // what the second removal gets.
  const auto removed = w.remove_entity(kRock);
  Check::that(removed && removed->guid == kRock, "removed object returned");
  Check::that(!w.entity_lifecycle_state(kRock) && w.scene().body_count() == 0 && w.entities().empty(),
              "no record, no body, no object");
  Check::that(!w.remove_entity(kRock), "removing again returns nothing");
}

void teleport_suspends_every_body() {
  WorldState w = world_with_player();
  const auto rock_at = at(kHomeCell, 90.0F, 10.0F, 0.0F);
  add_object(w, kRock, rock_at);
  const auto spark_at = at(kHomeCell, 1.0F, 2.0F, 3.0F);
  // An ephemeral body belongs to no object, so its id comes from the scene and has to be kept to
  // find it again. It stands here for the bodies that have no server position to return to.
  const SpatialBodyId spark = w.register_ephemeral_body(spark_at);
  const auto simulated = at(kHomeCell, 86.0F, 7.0F, 0.0F);
  (void)w.set_local_player_runtime_pose(simulated);

  // Suspension covers the whole scene but yields a single event with the cause, not one per body.
  // The player was simulating at (86, 7) beforehand, so returning to home shows that the local
  // pose is given up.
  const WorldEvents ev = w.suspend_runtime_bodies(events::RuntimeBodyResetCause::TeleportOrWorldReset);
  expect_kinds(ev, {"RuntimeBodiesReset"}, "teleport");
  Check::that(event_at<events::RuntimeBodiesReset>(ev, 0, "reset").cause ==
                  events::RuntimeBodyResetCause::TeleportOrWorldReset,
              "cause");
  // Three bodies: the player, the rock and the ephemeral one. Suspending keeps them registered, so
  // their ids stay valid and a later position can wake them without creating them anew.
  Check::equal(w.scene().body_count(), std::size_t{3}, "every body still registered");
  for (const auto& view : w.scene().runtime_body_views()) {
    Check::equal(view.sampling_mode, SpatialSampleMode::Suspended, fmt::format("{} mode", view.body_id));
  }
  // Bodies snap back to their authoritative pose; a body the server never placed stays put.
  Check::equal(body_of(w, SpatialBodyId::local_player(kPlayer)).pose, home(), "player back at the server pose");
  Check::equal(body_of(w, SpatialBodyId::entity(kRock)).pose, rock_at, "rock");
  Check::equal(body_of(w, spark).pose, spark_at, "ephemeral body");
}

void simulating_player_body_keeps_its_pose() {
  WorldState w = world_with_player();
  const auto player_id = SpatialBodyId::local_player(kPlayer);
  const auto simulated = at(kHomeCell, 85.0F, 7.0F, 0.0F);
  // A local pose makes the body leave AuthoritativeOnly and simulate. From then on pose and
  // authoritative_pose may differ: here they are (85, 7) and home. Everything below depends on
  // that split.
  WorldEvents ev = w.set_local_player_runtime_pose(simulated);
  expect_kinds(ev, {"RuntimeBodyChanged"}, "local pose");
  Check::equal(event_at<events::RuntimeBodyChanged>(ev, 0, "local pose").body_id, player_id, "body id");
  Check::that(body_of(w, player_id).pose == simulated && body_of(w, player_id).authoritative_pose == home() &&
                  body_of(w, player_id).sampling.mode == SpatialSampleMode::SimulatingMotionState,
              "simulating at the local pose, authoritative pose untouched");

  // A routine server position moves only the authoritative pose of a simulating body.
  const auto destination = at(kHomeCell, 90.0F, 8.0F, 0.0F);
  // The object and the authoritative pose go to (90, 8) while the drawn pose stays at (85, 7). If
  // routine positions also moved the pose, the locally simulated player would jerk back whenever
  // the server reported.
  ev = w.set_player_position(destination);
  expect_kinds(ev, {"RuntimeBodyChanged", "EntityMoved"}, "routine position");
  Check::that(event_at<events::EntityMoved>(ev, 1, "moved") == events::EntityMoved{kPlayer, destination}, "moved");
  Check::that(body_of(w, player_id).pose == simulated && body_of(w, player_id).authoritative_pose == destination &&
                  body_of(w, player_id).sampling.mode == SpatialSampleMode::SimulatingMotionState,
              "still simulating at the local pose");
  Check::equal(w.player_entity()->position, destination, "player object moved");

  // Once suspended, the next routine position snaps the body and ends the suspension.
  (void)w.suspend_runtime_bodies(events::RuntimeBodyResetCause::TeleportOrWorldReset);
  // Suspending drops the local pose in favour of the last server position, (90, 8), not of home
  // where the player began. This also proves that the routine position above was recorded on the
  // body.
  Check::equal(body_of(w, player_id).pose, destination, "suspended at the authoritative pose");
  const auto next = at(kHomeCell, 100.0F, 9.0F, 0.0F);
  (void)w.set_player_position(next);
  // The same call that left a simulating body in place now moves it, because the mode decides: a
  // suspended body takes the position as its pose and becomes AuthoritativeOnly. The body would
  // otherwise remain suspended after a teleport.
  Check::that(body_of(w, player_id).pose == next &&
                  body_of(w, player_id).sampling.mode == SpatialSampleMode::AuthoritativeOnly,
              "snapped to the destination, authoritative only");

  // Without a player there is nobody to simulate.
  WorldState empty = WorldState::synthetic();
  Check::that(empty.set_local_player_runtime_pose(simulated).empty() && empty.scene().body_count() == 0,
              "no player: no events, no body");
}

// Builds a solver result with a fixed pose half a unit along x from the player's start, so a
// copied pose can be told from an untouched one. The defaults describe a body at rest under
// grounded drive; scenarios override just what they study.
spatial::SolvedBodyKinematics solved(const SpatialBodyId& id, ContactState contact,
                                     std::optional<LocalDriveMode> mode = LocalDriveMode::LocalGroundedDirectDrive,
                                     common::Vector3 velocity = {}, common::Vector3 omega = {}) {
  return {id, at(kHomeCell, 84.5F, 7.0F, 0.0F), velocity, omega, contact, mode};
}

void player_grounded_flag_is_cached() {
  WorldState w = world_with_player();
  add_object(w, kRock, at(kHomeCell, 90.0F, 10.0F, 0.0F));
  const auto player_id = SpatialBodyId::local_player(kPlayer);
  // The flag is an optional, and empty is a third state besides true and false. The first known
  // contact therefore counts as a change even if it says airborne.
  Check::that(!w.player().grounded, "unknown at first");

  // Each step goes through either the solver's result or a contact event of the engine.
  struct Step {
    std::string_view name;
    std::function<WorldEvents(WorldState&)> apply;
    std::vector<std::string_view> kinds;
    std::optional<bool> cached;
  };
  // Both helpers capture id and contact by value, since the returned function is stored in a Step
  // and runs after the helper's parameters are gone. Capturing by reference would leave it with
  // dangling references.
  const auto solve = [](SpatialBodyId id, ContactState c) {
    return [id, c](WorldState& world) { return world.apply_solved_body_kinematics(solved(id, c)); };
  };
  const auto contact = [](SpatialBodyId id, ContactState c) {
    return [id, c](WorldState& world) {
      return world.apply_spatial_body_event({spatial::SpatialBodyEvent::ContactChanged{id, c}});
    };
  };
  // The steps share one world and depend on their order. Going airborne before the remote steps
  // sets the flag to false, so a remote body wrongly treated as the player would turn it to true
  // and show up. The player's own contact event then has a real change to report.
  const Step steps[] = {
      {"grounded", solve(player_id, ContactState::Grounded), {"RuntimeBodyChanged", "PlayerGroundedUpdated"}, true},
      {"grounded again", solve(player_id, ContactState::Grounded), {"RuntimeBodyChanged"}, true},
      {"unknown contact", solve(player_id, ContactState::Unknown), {"RuntimeBodyChanged"}, true},
      {"airborne", solve(player_id, ContactState::Airborne), {"RuntimeBodyChanged", "PlayerGroundedUpdated"}, false},
      {"remote body grounded", solve(SpatialBodyId::entity(kRock), ContactState::Grounded), {"RuntimeBodyChanged"},
       false},
      {"remote contact event", contact(SpatialBodyId::entity(kRock), ContactState::Grounded), {"RuntimeBodyChanged"},
       false},
      {"player contact event", contact(player_id, ContactState::Grounded),
       {"RuntimeBodyChanged", "PlayerGroundedUpdated"}, true},
      {"player unknown contact event", contact(player_id, ContactState::Unknown), {"RuntimeBodyChanged"}, true},
  };
  for (const Step& s : steps) {
    const WorldEvents ev = s.apply(w);
    expect_kinds(ev, s.kinds, s.name);
    // In this table two events mean that the second is the grounded report, and those steps have a
    // known flag, so *s.cached can be read. A step added with another second event would break
    // this assumption.
    if (ev.size() == 2) {
      Check::equal(event_at<events::PlayerGroundedUpdated>(ev, 1, s.name).grounded, *s.cached,
                   fmt::format("{}: reported flag", s.name));
    }
    // Compares two optionals, so an empty flag does not pass for false. The unknown-contact steps
    // expect the previous value: not knowing the contact is no reason to call the player airborne.
    Check::that(w.player().grounded == s.cached, fmt::format("{}: cached flag", s.name));
  }
  Check::equal(body_of(w, SpatialBodyId::entity(kRock)).contact, ContactState::Grounded, "remote contact applied");
  // The body and the cached flag now disagree on purpose: the body says Unknown while the player
  // is still grounded according to the flag. Code that wants the last known answer reads the flag,
  // not the body.
  Check::equal(body_of(w, player_id).contact, ContactState::Unknown, "an unknown contact is still stored");
}

void solved_bodies_take_the_solver_mode() {
  struct Case {
    std::string_view name;
    std::optional<LocalDriveMode> drive;
    common::Vector3 velocity;
    common::Vector3 omega;
    SpatialSampleMode mode;
  };
  // The drive mode decides first, and motion matters afterwards. Frozen suspends even at speed 3,
  // and grounded drive follows the motion state at the same speed. Airborne or no drive picks
  // SimulatingVelocity when linear or angular motion exceeds the threshold, and
  // SimulatingMotionState otherwise.
  const Case cases[] = {
      {"frozen by authority", LocalDriveMode::AuthorityFrozen, {3.0F, 0.0F, 0.0F}, {}, SpatialSampleMode::Suspended},
      {"grounded direct drive", LocalDriveMode::LocalGroundedDirectDrive, {3.0F, 0.0F, 0.0F}, {},
       SpatialSampleMode::SimulatingMotionState},
      {"airborne and falling", LocalDriveMode::LocalAirborne, {0.0F, 0.0F, -5.0F}, {},
       SpatialSampleMode::SimulatingVelocity},
      // |v|^2 = 2.5e-5, below the 1e-4 threshold.
      {"airborne but at rest", LocalDriveMode::LocalAirborne, {0.005F, 0.0F, 0.0F}, {},
       SpatialSampleMode::SimulatingMotionState},
      // |omega|^2 = 4e-4.
      {"no drive, turning", std::nullopt, {}, {0.0F, 0.0F, 0.02F}, SpatialSampleMode::SimulatingVelocity},
      {"no drive, at rest", std::nullopt, {}, {}, SpatialSampleMode::SimulatingMotionState},
  };
  for (const Case& c : cases) {
    WorldState w = world_with_player();
    const auto rock_at = at(kHomeCell, 90.0F, 10.0F, 0.0F);
    add_object(w, kRock, rock_at);
    // Contact is Airborne in every case, even with grounded drive, so the resulting mode can be
    // traced to the drive and the motion and not to the contact.
    const auto result = solved(SpatialBodyId::entity(kRock), ContactState::Airborne, c.drive, c.velocity, c.omega);
    const WorldEvents ev = w.apply_solved_body_kinematics(result);
    // The solver moves the body, never the object: no EntityMoved, no EntityVectorUpdated.
    expect_kinds(ev, {"RuntimeBodyChanged"}, c.name);
    const auto& b = body_of(w, SpatialBodyId::entity(kRock));
    Check::equal(b.sampling.mode, c.mode, fmt::format("{}: mode", c.name));
    Check::that(b.pose == result.pose && b.velocity == c.velocity && b.omega == c.omega &&
                    b.contact == ContactState::Airborne,
                fmt::format("{}: solved values copied", c.name));
    // The object's position is what the server last said, and a solver result must not overwrite
    // it. The body is now at (84.5, 7) while the object still reads (90, 10).
    Check::equal(w.entities().get(kRock)->position, rock_at, fmt::format("{}: object stays", c.name));
  }

  // A solved body that nothing backs is ignored.
  WorldState w = world_with_player();
  // The rock was not added to this world, so its id has neither a body nor an object to build one
  // from. A late result for a removed object ends here instead of bringing its body back.
  Check::that(w.apply_solved_body_kinematics(solved(SpatialBodyId::entity(kRock), ContactState::Grounded)).empty(),
              "unknown guid: no events");
  Check::equal(w.scene().body_count(), std::size_t{1}, "no body created");
}

void repositioned_player_is_suspended() {
  WorldState w = world_with_player();
  // Gives the player linear and angular velocity first, so that the later check for a body at rest
  // proves they were cleared. On a body that had not moved, that check would pass whatever the
  // reposition did.
  WorldEvents ev = w.set_player_vector({1.0F, 0.0F, 0.0F}, {0.0F, 0.0F, 0.5F});
  expect_kinds(ev, {"RuntimeBodyChanged", "EntityVectorUpdated"}, "player vector");
  Check::that(event_at<events::EntityVectorUpdated>(ev, 1, "vector") ==
                  events::EntityVectorUpdated{kPlayer, {1.0F, 0.0F, 0.0F}, {0.0F, 0.0F, 0.5F}},
              "vector payload");

  const auto player_id = SpatialBodyId::local_player(kPlayer);
  const auto pose = at(kHomeCell, 60.0F, 20.0F, 0.0F);
  ev = w.apply_spatial_body_event({spatial::SpatialBodyEvent::Repositioned{player_id, pose}});
  expect_kinds(ev, {"RuntimeBodyChanged", "ForcedReposition"}, "repositioned");
  // A reposition that comes from the engine carries no server sequence, so the event reports 0.
  // Position packs report their own force-position sequence in the same field.
  Check::that(event_at<events::ForcedReposition>(ev, 1, "forced") == events::ForcedReposition{kPlayer, pose, 0},
              "forced reposition with sequence 0");
  const auto& b = body_of(w, player_id);
  Check::that(b.sampling.mode == SpatialSampleMode::Suspended && b.pose == pose && b.authoritative_pose == pose,
              "suspended at the new pose");
  Check::that(b.velocity == common::Vector3{} && b.omega == common::Vector3{} && !b.motion_state, "at rest");
  // Both poses of the body are at (60, 20), yet the object stays at home. An engine event changes
  // the body; the object waits for a position from the server.
  Check::equal(w.player_entity()->position, home(), "the player object is not moved");

  // An ephemeral body moves silently; a body nothing backs is not created.
  const SpatialBodyId spark = w.register_ephemeral_body(home());
  // ForcedReposition names an object by guid and an ephemeral body has none, so there is nothing
  // to report. The move itself still happens, which the next check confirms.
  Check::that(w.apply_spatial_body_event({spatial::SpatialBodyEvent::Repositioned{spark, pose}}).empty(),
              "ephemeral: no events");
  Check::that(body_of(w, spark).pose == pose && body_of(w, spark).sampling.mode == SpatialSampleMode::Suspended,
              "ephemeral body moved and suspended");
  Check::that(w.apply_spatial_body_event({spatial::SpatialBodyEvent::Repositioned{SpatialBodyId::entity(kRock), pose}})
                  .empty(),
              "unknown guid: no events");
  // The two bodies are the player and the ephemeral one. A reposition must not create a body, or
  // an unknown guid would get one with no object behind it.
  Check::equal(w.scene().body_count(), std::size_t{2}, "no body created for the unknown guid");
}

void runtime_bodies_come_only_from_known_state() {
  WorldState w = world_with_player();
  const auto simulated = at(kHomeCell, 85.0F, 7.0F, 0.0F);
  (void)w.set_local_player_runtime_pose(simulated);
  // A body can be made on demand just from something the world already knows. An unknown guid, an
  // ephemeral id without a body and guid 0 offer no source for a pose, so each call returns false
  // and leaves the scene alone.
  Check::that(!w.ensure_runtime_body(SpatialBodyId::entity(kRock)), "unknown guid");
  Check::that(!w.ensure_runtime_body(SpatialBodyId::ephemeral(42)), "ephemeral id without a body");
  Check::that(!w.ensure_runtime_body(SpatialBodyId::entity(Guid::null())), "guid 0");
  Check::equal(w.scene().body_count(), std::size_t{1}, "nothing created");

  // The player's guid asked as an Entity body is built from the player's own body.
  Check::that(w.ensure_runtime_body(SpatialBodyId::entity(kPlayer)), "Entity id of the player");
  // Home would be the result if the body were built from the stored object. Getting (85, 7) shows
  // that the player's simulated pose takes precedence, so the new body does not start at an
  // outdated place.
  Check::equal(body_of(w, SpatialBodyId::entity(kPlayer)).pose, simulated, "built from the runtime pose");

  add_object(w, kRock, nowhere());
  Check::equal(support::describe(w.runtime_pose_for_guid(kPlayer)), fmt::format("{}", simulated), "player pose");
  // The lookup tries the body first and the object second. The rock is off-world and has no body,
  // so its stored position is returned even though it is not a place in the world; callers have to
  // tell that apart themselves.
  Check::equal(support::describe(w.runtime_pose_for_guid(kRock)), fmt::format("{}", nowhere()),
               "no body: the object's position");
  Check::that(!w.runtime_pose_for_guid(kChest) && !w.runtime_pose_for_guid(Guid::null()), "unknown and guid 0");
}

// ---- Positions and state ------------------------------------------------------------------

game_messages::UpdatePosition pack(std::uint16_t teleport, std::uint16_t force, const WorldPosition& pos) {
  game_messages::UpdatePosition p;
  p.guid = kRock;
  p.position = pos;
  p.instance_sequence = 1;
  p.position_sequence = 2;
  p.teleport_sequence = teleport;
  p.force_position_sequence = force;
  return p;
}

// A rock at (90, 10) whose stored teleport sequence is 5 and force-position sequence `force`.
WorldState world_with_sequenced_rock(std::uint16_t force = 10) {
  // The sequences are set on the object before it is added, so the world stores them as given and
  // no update has to pass the acceptance test first. The instance and position sequences are left
  // as new_ made them.
  WorldState w = world_with_player();
  auto rock = world::entity::Entity::new_(kRock, "Rock", at(kHomeCell, 90.0F, 10.0F, 0.0F));
  rock.object_sequences[seq::TELEPORT] = 5;
  rock.object_sequences[seq::FORCE_POSITION] = force;
  w.add_entity(std::move(rock));
  return w;
}

void remote_position_packs_by_sequence() {
  struct Case {
    std::string_view name;
    std::uint16_t stored_force;
    std::uint16_t teleport;
    std::uint16_t force;
    bool accepted;
    std::vector<std::string_view> kinds;
  };
  // Teleport is compared first. An older one rejects the pack whatever the force sequence says (4
  // against 5 with force 50), and a newer one accepts it even with a lower force sequence (6
  // against 5 with force 3). With equal teleports the force sequence decides: older rejects, equal
  // is a routine move, newer is a forced one.
  const Case cases[] = {
      {"same sequences", 10, 5, 10, true, {"RuntimeBodyChanged", "EntityMoved"}},
      {"force position advanced", 10, 5, 11, true, {"RuntimeBodyChanged", "ForcedReposition"}},
      {"force position went back", 10, 5, 9, false, {}},
      {"teleport advanced, force position lower", 10, 6, 3, true, {"RuntimeBodyChanged", "ForcedReposition"}},
      {"teleport went back", 10, 4, 50, false, {}},
      // 2 - 65535 wraps round to +3.
      {"force position wrapped past 65535", 65535, 5, 2, true, {"RuntimeBodyChanged", "ForcedReposition"}},
      // 32768 apart reads as older in both directions.
      {"force position half the range ahead", 10, 5, 10 + 32768, false, {}},
  };
  const auto destination = at(kHomeCell, 120.0F, 30.0F, 0.0F);
  for (const Case& c : cases) {
    WorldState w = world_with_sequenced_rock(c.stored_force);
    WorldEvents ev;
    Check::equal(w.apply_entity_position_pack(kRock, pack(c.teleport, c.force, destination), ev), c.accepted,
                 fmt::format("{}: accepted", c.name));
    expect_kinds(ev, c.kinds, c.name);
    const auto* rock = w.entities().get(kRock);
    const auto& b = body_of(w, SpatialBodyId::entity(kRock));
    if (!c.accepted) {
      // A rejected pack must leave no trace. The stored force sequence is checked as well as the
      // position, because storing it from a stale pack would shift the reference that later packs
      // are compared with.
      Check::that(rock->position == at(kHomeCell, 90.0F, 10.0F, 0.0F) && b.pose == rock->position &&
                      rock->object_sequences[seq::FORCE_POSITION] == c.stored_force,
                  fmt::format("{}: unmoved", c.name));
      continue;
    }
    Check::that(rock->position == destination && b.pose == destination, fmt::format("{}: moved", c.name));
    // All four sequences are taken over on acceptance, including a force sequence that went down
    // from 10 to 3 with a new teleport. The next pack is then compared with 3, not with the 10 of
    // before the teleport.
    Check::that(rock->object_sequences[seq::TELEPORT] == c.teleport &&
                    rock->object_sequences[seq::FORCE_POSITION] == c.force &&
                    rock->object_sequences[seq::INSTANCE] == 1 && rock->object_sequences[seq::POSITION] == 2,
                fmt::format("{}: sequences stored", c.name));
    // An accepted case lists at least one kind, and rejected ones have left the loop already, so
    // back() has an element to read. The last kind also tells which mode to expect: a forced move
    // suspends the body, a routine one leaves it AuthoritativeOnly.
    if (c.kinds.back() == "ForcedReposition") {
      Check::that(event_at<events::ForcedReposition>(ev, 1, c.name) ==
                      events::ForcedReposition{kRock, destination, c.force},
                  fmt::format("{}: forced payload", c.name));
      Check::equal(b.sampling.mode, SpatialSampleMode::Suspended, fmt::format("{}: mode", c.name));
    } else {
      Check::equal(b.sampling.mode, SpatialSampleMode::AuthoritativeOnly, fmt::format("{}: mode", c.name));
    }
  }

  WorldState w = world_with_player();
  WorldEvents ev;
  Check::that(!w.apply_entity_position_pack(kRock, pack(5, 10, destination), ev) && ev.empty(),
              "an unknown object is not accepted");
}

void position_packs_and_velocity() {
  struct Case {
    std::string_view name;
    std::optional<common::Vector3> carried;
    std::uint32_t flags;
    common::Vector3 stored;
    std::optional<common::Vector3> reported;  ///< the EntityVectorUpdated velocity, if any
  };
  const common::Vector3 drifting{1.0F, 2.0F, 0.0F};
  // A carried velocity replaces the stored one. Without one, the grounded flag means the object
  // has stopped, so (1, 2, 0) becomes zero, with a report just when that changes something.
  // Without the flag a missing velocity says nothing, and the stored one is kept.
  const Case cases[] = {
      {"velocity carried", common::Vector3{0.0F, 4.0F, 0.0F}, 0, drifting, common::Vector3{0.0F, 4.0F, 0.0F}},
      {"on the ground, no velocity", std::nullopt, game_messages::kPositionFlagGrounded, drifting, common::Vector3{}},
      {"on the ground, already at rest", std::nullopt, game_messages::kPositionFlagGrounded, {}, std::nullopt},
      {"in the air, no velocity", std::nullopt, 0, drifting, std::nullopt},
  };
  const auto destination = at(kHomeCell, 91.0F, 10.0F, 0.0F);
  for (const Case& c : cases) {
    WorldState w = world_with_sequenced_rock();
    w.modify_entity(kRock, [&](auto& e) { e.set_velocity(c.stored); });
    // The turn rate is not part of the pack. It is set here so that the vector event can be seen
    // to carry the stored (0, 0, 0.25) along with the new velocity instead of a zero.
    w.modify_entity(kRock, [&](auto& e) { e.set_omega({0.0F, 0.0F, 0.25F}); });
    // Teleport 5 and force 10 equal the stored values, which makes this a routine move. The events
    // then differ between cases by the velocity alone.
    auto p = pack(5, 10, destination);
    p.velocity = c.carried;
    p.flags = c.flags;
    WorldEvents ev;
    Check::that(w.apply_entity_position_pack(kRock, p, ev), fmt::format("{}: accepted", c.name));
    if (!c.reported) {
      // The exact list matters here: a vector event with an unchanged velocity would fail the
      // check. The stored value is compared too, since an unreported change would leave listeners
      // behind the object.
      expect_kinds(ev, {"RuntimeBodyChanged", "EntityMoved"}, c.name);
      Check::equal(w.entities().get(kRock)->velocity(), c.stored, fmt::format("{}: velocity kept", c.name));
      continue;
    }
    expect_kinds(ev, {"RuntimeBodyChanged", "EntityMoved", "EntityVectorUpdated"}, c.name);
    Check::that(event_at<events::EntityVectorUpdated>(ev, 2, c.name) ==
                    events::EntityVectorUpdated{kRock, *c.reported, {0.0F, 0.0F, 0.25F}},
                fmt::format("{}: vector payload", c.name));
    Check::equal(w.entities().get(kRock)->velocity(), *c.reported, fmt::format("{}: stored velocity", c.name));
  }
}

void player_positions_and_stored_positions() {
  // A NaN rotation keeps the rotation the player object had.
  WorldState w = world_with_player();
  const common::Quaternion turned{0.5F, 0.0F, 0.0F, 0.866F};
  auto first = at(kHomeCell, 85.0F, 7.0F, 0.0F);
  first.rotation = turned;
  (void)w.set_player_position(first);
  auto broken = at(kHomeCell, 86.0F, 7.0F, 0.0F);
  // One NaN component is enough to discard the whole rotation, not just w. Equality with a NaN is
  // false, so the comparisons below could not succeed if the broken value got through.
  broken.rotation.w = std::numeric_limits<float>::quiet_NaN();
  WorldEvents ev = w.set_player_position(broken);
  expect_kinds(ev, {"RuntimeBodyChanged", "EntityMoved"}, "NaN rotation");
  // Expected is the new position with the old rotation: the bad rotation is dropped, but the move
  // to (86, 7) still counts.
  auto expected = broken;
  expected.rotation = turned;
  Check::equal(event_at<events::EntityMoved>(ev, 1, "moved").pos, expected, "previous rotation reported");
  Check::equal(w.player_entity()->position, expected, "previous rotation stored");

  // Known player guid, no player object: the zero quaternion.
  WorldState bare = WorldState::synthetic();
  // Sets the guid alone, which gives a known player whose object has not arrived. A position can
  // reach the world in this state, and there is no earlier rotation to fall back on.
  bare.edit_unchecked([&](auto& parts) { parts.player.guid = kPlayer; });
  ev = bare.set_player_position(broken);
  expected.rotation = common::Quaternion{0.0F, 0.0F, 0.0F, 0.0F};
  Check::equal(event_at<events::EntityMoved>(ev, 1, "no object").pos, expected, "zero rotation");
  Check::that(bare.scene().body(SpatialBodyId::local_player(kPlayer)) != nullptr, "player body placed anyway");
  // Unknown player: nothing at all.
  WorldState nobody = WorldState::synthetic();
  // With no player guid there is no object or body these calls could apply to. The two that build
  // events return empty lists, and update_player_position returns false.
  Check::that(nobody.set_player_position(home()).empty() && !nobody.update_player_position(home()) &&
                  nobody.set_player_vector({1.0F, 0.0F, 0.0F}, {}).empty(),
              "no player: no events");

  // Public updates: a key other than the location is stored for the player and moves nobody.
  add_object(w, kRock, at(kHomeCell, 90.0F, 10.0F, 0.0F));
  const auto lifestone = at(0x7D640013, 10.0F, 20.0F, 30.0F);
  ev.clear();
  const auto before = w.player_entity()->position;
  // The return value says whether the update was consumed, not whether something moved. Key 1 is
  // the location; key 3 is kept in the player's positions or, for other objects, accepted without
  // moving them. False is left for an unknown object.
  Check::that(w.apply_public_position_update(kPlayer, 3, lifestone, ev) && ev.empty(),
              "player key 3: consumed quietly");
  Check::that(w.player().positions.contains(3) && *w.player().positions.get(3) == lifestone, "stored under key 3");
  Check::equal(w.player_entity()->position, before, "player not moved");
  Check::that(w.apply_public_position_update(kRock, 3, lifestone, ev) && ev.empty(), "other key 3: consumed quietly");
  Check::equal(w.entities().get(kRock)->position, at(kHomeCell, 90.0F, 10.0F, 0.0F), "rock not moved");
  Check::that(!w.apply_public_position_update(kChest, 1, lifestone, ev) && ev.empty(), "unknown object: not consumed");
  const auto rock_dest = at(kHomeCell, 91.0F, 11.0F, 0.0F);
  Check::that(w.apply_public_position_update(kRock, 1, rock_dest, ev), "rock location consumed");
  // Clearing ev beforehand is not needed, because the checks above have shown it to be empty.
  // After this report it does hold events, so it is cleared ahead of the player's update.
  expect_kinds(ev, {"RuntimeBodyChanged", "EntityMoved"}, "rock location");
  Check::equal(body_of(w, SpatialBodyId::entity(kRock)).pose, rock_dest, "rock body moved");
  ev.clear();
  Check::that(w.apply_public_position_update(kPlayer, 1, rock_dest, ev), "player location consumed");
  expect_kinds(ev, {"RuntimeBodyChanged", "EntityMoved"}, "player location");
}

// Collects what one named logger writes at debug level while it lives; restores the logger after.
class LogCapture {
 public:
  // Members are initialised in the order they are declared: text_ has to exist before the sink
  // that writes into it, and logger_ before its level is read. The old level is saved here, before
  // the body lowers it to debug.
  explicit LogCapture(std::string_view target)
      : logger_(common::logger(target)),
        sink_(std::make_shared<spdlog::sinks::ostream_sink_mt>(text_)),
        level_(logger_->level()) {
    // The pattern leaves just the message, without time, level or logger name, so scenarios can
    // search for exact text.
    sink_->set_pattern("%v");
    // The logger may be shared, and spdlog does not guard its sink list against changes while
    // another thread logs. Scenarios using this class therefore need that logger to be quiet on
    // other threads when a capture begins and ends.
    logger_->sinks().push_back(sink_);
    logger_->set_level(spdlog::level::debug);
  }
  // A copy would have its own text but share the sink, and each destructor would restore the
  // logger. Copying is deleted so that one object attaches and detaches once.
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  // The sink writes into text_, which is destroyed with this object, so it has to leave the logger
  // first. It is removed by pointer comparison, which leaves the logger's other sinks in place.
  ~LogCapture() {
    auto& sinks = logger_->sinks();
    sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
    logger_->set_level(level_);
  }
  /// Everything written so far, and starts afresh.
  std::string take() {
    // The text is copied out before the stream is emptied. A second call therefore returns just
    // what was logged in between, which lets a scenario check one step at a time.
    std::string out = text_.str();
    text_.str({});
    return out;
  }

 private:
  std::ostringstream text_;
  std::shared_ptr<spdlog::logger> logger_;
  std::shared_ptr<spdlog::sinks::ostream_sink_mt> sink_;
  spdlog::level::level_enum level_;
};

void player_autonomous_positions() {
  // Created before the world and destroyed after it, so the debug messages of every call below are
  // captured. The string has to match the name the mutations log under, or the captured text would
  // stay empty.
  LogCapture log("sorrelwick_world::state::mutations");
  WorldState w = world_with_player();
  w.edit_unchecked([&](auto& parts) {
    parts.player.teleport_sequence = 5;
    parts.player.force_position_sequence = 10;
  });
  game_messages::AutonomousPosition payload;
  payload.guid = kPlayer;
  payload.position = at(kHomeCell, 88.0F, 9.0F, 0.0F);
  payload.server_control_sequence = 7;
  payload.teleport_sequence = 5;
  // The teleport sequences match at 5, and force 9 is older than the player's 10, so the payload
  // is stale. Server control sequence 7 differs from the player's 0 and plays no part in the
  // refusal.
  payload.force_position_sequence = 9;
  Check::that(w.apply_player_autonomous_position(payload).empty(), "stale: nothing");
  Check::equal(w.player_entity()->position, home(), "stale: player in place");
  // Both distances are from (84, 7, 0) to (88, 9, 0): the square root of 20.
  const std::string rejected = log.take();
  // The offsets are 4 and 2, so the distance is sqrt(16 + 4) = 4.472136, printed in full for the
  // body and rounded to 4.47 for the object. The search covers the exact wording: a change to the
  // log format has to be made here too.
  Check::that(rejected.find(fmt::format("player: self AutonomousPosition rejected pos {} runtime_delta=Some(4.472136) "
                                        "auth_delta=4.47m seqs inst=0 server=7 teleport=5 force=9 current "
                                        "teleport=5 force=10 server=0",
                                        payload.position)) != std::string::npos,
              fmt::format("rejection logged, got: {}", rejected));

  // Raising force from 9 to 10 is the sole change to the payload, so equality with the player's
  // sequences is what gets it accepted. A newer sequence is not required.
  payload.force_position_sequence = 10;
  const WorldEvents ev = w.apply_player_autonomous_position(payload);
  expect_kinds(ev, {"SelfAutonomousPosition", "RuntimeBodyChanged", "EntityMoved"}, "equal sequences");
  Check::that(event_at<events::SelfAutonomousPosition>(ev, 0, "autonomous") == events::SelfAutonomousPosition{5, 10, 7},
              "the payload's sequences");
  Check::equal(w.player_entity()->position, payload.position, "player moved");
  // The earlier take emptied the buffer, so an acceptance line found here was written by the
  // second call.
  Check::that(log.take().find("player: self AutonomousPosition accepted pos ") != std::string::npos,
              "acceptance logged");
  // The payload's server control sequence 7 appears in the event but is not stored, and the
  // player's stays 0. The player's sequences remain the reference for judging the next payload.
  Check::that(w.player().teleport_sequence == 5 && w.player().force_position_sequence == 10 &&
                  w.player().server_control_sequence == 0,
              "the player's sequences are not changed");
}

void set_state_reports_doors_and_visibility() {
  const auto kDoor = protocol::kDescriptionFlagDoor;
  struct Case {
    std::string_view name;
    std::uint32_t flags;
    PhysicsState before;
    PhysicsState after;
    std::vector<std::string_view> kinds;
    std::optional<bool> visible;                 ///< EntityVisibilityChanged payload
    std::optional<events::DoorState> door;       ///< DoorStateChanged payload
  };
  // A door is open when ETHEREAL is set, and an update to a door reports its state even if it was
  // closed before. HIDDEN, CLOAKED and NO_DRAW each make an object invisible, and visibility is
  // reported when that overall answer flips: going from NO_DRAW to HIDDEN changes the flags but
  // not the answer.
  const Case cases[] = {
      {"door opens", kDoor, PhysicsState::NONE, PhysicsState::ETHEREAL, {"EntityStateUpdated", "DoorStateChanged"},
       std::nullopt, events::DoorState::Open},
      {"door closes", kDoor, PhysicsState::ETHEREAL, PhysicsState::STATIC, {"EntityStateUpdated", "DoorStateChanged"},
       std::nullopt, events::DoorState::Closed},
      {"closed door hidden", kDoor, PhysicsState::NONE, PhysicsState::HIDDEN,
       {"EntityStateUpdated", "EntityVisibilityChanged", "DoorStateChanged"}, false, events::DoorState::Closed},
      {"not a door turns ethereal", 0, PhysicsState::NONE, PhysicsState::ETHEREAL, {"EntityStateUpdated"},
       std::nullopt, std::nullopt},
      {"cloaked", 0, PhysicsState::NONE, PhysicsState::CLOAKED, {"EntityStateUpdated", "EntityVisibilityChanged"},
       false, std::nullopt},
      {"uncloaked", 0, PhysicsState::CLOAKED, PhysicsState::GRAVITY, {"EntityStateUpdated", "EntityVisibilityChanged"},
       true, std::nullopt},
      {"no-draw becomes hidden", 0, PhysicsState::NO_DRAW, PhysicsState::HIDDEN, {"EntityStateUpdated"}, std::nullopt,
       std::nullopt},
  };
  for (const Case& c : cases) {
    WorldState w = world_with_player();
    auto e = world::entity::Entity::new_(kRock, "Door", at(kHomeCell, 90.0F, 10.0F, 0.0F));
    e.description_flags = c.flags;
    e.physics_state = c.before;
    w.add_entity(std::move(e));
    WorldEvents ev;
    Check::that(w.apply_set_state_update({kRock, c.after, 3, 4}, ev), fmt::format("{}: applied", c.name));
    expect_kinds(ev, c.kinds, c.name);
    Check::that(event_at<events::EntityStateUpdated>(ev, 0, c.name) == events::EntityStateUpdated{kRock, c.after},
                fmt::format("{}: state payload", c.name));
    Check::equal(w.entities().get(kRock)->physics_state, c.after, fmt::format("{}: stored", c.name));
    if (c.visible) {
      Check::that(event_at<events::EntityVisibilityChanged>(ev, 1, c.name) ==
                      events::EntityVisibilityChanged{kRock, *c.visible},
                  fmt::format("{}: visibility payload", c.name));
    }
    if (c.door) {
      // The door report comes last, at index 1 or, when visibility changed too, at index 2.
      // Counting from the end covers both, and the visibility event keeps index 1 whenever it
      // occurs.
      Check::that(event_at<events::DoorStateChanged>(ev, ev.size() - 1, c.name) ==
                      events::DoorStateChanged{kRock, *c.door},
                  fmt::format("{}: door payload", c.name));
    }
  }

  // The player's own state: the instance sequence follows, one event.
  WorldState w = world_with_player();
  WorldEvents ev;
  // The third value, 9, becomes the player's instance sequence, while the fourth, 1, is not
  // checked. The state itself is stored on the player's object as for any other.
  Check::that(w.apply_set_state_update({kPlayer, PhysicsState::GRAVITY, 9, 1}, ev), "player applied");
  expect_kinds(ev, {"EntityStateUpdated"}, "player state");
  Check::that(w.player().instance_sequence == 9 && w.player_entity()->physics_state == PhysicsState::GRAVITY,
              "instance sequence and state stored");
  ev.clear();
  Check::that(!w.apply_set_state_update({kRock, PhysicsState::ETHEREAL, 1, 1}, ev) && ev.empty(), "unknown object");
  WorldState bare = WorldState::synthetic();
  bare.edit_unchecked([&](auto& parts) { parts.player.guid = kPlayer; });
  // The sequence belongs to the player record and is taken without an object, so the call counts
  // as applied. The state has nowhere to go and no event is sent, since a listener could not find
  // the object it names.
  Check::that(bare.apply_set_state_update({kPlayer, PhysicsState::GRAVITY, 4, 1}, ev) && ev.empty() &&
                  bare.player().instance_sequence == 4,
              "player without an object: sequence taken, nothing emitted");
}

void health_fraction_is_clamped_and_change_detected() {
  struct Case {
    std::string_view name;
    float fraction;
    bool changed;
    float stored;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Finite values are clamped into 0 to 1 and stored. NaN and both infinities are refused instead
  // of clamped, so +inf does not become full health. The stored column is not read for refused
  // cases; its 0 is a filler.
  const Case cases[] = {
      {"above 1", 1.5F, true, 1.0F},  {"below 0", -0.25F, true, 0.0F}, {"half", 0.5F, true, 0.5F},
      {"NaN", nan, false, 0.0F},      {"infinite", inf, false, 0.0F},  {"minus infinite", -inf, false, 0.0F},
  };
  for (const Case& c : cases) {
    WorldState w = world_with_player();
    add_object(w, kCreature, at(kHomeCell, 90.0F, 10.0F, 0.0F));
    WorldEvents ev;
    Check::equal(w.update_health_fraction(kCreature, c.fraction, ev), c.changed, fmt::format("{}: changed", c.name));
    if (!c.changed) {
      // A creature that has had no valid report has no fraction at all, which differs from a
      // fraction of 0. A refused value must not turn unknown into dead.
      Check::that(ev.empty() && !w.entities().get(kCreature)->health_fraction(), fmt::format("{}: ignored", c.name));
      continue;
    }
    expect_kinds(ev, {"EntityHealthUpdated"}, c.name);
    Check::that(event_at<events::EntityHealthUpdated>(ev, 0, c.name) ==
                    events::EntityHealthUpdated{kCreature, c.stored},
                fmt::format("{}: payload", c.name));
    Check::that(w.entities().get(kCreature)->health_fraction() == c.stored, fmt::format("{}: stored", c.name));
    // The same value again changes nothing.
    ev.clear();
    // The comparison uses the clamped value: a second 1.5 becomes 1.0 again and equals what is
    // stored. Comparing the raw 1.5 with 1.0 would report a change on every call.
    Check::that(!w.update_health_fraction(kCreature, c.fraction, ev) && ev.empty(),
                fmt::format("{}: second call silent", c.name));
  }

  // The player's Health vital follows the fraction of its maximum.
  WorldState w = world_with_player();
  world::player::VitalRecord health;
  health.vital = common::VitalType::Health;
  health.current_max = 200;
  health.current = 200;
  // The vital has to be present with a maximum before the update, because the new amount is worked
  // out from that maximum. It starts full at 200, so the drop is a real change.
  w.edit_unchecked([&](auto& parts) { parts.player.vitals.insert_or_assign(common::VitalType::Health, health); });
  WorldEvents ev;
  Check::that(w.update_health_fraction(kPlayer, 0.25F, ev), "player changed");
  // For the player one fraction updates two things: the vital goes to 0.25 * 200 = 50 and is
  // reported first, then the object's health. Both have to be settled for the repeated call below
  // to stay silent.
  expect_kinds(ev, {"VitalUpdated", "EntityHealthUpdated"}, "player health");
  Check::equal(event_at<events::VitalUpdated>(ev, 0, "vital").record->current, 50U, "a quarter of 200");
  ev.clear();
  Check::that(!w.update_health_fraction(kPlayer, 0.25F, ev) && ev.empty(), "player: same value silent");
  // The rock was not added to this last world, so it counts as unknown. Valid fractions are used
  // on purpose, which leaves the guid as the reason for the refusal.
  Check::that(!w.update_health_fraction(Guid::null(), 0.5F, ev) && !w.update_health_fraction(kRock, 0.5F, ev) &&
                  ev.empty(),
              "guid 0 and unknown objects are ignored");
}

}  // namespace

// Appends to the caller's list and leaves what is already there. The functions above have internal
// linkage, so a new scenario in this group has to be added here to be reachable. The name is a
// "world/" prefix followed by the function's own name, which keeps a reported failure easy to
// trace.
void register_world_state_scenarios(std::vector<Scenario>& out) {
  out.push_back({"world/synthetic_world_has_empty_tables", synthetic_world_has_empty_tables});
  out.push_back({"world/real_spell_table_through_the_bootstrap", real_spell_table_through_the_bootstrap});
  out.push_back({"world/the_physics_engine_is_shared_with_the_scene", the_physics_engine_is_shared_with_the_scene});
  out.push_back({"world/seeding_the_player", seeding_the_player});
  out.push_back({"world/level_and_derived_stats_read_the_player_object",
                 level_and_derived_stats_read_the_player_object});
  out.push_back({"world/bodies_follow_objects_in_and_out_of_the_world", bodies_follow_objects_in_and_out_of_the_world});
  out.push_back({"world/teleport_suspends_every_body", teleport_suspends_every_body});
  out.push_back({"world/simulating_player_body_keeps_its_pose", simulating_player_body_keeps_its_pose});
  out.push_back({"world/player_grounded_flag_is_cached", player_grounded_flag_is_cached});
  out.push_back({"world/solved_bodies_take_the_solver_mode", solved_bodies_take_the_solver_mode});
  out.push_back({"world/repositioned_player_is_suspended", repositioned_player_is_suspended});
  out.push_back({"world/runtime_bodies_come_only_from_known_state", runtime_bodies_come_only_from_known_state});
  out.push_back({"world/remote_position_packs_by_sequence", remote_position_packs_by_sequence});
  out.push_back({"world/position_packs_and_velocity", position_packs_and_velocity});
  out.push_back({"world/player_positions_and_stored_positions", player_positions_and_stored_positions});
  out.push_back({"world/player_autonomous_positions", player_autonomous_positions});
  out.push_back({"world/set_state_reports_doors_and_visibility", set_state_reports_doors_and_visibility});
  out.push_back({"world/health_fraction_is_clamped_and_change_detected",
                 health_fraction_is_clamped_and_change_detected});
}

}  // namespace sorrelwick::scenarios
