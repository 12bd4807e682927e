// SPDX-License-Identifier: MIT
// Scenarios of the position, vector and motion messages of other objects, driven through the
// message entry point: motion reports only on change, turns that face a heading or a target,
// vector updates that no sequence holds back, autonomous positions of others, and the player's
// stored positions under keys other than the location.

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "message_support.hpp"
#include "sorrelwick/common/quaternion.hpp"
#include "sorrelwick/common/vector3.hpp"
#include "sorrelwick/protocol/movement_data.hpp"
#include "sorrelwick/protocol/object_description.hpp"
#include "sorrelwick/protocol/turn_to.hpp"
#include "sorrelwick/world/spatial/body_id.hpp"
#include "world_support.hpp"

namespace sorrelwick::scenarios {

namespace {

using namespace world_support;  // NOLINT(google-build-using-namespace): scenario-local helpers
using common::Quaternion;
using common::Vector3;
using message_support::drive;
using protocol::GameMessage;
using world::spatial::SpatialBodyId;
namespace events = world::events;
namespace msg = protocol::game_messages;
namespace seq = protocol::object_sequence;

constexpr float kPi = std::numbers::pi_v<float>;
// NaN makes every ordered comparison false, so a plain "below the limit" test does not catch it;
// the turn scenarios therefore give it its own cases.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
/// The landblock north of `kHomeCell`'s.
constexpr std::uint32_t kNorthCell = 0xA9B50001;
/// A rotation no turn in these scenarios produces, so that an untouched rotation shows.
constexpr Quaternion kTurned{0.92388F, 0.0F, 0.0F, 0.38268F};

/// Describes `guid` at `pos` with the given sequence counters and lets the world create it.
void create(WorldState& w, Guid guid, const WorldPosition& pos, const protocol::ObjectSequences& sequences = {}) {
  // The events of the creation are dropped here, so the scenarios check only what their own
  // messages produce.
  auto d = protocol::ObjectDescriptionData::with_guid(guid);
  d.public_description.name = fmt::format("object {}", guid);
  d.position = pos;
  d.sequences = sequences;
  drive(w, msg::ObjectCreate{std::move(d)});
}

// The server control sequence is 1 in every message, so when several motions go to one object,
// only their content tells them apart.
GameMessage motion(Guid guid, protocol::MovementTypeData movement) {
  msg::UpdateMotion m;
  m.movement.movement = std::move(movement);
  m.movement.guid = guid;
  m.movement.server_control_sequence = 1;
  return m;
}

/// A general movement with a style, a forward command and optionally a forward speed; without
/// style and command it is the empty state, which yields no snapshot.
protocol::MovementInvalid interpreted(std::optional<std::uint16_t> style, std::optional<std::uint16_t> forward,
                                      std::optional<float> speed = std::nullopt) {
  protocol::MovementInvalid m;
  m.state.current_style = style;
  m.state.forward_command = forward;
  m.state.forward_speed = speed;
  // The flags are derived from which optionals are set, so this has to follow the three
  // assignments above. A field set later would be missing from the flags.
  m.state.flags = m.state.presence_flags();
  return m;
}

// The heading, in radians, travels inside the turn parameters here, while `turn_to_object` carries
// it beside them.
protocol::TurnToHeading turn_to_heading(float heading) {
  return protocol::TurnToHeading{protocol::TurnToParameters{0, 1.0F, heading}};
}

// The heading under test goes into the outer field and the nested parameters keep heading 0, so a
// result that follows `heading` can only have come from the outer one.
protocol::TurnToObject turn_to_object(Guid target, float heading) {
  return protocol::TurnToObject{target, heading, protocol::TurnToParameters{0, 1.0F, 0.0F}};
}

/// Fails unless `r` is a yaw with w within 1e-4 of `w` and z within 1e-4 of `z`.
void expect_yaw(const Quaternion& r, float w, float z, std::string_view what) {
  // x and y must be exactly zero; only w and z get a tolerance. A quaternion and its negation
  // describe the same rotation, but this check tells them apart: (-0.7071, 0, 0, 0.7071) fails
  // against w 0.7071, z -0.7071. A NaN component fails too, because its comparison is false.
  Check::that(std::fabs(r.w - w) < 1e-4F && r.x == 0.0F && r.y == 0.0F && std::fabs(r.z - z) < 1e-4F,
              fmt::format("{}: expected w {} z {}, got ({}, {}, {}, {})", what, w, z, r.w, r.x, r.y, r.z));
}

// All steps run in order against one world, and each expectation depends on the motion the step
// before it left cached. Reordering or removing a step changes what the next one must report.
void motion_reports_only_changes() {
  WorldState w = world_with_player();
  create(w, kCreature, at(kHomeCell, 80.0F, 5.0F, 0.0F));
  // Fetched once and read again after each message, so the checks see the live entity. This relies
  // on the entity staying in place while the motions are handled.
  const auto* creature = w.entities().get(kCreature);
  struct Step {
    std::string_view name;
    protocol::MovementInvalid movement;
    // The exact event kinds in order; an empty list means the message must produce no event at
    // all.
    std::vector<std::string_view> kinds;
    // Whether the entity holds a motion snapshot after the step, which is not the same as whether
    // the step reported something: the repeated motion is silent but stays cached.
    bool cached;
  };
  const Step steps[] = {
      {"running", interpreted(0x3D, 0x07, 1.5F), {"RuntimeBodyChanged", "EntityMotionUpdated"}, true},
      {"the same motion again", interpreted(0x3D, 0x07, 1.5F), {}, true},
      // -0 and +0 compare equal as numbers but not as bit patterns.
      {"speed +0", interpreted(0x3D, 0x07, 0.0F), {"RuntimeBodyChanged", "EntityMotionUpdated"}, true},
      {"speed -0", interpreted(0x3D, 0x07, -0.0F), {"RuntimeBodyChanged", "EntityMotionUpdated"}, true},
      {"no snapshot clears the cached one", interpreted(std::nullopt, std::nullopt),
       {"RuntimeBodyChanged", "EntityMotionUpdated"}, false},
      {"still none: nothing to report", interpreted(std::nullopt, std::nullopt), {}, false},
  };
  for (const Step& s : steps) {
    const auto ev = drive(w, motion(kCreature, s.movement));
    expect_kinds(ev, s.kinds, s.name);
    Check::equal(creature->motion_snapshot.has_value(), s.cached, fmt::format("{}: snapshot cached", s.name));
    const auto* body = w.scene().body(SpatialBodyId::entity(kCreature));
    // The comparison also covers the empty case: after the clearing step the body must have lost
    // its motion as well, not just the entity.
    Check::that(body != nullptr && body->motion_state == creature->motion_snapshot,
                fmt::format("{}: the body carries the cached motion", s.name));
    // Silent steps have no event to inspect. In the others the motion update is at index 1, behind
    // the body change, and the clearing step still sends it, with a null snapshot.
    if (!ev.empty()) {
      const auto& updated = event_at<events::EntityMotionUpdated>(ev, 1, s.name);
      Check::that(updated.guid == kCreature && (updated.snapshot != nullptr) == s.cached,
                  fmt::format("{}: reported snapshot present exactly when cached", s.name));
    }
  }
}

void turn_to_heading_keeps_w_non_negative() {
  // The sine and cosine of 45 degrees, about 0.7071, which is the half angle of a quarter turn.
  const float r = std::numbers::sqrt2_v<float> / 2.0F;
  struct Case {
    std::string_view name;
    float heading;
    std::optional<Quaternion> rotation;  // absent: declined, nothing turns
  };
  // The expected values fit a yaw of pi/2 minus the heading. Heading pi gives a yaw of -pi/2 and a
  // half angle of -pi/4, so w is 0.7071 and z is -0.7071. Headings pi and -pi are the same
  // direction and must give the same quaternion, sign included.
  const Case cases[] = {
      {"heading 0 (west)", 0.0F, Quaternion{r, 0.0F, 0.0F, r}},
      {"heading pi/2 (north)", kPi / 2.0F, Quaternion{1.0F, 0.0F, 0.0F, 0.0F}},
      {"heading pi (east)", kPi, Quaternion{r, 0.0F, 0.0F, -r}},
      // The half angle lands in the fourth quadrant: w stays positive and z takes the sign.
      {"heading -pi", -kPi, Quaternion{r, 0.0F, 0.0F, -r}},
      {"heading NaN", kNaN, std::nullopt},
      {"heading infinite", std::numeric_limits<float>::infinity(), std::nullopt},
  };
  const WorldPosition start{kHomeCell, {80.0F, 5.0F, 2.0F}, kTurned};
  for (const Case& c : cases) {
    // Each case gets a new world, so it starts from `kTurned` with no earlier motion. In a shared
    // world the declined headings would be compared with the rotation left by the case before.
    WorldState w = world_with_player();
    create(w, kCreature, start);
    const auto ev = drive(w, motion(kCreature, turn_to_heading(c.heading)));
    const auto& pos = w.entities().get(kCreature)->position;
    Check::that(pos.landblock_id == start.landblock_id && pos.coords == start.coords,
                fmt::format("{}: cell and coordinates unchanged", c.name));
    // A heading that is not finite must leave no trace: the rotation stays and even the motion
    // itself goes unreported.
    if (!c.rotation) {
      Check::equal(pos.rotation, kTurned, fmt::format("{}: rotation unchanged", c.name));
      expect_kinds(ev, {}, c.name);
      continue;
    }
    expect_yaw(pos.rotation, c.rotation->w, c.rotation->z, c.name);
    Check::that(pos.rotation.w >= 0.0F, fmt::format("{}: w is never negative", c.name));
    // The first pair of events belongs to the new motion and the second pair to the changed
    // rotation, which is why the move is read at index 3 below.
    expect_kinds(ev, {"RuntimeBodyChanged", "EntityMotionUpdated", "RuntimeBodyChanged", "EntityMoved"}, c.name);
    Check::that(event_at<events::EntityMoved>(ev, 3, c.name).pos == pos, fmt::format("{}: announced", c.name));
  }
}

void turn_to_object_needs_a_heading_or_a_shared_landblock() {
  const float r = std::numbers::sqrt2_v<float> / 2.0F;
  struct Case {
    std::string_view name;
    std::uint32_t target_cell;
    // Passed as the outer heading of the message. Values that count as none make the turn depend
    // on where the target stands.
    float desired_heading;
    bool turns;
  };
  // The given heading is pi as well, the same direction as the one computed from the target, so a
  // single expected rotation serves every case that turns.
  const Case cases[] = {
      // The target stands 10 m due east: facing it is heading pi.
      {"no heading, target in the same landblock", kHomeCell, 0.0F, true},
      {"heading below 1e-6 counts as none", kHomeCell, 1e-7F, true},
      {"a NaN heading counts as none", kHomeCell, kNaN, true},
      {"given heading, target in another landblock", kNorthCell, kPi, true},
      {"no heading, target in another landblock", kNorthCell, 0.0F, false},
  };
  const WorldPosition start{kHomeCell, {80.0F, 5.0F, 0.0F}, kTurned};
  for (const Case& c : cases) {
    WorldState w = world_with_player();
    create(w, kCreature, start);
    // The target keeps the coordinates (90, 5) in either cell. A turn that compared coordinates
    // without regard to the landblock would still face east, and the last case would catch it.
    create(w, kRock, at(c.target_cell, 90.0F, 5.0F, 0.0F));
    // Kept in a variable because the declined case sends the identical message a second time.
    const auto message = motion(kCreature, turn_to_object(kRock, c.desired_heading));
    auto ev = drive(w, message);
    const auto& pos = w.entities().get(kCreature)->position;
    Check::that(pos.landblock_id == start.landblock_id && pos.coords == start.coords,
                fmt::format("{}: cell and coordinates unchanged", c.name));
    if (c.turns) {
      expect_yaw(pos.rotation, r, -r, c.name);
      // Only the closing event is checked here; the full order of a turn's events is covered by
      // `turn_to_heading_keeps_w_non_negative`.
      Check::equal(world::events::kind_name(ev.back()), std::string_view("EntityMoved"),
                   fmt::format("{}: announced", c.name));
      continue;
    }
    // The new motion is still cached and reported; only the turn is missing.
    expect_kinds(ev, {"RuntimeBodyChanged", "EntityMotionUpdated"}, c.name);
    Check::equal(pos.rotation, kTurned, fmt::format("{}: rotation unchanged", c.name));
    // Sent again, the motion is known and nothing at all changes.
    const auto body_before = *w.scene().body(SpatialBodyId::entity(kCreature));
    ev = drive(w, message);
    expect_kinds(ev, {}, fmt::format("{}, repeated", c.name));
    Check::that(*w.scene().body(SpatialBodyId::entity(kCreature)) == body_before && pos.rotation == kTurned,
                fmt::format("{}, repeated: body and rotation unchanged", c.name));
  }
}

// One world serves all cases, and every case brings a new velocity and omega, so an update that
// was held back would show as the values of the case before.
void vector_updates_ignore_sequences() {
  WorldState w = world_with_player();
  protocol::ObjectSequences sequences{};
  // Both counters start at 900 and each message carries one number for both of its sequences, so 1
  // and 0 are older than the stored values and 901 is newer.
  sequences[seq::VECTOR] = 900;
  sequences[seq::INSTANCE] = 900;
  create(w, kCreature, at(kHomeCell, 80.0F, 5.0F, 0.0F), sequences);
  struct Case {
    std::string_view name;
    Vector3 velocity;
    Vector3 omega;
    std::uint16_t sequence;
  };
  const Case cases[] = {
      {"sequences far older than the stored ones", {1.0F, -2.0F, 0.5F}, {0.0F, 0.0F, 0.25F}, 1},
      {"sequences newer", {0.0F, 3.0F, 0.0F}, {}, 901},
      {"sequences older again", {-1.0F, 0.0F, 0.0F}, {0.0F, 0.0F, -0.5F}, 0},
  };
  for (const Case& c : cases) {
    const auto ev = drive(w, msg::VectorUpdate{kCreature, c.velocity, c.omega, c.sequence, c.sequence});
    expect_kinds(ev, {"RuntimeBodyChanged", "EntityVectorUpdated"}, c.name);
    Check::that(event_at<events::EntityVectorUpdated>(ev, 1, c.name) ==
                    events::EntityVectorUpdated{kCreature, c.velocity, c.omega},
                fmt::format("{}: reported", c.name));
    const auto* creature = w.entities().get(kCreature);
    Check::that(creature->velocity() == c.velocity && creature->omega() == c.omega, fmt::format("{}: stored", c.name));
    const auto* body = w.scene().body(SpatialBodyId::entity(kCreature));
    Check::that(body != nullptr && body->velocity == c.velocity && body->omega == c.omega,
                fmt::format("{}: the body takes them", c.name));
  }
  // `kRock` was never created in this world. The update runs before the lookup, so the second half
  // shows that a vector update does not bring an unknown object into being.
  Check::that(drive(w, msg::VectorUpdate{kRock, {1.0F, 0.0F, 0.0F}, {}, 1, 1}).empty() && !w.entities().contains(kRock),
              "an object the world does not hold: nothing");
}

void private_position_keys_store_or_move() {
  WorldState w = world_with_player();
  // A copy taken before any message, so that the later comparisons are against the old position
  // and not the entity's current one.
  const auto before = w.player_entity()->position;
  const auto lifestone = at(0x7D640013, 10.0F, 20.0F, 30.0F);
  // Key 3 stands for the keys other than the location: the position is only filed with the player,
  // with no event and no movement of entity or body.
  auto ev = drive(w, msg::PrivateUpdatePosition{3, lifestone});
  expect_kinds(ev, {}, "key 3");
  Check::that(w.player().positions.contains(3) && *w.player().positions.get(3) == lifestone, "stored under key 3");
  Check::equal(w.player_entity()->position, before, "the player does not move");
  Check::equal(w.scene().body(SpatialBodyId::local_player(kPlayer))->pose, before, "nor does the player's body");

  const auto there = at(kHomeCell, 86.0F, 9.0F, 0.0F);
  ev = drive(w, msg::PrivateUpdatePosition{1, there});
  expect_kinds(ev, {"RuntimeBodyChanged", "EntityMoved"}, "key 1, the location");
  Check::equal(w.player_entity()->position, there, "the player moves");
  // Moving by key 1 must not disturb what is stored under the other key.
  Check::that(*w.player().positions.get(3) == lifestone, "key 3 kept");
}

void remote_autonomous_position_is_always_forced() {
  struct Case {
    std::string_view name;
    std::uint16_t teleport;
    std::uint16_t force;
    bool accepted;
  };
  // Stored: teleport 5, force position 7.
  const Case cases[] = {
      {"unchanged sequences", 5, 7, true},
      {"force position advanced", 5, 8, true},
      {"teleport advanced, force position back", 6, 1, true},
      {"force position back", 5, 6, false},
      {"teleport back", 4, 9, false},
  };
  const auto start = at(kHomeCell, 80.0F, 5.0F, 0.0F);
  const auto there = at(kNorthCell, 1.0F, 2.0F, 3.0F);
  for (const Case& c : cases) {
    WorldState w = world_with_player();
    protocol::ObjectSequences sequences{};
    sequences[seq::TELEPORT] = 5;
    sequences[seq::FORCE_POSITION] = 7;
    create(w, kCreature, start, sequences);
    // The values 3 and 41 are read back below as the instance and server control sequences, which
    // shows that an accepted message stores all four.
    const auto ev = drive(w, msg::AutonomousPosition{there, kCreature, 3, 41, c.teleport, c.force});
    const auto* creature = w.entities().get(kCreature);
    const auto* body = w.scene().body(SpatialBodyId::entity(kCreature));
    if (!c.accepted) {
      expect_kinds(ev, {}, c.name);
      Check::that(creature->position == start && body->pose == start, fmt::format("{}: unmoved", c.name));
      // A refused message must not be stored in part: in the case with teleport 4 and force 9, the
      // 9 must not replace the stored 7.
      Check::that(creature->object_sequences[seq::TELEPORT] == 5 && creature->object_sequences[seq::FORCE_POSITION] == 7,
                  fmt::format("{}: sequences kept", c.name));
      continue;
    }
    // An accepted position is reported as a forced reposition and not as `EntityMoved`, even when
    // neither sequence advanced.
    expect_kinds(ev, {"RuntimeBodyChanged", "ForcedReposition"}, c.name);
    Check::that(event_at<events::ForcedReposition>(ev, 1, c.name) == events::ForcedReposition{kCreature, there, c.force},
                fmt::format("{}: forced reposition with the new sequence", c.name));
    Check::that(creature->position == there && body->pose == there, fmt::format("{}: moved", c.name));
    Check::equal(body->sampling.mode, world::spatial::SpatialSampleMode::Suspended,
                 fmt::format("{}: the body waits at the new place", c.name));
    // The sequences are taken over as sent, not as the larger of old and new: with teleport 6 and
    // force 1, the stored force goes down from 7 to 1.
    Check::that(creature->object_sequences[seq::INSTANCE] == 3 &&
                    creature->object_sequences[seq::SERVER_CONTROL] == 41 &&
                    creature->object_sequences[seq::TELEPORT] == c.teleport &&
                    creature->object_sequences[seq::FORCE_POSITION] == c.force,
                fmt::format("{}: sequences stored", c.name));
  }
}

}  // namespace

// The scenarios sit in an unnamed namespace, so other source files reach them through this
// function. It appends and leaves existing entries of `out` alone; since each scenario builds its
// own world, their order here carries no meaning.
void register_movement_message_scenarios(std::vector<Scenario>& out) {
  out.push_back({"movement/motion_reports_only_changes", motion_reports_only_changes});
  out.push_back({"movement/turn_to_heading_keeps_w_non_negative", turn_to_heading_keeps_w_non_negative});
  out.push_back({"movement/turn_to_object_needs_a_heading_or_a_shared_landblock",
                 turn_to_object_needs_a_heading_or_a_shared_landblock});
  out.push_back({"movement/vector_updates_ignore_sequences", vector_updates_ignore_sequences});
  out.push_back({"movement/private_position_keys_store_or_move", private_position_keys_store_or_move});
  out.push_back({"movement/remote_autonomous_position_is_always_forced", remote_autonomous_position_is_always_forced});
}

}  // namespace sorrelwick::scenarios
