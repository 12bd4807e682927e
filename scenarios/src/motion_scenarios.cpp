// SPDX-License-Identifier: MIT
// Scenarios of motion-table resolution: where the player's motion table comes from and how each
// lookup fails, the self-movement capabilities with their fallbacks and run-rate scalars, the
// solver input of remote and local bodies, and the whole simulation loop that keeps a running
// creature moving between server updates.

#include <cstdint>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "spatial_support.hpp"
#include "sorrelwick/common/properties.hpp"
#include "sorrelwick/common/stats.hpp"
#include "sorrelwick/dat/motion_kinematics.hpp"
#include "sorrelwick/world.hpp"
#include "sorrelwick/protocol/motion_stance.hpp"
#include "sorrelwick/world/entity/entity.hpp"
#include "sorrelwick/world/entity/motion_snapshot.hpp"
#include "sorrelwick/world/events/world_event.hpp"
#include "sorrelwick/world/motion/world_motion.hpp"
#include "sorrelwick/world/spatial/kinematics.hpp"
#include "sorrelwick/world/state/world_state.hpp"

namespace sorrelwick::scenarios {

namespace {

using common::Guid;
using common::SkillType;
using common::Vector3;
using common::WorldPosition;
using dat::MotionCommandKinematics;
using dat::MotionKinematics;
using dat::MotionKinematicsTable;
using spatial_support::expect_near;
using world::entity::Entity;
using world::entity::EntityMotionSnapshot;
using world::entity::OrderedMotionSpeed;
using world::state::WorldState;
using namespace world::motion;
namespace spatial = world::spatial;
namespace events = world::events;

// Checks how motion tables turn into movement, using a small hand-written asset whose tables each
// lack something different. For the player, the entity's data ids lead to a table, the table's
// default stance gives the cycles, and the Run skill with strength and burden gives the rate. For
// other bodies, resolve_body_projection_input() chooses between a grounded basis, a velocity basis
// and none. Scenarios build their worlds with the helpers in the first half, change one input and
// check the fallback, error or basis that follows. The last one drives the same input through the
// stepping of a host.
constexpr float kHalfPi = std::numbers::pi_v<float> / 2;

// The expected error text for an unstored player spells out this guid, so the two have to be
// changed together.
const Guid kPlayer{0x50000001};
const Guid kCreature{0x80000A01};

// The motion tables of the asset built below.
constexpr std::uint32_t kHumanTable = 0x09000001;    // every cycle
constexpr std::uint32_t kRunnerTable = 0x09000002;   // run and turn right only
constexpr std::uint32_t kWalkerTable = 0x09000003;   // walk and turns, no run
constexpr std::uint32_t kStillTable = 0x09000004;    // run, no turns
constexpr std::uint32_t kMissingTable = 0x09000099;  // named by a setup, absent from the asset
constexpr std::uint32_t kHumanSetup = 0x02000001;
constexpr std::uint32_t kBareSetup = 0x02000002;     // no default table
constexpr std::uint32_t kOrphanSetup = 0x02000003;   // default table absent from the asset
// This is the default stance of every table below, and therefore the stance that profiles and
// errors are expected to name.
constexpr std::uint32_t kNonCombat = 0x8000003D;
constexpr std::uint32_t kSwordCombat = 0x8000003E;

// The missing turn rate is an absent value, not a zero one. That difference decides whether a
// fallback applies.
MotionCommandKinematics moving(Vector3 velocity) { return {velocity, std::nullopt}; }
// Turns are rotations about the z axis. In these tables a right turn has a positive rate and a
// left turn a negative one.
MotionCommandKinematics turning(float rate) { return {std::nullopt, Vector3{0, 0, rate}}; }

// An asset as a data build would gather it, written out by hand.
MotionKinematics sample_asset() {
  // Each table leaves out different cycles, so a scenario selects a fallback or a failure simply
  // by naming a table. Changing a speed here changes the numbers expected further down.
  MotionKinematics asset;
  MotionKinematicsTable human(kHumanTable, kNonCombat);
  human.insert_cycle_kinematics(kNonCombat, kMotionWalkForward, moving({1.25F, 0, 0}));
  human.insert_cycle_kinematics(kNonCombat, kMotionRunForward, moving({4.0F, 0, 0}));
  human.insert_cycle_kinematics(kNonCombat, kMotionTurnRight, turning(1.5F));
  human.insert_cycle_kinematics(kNonCombat, kMotionTurnLeft, turning(-1.5F));
  // A slower run in another stance, which the default stance must not pick up.
  human.insert_cycle_kinematics(kSwordCombat, kMotionRunForward, moving({3.0F, 0, 0}));
  asset.tables.insert_or_assign(kHumanTable, human);

  // Has neither a walk nor a left turn. Both can be derived from what is there, so capabilities
  // still resolve from this table.
  MotionKinematicsTable runner(kRunnerTable, kNonCombat);
  runner.insert_cycle_kinematics(kNonCombat, kMotionRunForward, moving({5.0F, 0, 0}));
  runner.insert_cycle_kinematics(kNonCombat, kMotionTurnRight, turning(2.0F));
  asset.tables.insert_or_assign(kRunnerTable, runner);

  // Has a walk and a left turn but no run, and a walk does not stand in for a run. The turn is
  // there so that the run is the only thing missing.
  MotionKinematicsTable walker(kWalkerTable, kNonCombat);
  walker.insert_cycle_kinematics(kNonCombat, kMotionWalkForward, moving({1.0F, 0, 0}));
  walker.insert_cycle_kinematics(kNonCombat, kMotionTurnLeft, turning(-1.0F));
  asset.tables.insert_or_assign(kWalkerTable, walker);

  // Has a run but no turn in either direction, so there is no side to mirror and the turn is what
  // fails.
  MotionKinematicsTable still(kStillTable, kNonCombat);
  still.insert_cycle_kinematics(kNonCombat, kMotionRunForward, moving({4.0F, 0, 0}));
  asset.tables.insert_or_assign(kStillTable, still);

  asset.setup_defaults.insert_or_assign(kHumanSetup, kHumanTable);
  // Points at a table that is never inserted, while kBareSetup gets no entry at all. The two gaps
  // lead to different errors: a missing table and a missing default.
  asset.setup_defaults.insert_or_assign(kOrphanSetup, kMissingTable);
  return asset;
}

// Holds the asset but no player and no entity, so it also serves as the starting point for the
// earliest lookup failures.
WorldState world_with_asset() {
  WorldState world = WorldState::synthetic();
  world.set_motion_kinematics(sample_asset());
  return world;
}

// The heading is in radians, and π/2 faces north along the positive y axis. All positions made
// here lie in one cell at height zero.
WorldPosition at_heading(float x, float y, float heading) {
  return WorldPosition{0x01020001, {x, y, 0}, spatial::rotation_from_heading(heading)};
}

// A player object naming its motion table through data ids 1 and 2 (each when given).
WorldState world_with_player(std::optional<std::uint32_t> setup, std::optional<std::uint32_t> table) {
  // No Run skill is set here. A scenario that resolves capabilities must add one, or the run rate
  // is unavailable.
  WorldState world = world_with_asset();
  world.seed_local_player_entity(kPlayer, "Runner", at_heading(10, 20, kHalfPi));
  // An id that is not given stays absent from the properties instead of being stored as zero,
  // because absence is what moves the lookup on to its next source.
  world.modify_entity(kPlayer, [&](auto& me) {
    if (setup) {
      me.properties.data_ids().insert_or_assign(kSetupModelDataId, *setup);
    }
    if (table) {
      me.properties.data_ids().insert_or_assign(kMotionTableDataId, *table);
    }
  });
  return world;
}

// Writes the record straight into the player's state without sending a message. A second call for
// the same world replaces the first value.
void set_run_skill(WorldState& world, std::uint32_t current) {
  world::player::SkillRecord record;
  record.skill = SkillType::Run;
  record.current = current;
  world.edit_unchecked([&](auto& parts) { parts.player.skills.insert_or_assign(SkillType::Run, record); });
}

// Without this call the player has no strength record, which the run-rate cases treat separately
// from a strength of 0.
void set_strength(WorldState& world, std::uint32_t current) {
  world::player::AttributeRecord record;
  record.attribute = common::AttributeType::Strength;
  record.current = current;
  world.edit_unchecked([&](auto& parts) {
    parts.player.attributes.insert_or_assign(common::AttributeType::Strength, record);
  });
}

// Puts an object of `burden` into the player's main pack.
void carry(WorldState& world, Guid guid, std::int32_t burden) {
  // The burden is an integer property of the item itself, so the run rate can only count it by
  // finding the object behind the inventory guid.
  Entity item = Entity::new_(guid, "Stone", WorldPosition{});
  item.properties.ints().insert_or_assign(common::PropertyInt::EncumbranceVal, burden);
  item.properties.instance_ids().insert_or_assign(common::PropertyInstanceId::Container, kPlayer);
  world.add_entity(std::move(item));
  // Storing the object and listing its guid in the inventory are separate steps. The case of the
  // unknown item takes only the second one.
  world.add_to_player_inventory(guid);
}

// For worlds in which resolving must succeed: a failure ends the scenario with the error's own
// text, so callers can use the result without checking it.
SelfMovementCapabilities expect_capabilities(const WorldState& world, std::string_view what) {
  auto result = resolve_self_movement_capabilities(world);
  if (!result) {
    Check::fail(fmt::format("{}: {}", what, result.error().to_string()));
  }
  return *result;
}

// The two sources lead to tables with different run speeds, 4 for the human and 5 for the runner,
// so the velocity confirms which table was read.
void player_table_from_direct_property() {
  // Data id 2 wins over the setup's default.
  const WorldState world = world_with_player(kHumanSetup, kRunnerTable);
  const auto resolution = support::expect_ok(resolve_player_motion_table_profile(world), "both data ids");
  Check::equal(resolution.source, PlayerMotionTableSource::direct_property(kRunnerTable), "source");
  Check::equal(resolution.movement_profile.motion_table_id, kRunnerTable, "table");
  Check::equal(resolution.movement_profile.stance, kNonCombat, "the table's default stance");
  Check::that(resolution.movement_profile.run_forward == moving({5.0F, 0, 0}), "the runner's run cycle");
  // The profile reports gaps as they are. Filling them, as walk_and_turn_fallbacks() shows,
  // belongs to the capabilities built on top of it.
  Check::that(!resolution.movement_profile.walk_forward && !resolution.movement_profile.turn_left,
              "cycles the table lacks are absent");
}

// The source records both the setup and the table it led to, so a caller can tell this route from
// a table named directly.
void player_table_from_setup_default() {
  const WorldState world = world_with_player(kHumanSetup, std::nullopt);
  const auto resolution = support::expect_ok(resolve_player_motion_table_profile(world), "setup only");
  Check::equal(resolution.source, PlayerMotionTableSource::setup_model_default(kHumanSetup, kHumanTable), "source");
  const MotionTableMovementProfile& p = resolution.movement_profile;
  // The run has to be 4: the same table holds a run of 3 under the sword stance, which is not its
  // default.
  Check::that(p.walk_forward == moving({1.25F, 0, 0}) && p.run_forward == moving({4.0F, 0, 0}) &&
                  p.turn_right == turning(1.5F) && p.turn_left == turning(-1.5F),
              "all four cycles of the default stance");
}

// The cases follow the lookup step by step: player guid, stored entity, data ids, the setup's
// default, and finally the table in the asset. Each world gets one step further than the one
// before, except that the last two end at the same missing table by different routes.
void player_table_lookup_errors() {
  struct Case {
    std::string what;
    WorldState world;
    std::string text;
  };
  std::vector<Case> cases;
  cases.push_back({"no player", world_with_asset(), "player guid is unavailable"});
  WorldState unstored = world_with_asset();
  // Sets the player's guid without adding an entity, which gets past the first failure and stops
  // at the second.
  unstored.edit_unchecked([&](auto& parts) { parts.player.guid = kPlayer; });
  cases.push_back({"player not stored", std::move(unstored), "player entity 0x50000001 is unavailable"});
  cases.push_back({"neither data id", world_with_player(std::nullopt, std::nullopt),
                   "player has no motion-table or setup-model source"});
  cases.push_back({"setup without default", world_with_player(kBareSetup, std::nullopt),
                   "setup model 0x02000002 did not define a default motion table"});
  cases.push_back({"table named directly, absent", world_with_player(std::nullopt, kMissingTable),
                   "motion table 0x09000099 is missing from the required motion-kinematics asset"});
  cases.push_back({"table of the setup, absent", world_with_player(kOrphanSetup, std::nullopt),
                   "motion table 0x09000099 is missing from the required motion-kinematics asset"});
  for (const Case& c : cases) {
    // A table missing from the asset gives the same text whether it was named directly or through
    // a setup.
    support::expect_error(resolve_player_motion_table_profile(c.world), c.text, c.what);
  }

  // The setup error carries the setup's id.
  const auto error = resolve_player_motion_table_profile(world_with_player(kBareSetup, std::nullopt)).error();
  const auto* setup = error.get_if<PlayerMotionTableLookupError::SetupModelMissingDefaultMotionTable>();
  Check::that(setup != nullptr && setup->setup_model_id == kBareSetup, "setup id in the error");

  // The capabilities wrap the same error twice.
  WorldState world = world_with_player(kBareSetup, std::nullopt);
  // With the skill present the run rate can be worked out, so the table lookup is the only thing
  // left to fail.
  set_run_skill(world, 100);
  const auto capabilities = resolve_self_movement_capabilities(world);
  Check::that(!capabilities, "capabilities fail too");
  // The pointers taken from here on refer into `capabilities`, which therefore has to stay alive
  // until the last check.
  const auto* kinematics = capabilities.error().get_if<SelfMovementCapabilitiesError::Kinematics>();
  Check::that(kinematics != nullptr, "a kinematics error");
  // Unwraps the second layer. The innermost error must equal the one from the direct lookup above,
  // including the setup's id.
  const auto* lookup = kinematics->error.get_if<SelfMovementKinematicsError::MotionTableLookup>();
  Check::that(lookup != nullptr && lookup->error == error, "wrapping the lookup error");
}

// Checks each field of the resolved capabilities against the human table, which needs no fallback
// because it has all four cycles.
void run_speed_comes_from_the_default_stance() {
  WorldState world = world_with_player(kHumanSetup, std::nullopt);
  set_run_skill(world, 800);
  const SelfMovementCapabilities c = expect_capabilities(world, "human");
  // The velocity stays at the table's 4 even though the run rate is 4.5. The two are returned side
  // by side, and the scalar is not multiplied in.
  Check::equal(c.kinematics.base_run_forward_velocity, Vector3{4.0F, 0, 0}, "run velocity (not the sword stance's)");
  Check::equal(c.kinematics.base_walk_forward_velocity, Vector3{1.25F, 0, 0}, "walk velocity");
  Check::equal(c.kinematics.base_turn_right_omega, Vector3{0, 0, 1.5F}, "turn right");
  Check::equal(c.kinematics.base_turn_left_omega, Vector3{0, 0, -1.5F}, "turn left");
  Check::equal(c.kinematics.source, PlayerMotionTableSource::setup_model_default(kHumanSetup, kHumanTable), "source");
  Check::equal(c.kinematics.motion_table_id, kHumanTable, "table");
  Check::equal(c.kinematics.stance, kNonCombat, "stance");
  // This player has no strength record and still gets the full rate, so at Run 800 strength is not
  // needed.
  Check::equal(c.run_rate_scalar, 4.5F, "run rate");
}

// The override has to be consulted before anything is derived, because this world could not get
// past the first lookup step.
void override_wins_even_without_a_player() {
  WorldState world = world_with_asset();  // no player, no Run skill
  SelfMovementCapabilities fixed;
  fixed.kinematics.source = PlayerMotionTableSource::direct_property(0x09000777);
  // This table is not in the asset, so the result also shows that an override's table id is not
  // checked against it.
  fixed.kinematics.motion_table_id = 0x09000777;
  fixed.kinematics.base_run_forward_velocity = {9, 0, 0};
  fixed.run_rate_scalar = 3.25F;
  // Confirms that the world cannot resolve by itself, so the success below is due to the override
  // alone.
  Check::that(!resolve_self_movement_capabilities(world), "nothing to derive from");
  world.set_self_movement_override(fixed);
  Check::that(expect_capabilities(world, "override") == fixed, "the override comes back unchanged");
}

// A missing walk takes the run velocity, and a missing turn takes the opposite of the other one.
// Both directions of mirroring are tested, each with its own table.
void walk_and_turn_fallbacks() {
  WorldState world = world_with_player(std::nullopt, kRunnerTable);
  set_run_skill(world, 800);
  const SelfMovementCapabilities c = expect_capabilities(world, "runner");
  // The runner has only a run of 5, so the walk is 5 as well and is not reduced.
  Check::equal(c.kinematics.base_walk_forward_velocity, Vector3{5.0F, 0, 0}, "walks at run speed");
  Check::equal(c.kinematics.base_turn_right_omega, Vector3{0, 0, 2.0F}, "turn right as given");
  Check::equal(c.kinematics.base_turn_left_omega, Vector3{0, 0, -2.0F}, "turn left mirrors turn right");

  // Only a left turn: the right turn mirrors it.
  MotionKinematics asset = sample_asset();
  // Extends a fresh copy of the asset with a table that has a left turn of -0.5 and no right turn;
  // mirrored, that gives 0.5.
  MotionKinematicsTable lefty(0x09000005, kNonCombat);
  lefty.insert_cycle_kinematics(kNonCombat, kMotionRunForward, moving({4.0F, 0, 0}));
  lefty.insert_cycle_kinematics(kNonCombat, kMotionTurnLeft, turning(-0.5F));
  asset.tables.insert_or_assign(0x09000005, lefty);
  // Swaps the asset within the same world. The player keeps the Run skill set above, so only the
  // table id still has to be changed.
  world.set_motion_kinematics(asset);
  world.modify_entity(kPlayer, [&](auto& e) {
    e.properties.data_ids().insert_or_assign(kMotionTableDataId, 0x09000005);
  });
  const SelfMovementCapabilities l = expect_capabilities(world, "lefty");
  Check::equal(l.kinematics.base_turn_right_omega, Vector3{0, 0, 0.5F}, "turn right mirrors turn left");
  Check::equal(l.kinematics.base_turn_left_omega, Vector3{0, 0, -0.5F}, "turn left as given");
}

// Shows where the fallbacks end: a run must be in the table itself, and at least one turn
// direction must exist.
void missing_run_or_turn_names_what_is_missing() {
  struct Case {
    std::uint32_t table;
    RequiredSelfMovementKinematics kind;
    std::string_view label;
  };
  const Case cases[] = {
      {kWalkerTable, RequiredSelfMovementKinematics::RunForwardVelocity, "run-forward velocity"},
      {kStillTable, RequiredSelfMovementKinematics::TurnOmega, "turn omega"},
  };
  for (const Case& c : cases) {
    WorldState world = world_with_player(std::nullopt, c.table);
    // The skill is set so that the result can fail only on the table's cycles and not on the run
    // rate.
    set_run_skill(world, 300);
    const auto result = resolve_self_movement_capabilities(world);
    Check::that(!result, fmt::format("table 0x{:08X} fails", c.table));
    const auto* kinematics = result.error().get_if<SelfMovementCapabilitiesError::Kinematics>();
    Check::that(kinematics != nullptr, "a kinematics error");
    // The error names the table, the stance and the missing part, and the checks below compare
    // each of them with the case.
    const auto* missing = kinematics->error.get_if<SelfMovementKinematicsError::MissingRequiredKinematics>();
    Check::that(missing != nullptr, "missing kinematics");
    Check::equal(missing->motion_table_id, c.table, "table id");
    Check::equal(missing->stance, kNonCombat, "stance");
    Check::equal(missing->kind, c.kind, "kind");
    Check::equal(missing->kind_label, c.label, "label");
  }
}

// Covers the two ways to a rate: from Run 800 upwards it is 4.5 whatever the load, and below that
// it depends on strength and burden. When the burden cannot be worked out, the rate falls to 1.
void run_rate_scalars() {
  struct Case {
    std::string what;
    // 799 and 800 sit on either side of the limit. Without strength, 800 or more still gives 4.5,
    // while 799 gives 1.
    std::uint32_t run;
    std::optional<std::uint32_t> strength;
    // Divided by the capacity of 15000, a burden of 30000 gives exactly 2, where the rate has
    // already dropped to 1. A burden of 40000 is about 2.67 and does not slow down a player with
    // Run 800.
    std::int32_t carried;         // burden in the main pack
    bool unknown_item = false;    // an inventory guid with no object
    float expected;
  };
  // Strength 100 carries 15000.
  const Case cases[] = {
      {"Run 800, overloaded", 800, 100, 40000, false, 4.5F},
      {"Run 1000, no strength", 1000, std::nullopt, 0, false, 4.5F},
      {"Run 200, nothing carried", 200, 100, 0, false, 2.375F},
      {"Run 200, burden ratio exactly 2", 200, 100, 30000, false, 1.0F},
      {"Run 200, burden ratio 3", 200, 100, 45000, false, 1.0F},
      {"Run 799, no strength", 799, std::nullopt, 0, false, 1.0F},
      {"Run 200, strength 0", 200, 0, 0, false, 1.0F},
      {"Run 200, unknown inventory item", 200, 100, 0, true, 1.0F},
  };
  for (const Case& c : cases) {
    WorldState world = world_with_player(kHumanSetup, std::nullopt);
    set_run_skill(world, c.run);
    // An absent strength adds no record, while 0 adds one with that value. Both end at a rate of 1
    // for the skills tested here.
    if (c.strength) {
      set_strength(world, *c.strength);
    }
    if (c.carried != 0) {
      carry(world, Guid{0x70000001}, c.carried);
    }
    // Lists a guid with no object behind it, so the total burden is unknown. The expected rate is
    // 1, not the 2.375 of an empty pack.
    if (c.unknown_item) {
      world.add_to_player_inventory(Guid{0x7000FFFF});
    }
    Check::equal(expect_capabilities(world, c.what).run_rate_scalar, c.expected, c.what);
  }

  // A missing skill is an error and not a rate of 1, unlike a missing strength.
  WorldState no_skill = world_with_player(kHumanSetup, std::nullopt);
  support::expect_error(resolve_self_movement_capabilities(no_skill), "run rate is unavailable", "no Run skill");
}

EntityMotionSnapshot running_snapshot(std::optional<float> speed, std::optional<float> turn_speed) {
  EntityMotionSnapshot s;
  s.current_style = protocol::MotionStance::NonCombat;
  s.forward_command = kCommandRunForward;
  if (speed) {
    s.forward_speed = OrderedMotionSpeed::from_f32(*speed);
  }
  // The turn command and its speed are set together, so without a turn speed the snapshot
  // describes a straight run.
  if (turn_speed) {
    s.turn_command = kCommandTurnRight;
    s.turn_speed = OrderedMotionSpeed::from_f32(*turn_speed);
  }
  return s;
}

// A remote creature of the human setup standing in the world at (10, 20) facing north.
WorldState world_with_creature(const std::optional<EntityMotionSnapshot>& snapshot) {
  // The creature gets its table only through the setup's default. It has no velocity of its own,
  // so any movement in the solver input has to come from the snapshot.
  WorldState world = world_with_asset();
  Entity creature = Entity::new_(kCreature, "Drudge", at_heading(10, 20, kHalfPi));
  creature.properties.data_ids().insert_or_assign(kSetupModelDataId, kHumanSetup);
  creature.motion_snapshot = snapshot;
  world.add_entity(std::move(creature));
  return world;
}

// Returns a reference into `input`, so callers must pass an input that outlives the result.
const spatial::SolveProjectionBasis::GroundedMotion& expect_grounded(const spatial::BodyProjectionInput& input,
                                                                     std::string_view what) {
  // An absent basis and a basis of another kind both end up as a null pointer here and fail with
  // the same message.
  const auto* grounded = input.basis ? input.basis->get_if<spatial::SolveProjectionBasis::GroundedMotion>() : nullptr;
  if (grounded == nullptr) {
    Check::fail(fmt::format("{}: expected a grounded basis", what));
  }
  return *grounded;
}

// The speeds of the snapshot are expected as they stand: 3.5 forward, not 3.5 times the table's 4,
// and 0.75 for the turn, not scaled by 1.5.
void grounded_remote_runs_from_its_snapshot() {
  const WorldState world = world_with_creature(running_snapshot(3.5F, 0.75F));
  const spatial::SpatialBodyId id = spatial::SpatialBodyId::entity(kCreature);
  const auto input = resolve_body_projection_input(world, id);
  Check::that(input.has_value(), "an input");
  Check::equal(input->body_id, id, "body id");
  Check::equal(input->pose, at_heading(10, 20, kHalfPi), "pose");
  // Unknown contact is enough for the grounded basis; only a body known to be airborne is treated
  // differently in the next scenario.
  Check::equal(input->contact, spatial::ContactState::Unknown, "contact");
  const auto& grounded = expect_grounded(*input, "running and turning");
  Check::equal(grounded.desired_local_velocity, Vector3{3.5F, 0, 0}, "desired local velocity");
  Check::equal(grounded.desired_local_omega, Vector3{0, 0, 0.75F}, "desired local omega");
  // The entity's own velocity is zero, which rules it out as the source of the 3.5.
  Check::equal(world.entities().get(kCreature)->velocity(), Vector3{}, "no vector update from the server");
}

// Uses the same running snapshot as the grounded case, but with the body in the air. The 3.5 must
// then be ignored in favour of the entity's own velocity and turn rate.
void airborne_body_moves_by_its_velocity() {
  WorldState world = world_with_creature(running_snapshot(3.5F, std::nullopt));
  world.modify_entity(kCreature, [](auto& creature) {
    creature.set_velocity({0, 0, 4});
    creature.set_omega({0, 0, 0.5F});
  });
  const spatial::SpatialBodyId id = spatial::SpatialBodyId::entity(kCreature);
  // The contact belongs to the body in the scene, not to the entity, so it is changed there. The
  // returned flag confirms that a body was found to change.
  Check::that(world.edit_unchecked([&](auto& parts) {
    return parts.scene.apply_runtime_body_contact(id, spatial::ContactState::Airborne);
  }), "body in the air");
  const auto input = resolve_body_projection_input(world, id);
  Check::that(input && input->basis, "an input with a basis");
  const auto* velocity = input->basis->get_if<spatial::SolveProjectionBasis::Velocity>();
  Check::that(velocity != nullptr, "a velocity basis");
  Check::equal(velocity->velocity, Vector3{0, 0, 4}, "velocity");
  Check::equal(velocity->omega, Vector3{0, 0, 0.5F}, "omega");
  Check::equal(input->contact, spatial::ContactState::Airborne, "contact");
}

// Goes through the reasons why a creature is not driven by its snapshot. What is left then depends
// on its velocity: a velocity basis if it moves, none if it is at rest.
void bodies_that_do_not_run_under_their_motion() {
  const spatial::SpatialBodyId id = spatial::SpatialBodyId::entity(kCreature);
  // Dereferences the input, so it suits only bodies that have one. A missing basis inside an input
  // is a different result from no input at all, which the last two checks test.
  const auto basis_of = [&](const WorldState& world) { return resolve_body_projection_input(world, id)->basis; };

  // At rest with no snapshot: no basis at all.
  Check::that(!basis_of(world_with_creature(std::nullopt)), "at rest: no basis");

  // Dead: the motion is not driven, and a creature at rest gets no basis.
  EntityMotionSnapshot dead;
  dead.forward_command = static_cast<std::uint16_t>(protocol::InterpretedMotionCommand::DEAD);
  Check::that(!basis_of(world_with_creature(dead)), "dead: no basis");

  // Turning to a directive: falls back to its velocity.
  EntityMotionSnapshot directed = running_snapshot(3.5F, std::nullopt);
  directed.directive = world::entity::EntityMotionDirective{
      world::entity::EntityMotionDirective::TurnToHeading{OrderedMotionSpeed::from_f32(90), OrderedMotionSpeed::from_f32(1)}};
  WorldState world = world_with_creature(directed);
  // The creature needs a velocity here, because at rest it would get no basis and the fallback
  // could not be seen.
  world.modify_entity(kCreature, [&](auto& e) { e.set_velocity({1, 0, 0}); });
  const auto basis = basis_of(world);
  Check::that(basis && basis->get_if<spatial::SolveProjectionBasis::Velocity>() != nullptr &&
                  basis->get_if<spatial::SolveProjectionBasis::Velocity>()->velocity == Vector3{1, 0, 0},
              "directive: velocity basis");

  // A creature whose setup has no default table has no motion table: its velocity is used.
  WorldState bare = world_with_creature(running_snapshot(3.5F, std::nullopt));
  // Replaces the human setup with one that has no default table. The running snapshot remains, but
  // without a table it is not used, and the creature is at rest.
  bare.modify_entity(kCreature, [&](auto& e) {
    e.properties.data_ids().insert_or_assign(kSetupModelDataId, kBareSetup);
  });
  Check::that(!basis_of(bare), "no table and at rest: no basis");

  // Ephemeral bodies and unknown guids give nothing.
  Check::that(!resolve_body_projection_input(world, spatial::SpatialBodyId::ephemeral(1)), "ephemeral");
  Check::that(!resolve_body_projection_input(world, spatial::SpatialBodyId::entity(Guid{0x80000BBB})), "unknown");
}

// The player's snapshot says it is running, but it must not drive the player's body. Unlike a
// remote creature at rest, the local player also gets a velocity basis when its velocity is zero.
void local_player_always_moves_by_velocity() {
  WorldState world = world_with_player(kHumanSetup, std::nullopt);
  world.modify_entity(kPlayer, [&](auto& e) { e.motion_snapshot = running_snapshot(3.5F, std::nullopt); });
  const auto input = resolve_body_projection_input(world, spatial::SpatialBodyId::local_player(kPlayer));
  Check::that(input && input->basis, "the player has a basis");
  const auto* velocity = input->basis->get_if<spatial::SolveProjectionBasis::Velocity>();
  Check::that(velocity != nullptr, "a velocity basis, even while running");
  Check::equal(velocity->velocity, Vector3{}, "zero velocity");
  Check::equal(velocity->omega, Vector3{}, "zero omega");
}

// Ties the solver input to the host's stepping: the input is checked before each step, and the
// position reached is checked after both.
void remote_creature_keeps_running_between_updates() {
  // A creature seen running north at 3.5 m/s. The server sends nothing more; the host steps the
  // simulation twice by half a second.
  World host = World::from_state(world_with_creature(running_snapshot(3.5F, std::nullopt)));
  WorldState& world = host.state();
  const spatial::SpatialBodyId id = spatial::SpatialBodyId::entity(kCreature);
  // A copy of the position as the server last gave it, kept for comparison after the body has
  // moved on.
  const WorldPosition start = world.entities().get(kCreature)->position;

  for (int step = 0; step < 2; ++step) {
    Check::equal(world.scene().runtime_body_views().size(), std::size_t{1}, "one body to step");
    const auto input = resolve_body_projection_input(world, id);
    Check::that(input.has_value(), "the body has a solver input");
    // Only the check matters here, so the returned reference is dropped. It shows that the second
    // step still works from the snapshot after the first has moved the body.
    expect_grounded(*input, fmt::format("step {}", step));
    events::WorldEvents ev;
    host.step(0.5, ev);
    // The size is tested before the first event is read. It also shows that stepping does not
    // report a move of the entity itself.
    Check::that(ev.size() == 1 && std::get<events::RuntimeBodyChanged>(ev.front()).body_id == id,
                "only RuntimeBodyChanged");
  }

  const spatial::SpatialBody* body = world.scene().body(id);
  Check::that(body != nullptr, "the body is still there");
  // Facing north (heading π/2): 3.5 m/s for one second is 3.5 m up the y axis.
  expect_near(body->pose.coords, {10, 23.5F, 0}, 1e-4F, "pose after one second");
  // Compares only the upper 16 bits, 0x01020000 here, so the cell in the lower half may change as
  // the body moves.
  Check::equal(body->pose.landblock_id & 0xFFFF0000U, start.landblock_id & 0xFFFF0000U, "same landblock");
  expect_near(body->pose.rotation.to_heading(), kHalfPi, 1e-6F, "heading kept");
  Check::equal(body->sampling.mode, spatial::SpatialSampleMode::SimulatingVelocity, "simulating");
  // Simulation moves the body and leaves the entity alone. Code that wants the current place has
  // to ask for the runtime pose, which the next check compares with the body's.
  Check::equal(world.entities().get(kCreature)->position, start, "the entity keeps the server's position");
  Check::that(world.runtime_pose_for_guid(kCreature) == body->pose, "the runtime pose is the body's");
}

}  // namespace

// Appends to `out` without touching earlier entries. The functions above are local to this source
// file, so a new scenario can be run only once it is listed here.
void register_motion_scenarios(std::vector<Scenario>& out) {
  out.push_back({"motion/player_table_from_direct_property", player_table_from_direct_property});
  out.push_back({"motion/player_table_from_setup_default", player_table_from_setup_default});
  out.push_back({"motion/player_table_lookup_errors", player_table_lookup_errors});
  out.push_back({"motion/run_speed_comes_from_the_default_stance", run_speed_comes_from_the_default_stance});
  out.push_back({"motion/override_wins_even_without_a_player", override_wins_even_without_a_player});
  out.push_back({"motion/walk_and_turn_fallbacks", walk_and_turn_fallbacks});
  out.push_back({"motion/missing_run_or_turn_names_what_is_missing", missing_run_or_turn_names_what_is_missing});
  out.push_back({"motion/run_rate_scalars", run_rate_scalars});
  out.push_back({"motion/grounded_remote_runs_from_its_snapshot", grounded_remote_runs_from_its_snapshot});
  out.push_back({"motion/airborne_body_moves_by_its_velocity", airborne_body_moves_by_its_velocity});
  out.push_back({"motion/bodies_that_do_not_run_under_their_motion", bodies_that_do_not_run_under_their_motion});
  out.push_back({"motion/local_player_always_moves_by_velocity", local_player_always_moves_by_velocity});
  out.push_back({"motion/remote_creature_keeps_running_between_updates", remote_creature_keeps_running_between_updates});
}

}  // namespace sorrelwick::scenarios
