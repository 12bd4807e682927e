// SPDX-License-Identifier: MIT
// Scenarios of the message entry point, end to end: each world here is driven only as a host
// drives it (`World::handle` and the liveness `tick`, on the host-set clock), and read back
// afterwards. They show which stage takes each kind of message, the sequence gates of the
// player's own position and motion, creates and deletes across the next sweep, parenting and
// pickups, the player description, enchantments, stat updates, and the naming of learned spells
// over the whole event list.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "message_support.hpp"
#include "sorrelwick/common/character_options.hpp"
#include "sorrelwick/common/properties.hpp"
#include "sorrelwick/common/property_update.hpp"
#include "sorrelwick/content/soul_emote_catalog.hpp"
#include "sorrelwick/dat/motion_kinematics.hpp"
#include "sorrelwick/dat/skill_table.hpp"
#include "sorrelwick/dat/spell_table.hpp"
#include "sorrelwick/dat/xp_table.hpp"
#include "sorrelwick/protocol/motion_stance.hpp"
#include "sorrelwick/protocol/movement_data.hpp"
#include "sorrelwick/protocol/object_description.hpp"
#include "sorrelwick/protocol/player_description.hpp"
#include "sorrelwick/protocol/turn_to.hpp"
#include "sorrelwick/world/bootstrap/world_bootstrap.hpp"
#include "sorrelwick/world/handlers/routing.hpp"
#include "sorrelwick/world/spatial/body_id.hpp"
#include "world_support.hpp"

namespace sorrelwick::scenarios {

namespace {

using namespace world_support;  // NOLINT(google-build-using-namespace): scenario-local helpers
using common::CharacterOption;
using common::PropertyInt;
using common::PropertyUpdate;
using protocol::GameMessage;
using protocol::MotionStance;
using world::spatial::SpatialBodyId;
namespace events = world::events;
namespace msg = protocol::game_messages;
namespace ev = protocol::game_events;

/// Something the player holds, and a mount the player rides.
const Guid kSword{0x70000010};
const Guid kMount{0x70000011};

/// A host's world: the player stands at `home()` and the host-set clock reads 100 s. The
/// scenarios drive it through `host` and read what they check from its state
/// (`WorldState& w = host.state()`).
World routed_world() {
  World host = World::synthetic();
  host.set_clock(100.0);
  // Seeding already stores one entity, the player's own. Entity counts in the scenarios therefore
  // start at one, and a single create brings them to two.
  host.seed_player(kPlayer, "Tester", home());
  return host;
}

/// An object description with a position and, when given, a name.
protocol::ObjectDescriptionData description(Guid guid, std::optional<std::string> name,
                                            std::optional<WorldPosition> pos) {
  // An absent name or position stays absent in the description, where a default put in here would
  // hide the difference. The nameless create depends on this: it passes nullopt for both and
  // checks what the world fills in by itself.
  auto d = protocol::ObjectDescriptionData::with_guid(guid);
  d.public_description.name = std::move(name);
  d.position = std::move(pos);
  return d;
}

// Wrapping the description in a GameMessage lets a create sit beside other message kinds and go
// through the same entry point. Name and position are moved through, so they are handed over and
// not copied at this step.
GameMessage create(Guid guid, std::optional<std::string> name, std::optional<WorldPosition> pos) {
  return msg::ObjectCreate{description(guid, std::move(name), std::move(pos))};
}

/// A general movement whose interpreted state has a style and a forward command.
protocol::MovementInvalid general_motion(std::uint16_t style, std::optional<std::uint16_t> forward) {
  protocol::MovementInvalid m;
  m.state.current_style = style;
  m.state.forward_command = forward;
  // The flags are computed from the state itself, so this has to come after the style and the
  // forward command are set. Taken earlier, they would describe a state in which those fields are
  // still missing.
  m.state.flags = m.state.presence_flags();
  return m;
}

msg::UpdateMotion motion_of(Guid guid, protocol::MovementTypeData data, std::uint16_t server_control,
                            bool autonomous, std::uint16_t style = 0) {
  // Instance sequence 3 and movement sequence 7 are fixed starting values. The motion gate sends a
  // second motion with 4 and 8, so the pair stored afterwards tells which of the two motions was
  // taken.
  msg::UpdateMotion m;
  m.movement.movement = std::move(data);
  m.movement.guid = guid;
  m.movement.instance_sequence = 3;
  m.movement.movement_sequence = 7;
  m.movement.server_control_sequence = server_control;
  m.movement.style = style;
  m.movement.autonomous = autonomous;
  return m;
}

msg::UpdatePosition player_pack(std::uint16_t teleport, std::uint16_t force, const WorldPosition& pos,
                                 std::uint32_t flags) {
  // Instance and position sequences stay at 1 in every pack built here. Two packs can then differ
  // only in teleport sequence, force sequence, place and flags, and any difference in outcome
  // comes from one of those.
  msg::UpdatePosition p;
  p.guid = kPlayer;
  p.position = pos;
  p.flags = flags;
  p.instance_sequence = 1;
  p.position_sequence = 1;
  p.teleport_sequence = teleport;
  p.force_position_sequence = force;
  return p;
}

bool explicitly_deleted(const WorldState& w, Guid guid) {
  const auto state = w.entity_lifecycle_state(guid);
  // A guid without a lifecycle state counts as not deleted. A false result therefore does not
  // prove that the entity is still stored, and callers that need to know that ask the entity store
  // as well.
  return state && state->explicit_delete_requested;
}

/// Fails unless `events` is the sweep of exactly `guid`: its body removed, then the despawn.
void expect_swept(const WorldEvents& swept, Guid guid, std::string_view what, Where where = {}) {
  // The whole list of kinds is compared first, so an extra or missing event fails here before the
  // two indexed lookups below rely on the order. The body must carry the `entity` form of the id;
  // the player's body goes by `local_player` instead.
  expect_kinds(swept, {"RuntimeBodyRemoved", "EntityDespawned"}, what, where);
  Check::that(event_at<events::RuntimeBodyRemoved>(swept, 0, what, where).body_id == SpatialBodyId::entity(guid),
              fmt::format("{}: the body of {} removed", what, guid), where);
  Check::equal(event_at<events::EntityDespawned>(swept, 1, what, where).guid, guid,
               fmt::format("{}: despawned", what), where);
}

// ---- Creates and replacements --------------------------------------------------------------

void create_spawns_new_and_replaces_stored() {
  // One guid is followed through create, delete, second create and sweep. The delete only marks
  // the rock and leaves it stored, which is why the second create reports a replacement and not a
  // new spawn.
  World host = routed_world();
  WorldState& w = host.state();
  const auto spawned = drive(host, create(kRock, std::string("Rock"), home()));
  Check::that(!spawned.empty(), "a create reports something");
  // Only the first event is pinned down. The scenario leaves open whether a create reports
  // anything after it.
  const auto& first = event_at<events::EntitySpawned>(spawned, 0, "new guid");
  Check::equal(first.entity->guid, kRock, "spawned guid");
  Check::equal(std::string(first.entity->name().value_or("")), std::string("Rock"), "spawned name");
  Check::equal(w.entities().size(), std::size_t{2}, "player and rock");

  // Deleted, then described again before the sweep: the pending delete is forgotten.
  Check::that(drive(host, msg::ObjectDelete{kRock}).empty(), "a delete reports nothing");
  Check::that(explicitly_deleted(w, kRock), "delete pending");
  const auto replaced = drive(host, create(kRock, std::string("Boulder"), home()));
  const auto& again = event_at<events::EntityReplaced>(replaced, 0, "stored guid");
  Check::equal(std::string(again.entity->name().value_or("")), std::string("Boulder"), "replacement name");
  Check::equal(w.entities().size(), std::size_t{2}, "still one entry for the rock");
  Check::that(!explicitly_deleted(w, kRock), "pending delete cleared");
  Check::that(w.get_visible_entity(kRock) != nullptr, "visible again");
  // Had the mark survived the second create, this sweep would report the removed body and the
  // despawn that `expect_swept` looks for. An empty list shows that the replacement cancelled the
  // delete for good.
  Check::that(sweep(host).empty(), "the next sweep keeps it");
  Check::that(w.entities().contains(kRock), "still stored after the sweep");
}

// A create with neither name nor place is still stored. The lookup uses an empty string for a
// missing name, so the check passes only if the world really put "Unknown" there. Landblock 0 is
// how these scenarios recognise an entity that is off-world.
void create_without_a_name_is_unknown() {
  World host = routed_world();
  WorldState& w = host.state();
  const auto ev = drive(host, create(kChest, std::nullopt, std::nullopt));
  event_at<events::EntitySpawned>(ev, 0, "nameless create");
  const auto* chest = w.entities().get(kChest);
  Check::that(chest != nullptr, "stored");
  Check::equal(std::string(chest->name().value_or("")), std::string("Unknown"), "name");
  Check::equal(chest->position.landblock_id, 0U, "no position: off-world");
}

// The player is already seeded, so a create for the player's guid takes the replacing path and the
// entity count stays at one. The same message also moves the local player body and sets the
// stance, which is unset until then.
void player_create_moves_player_and_takes_stance() {
  World host = routed_world();
  WorldState& w = host.state();
  const WorldPosition there = at(kHomeCell, 90.0F, 12.0F, 0.0F);
  auto d = description(kPlayer, std::string("Tester"), there);
  protocol::MovementBuffer buffer;
  // The style 0x3D is given twice, on the buffer and in its interpreted state. The NonCombat
  // stance checked at the end fits either source, so this scenario does not tell which one the
  // world reads.
  buffer.style = 0x3D;
  buffer.data = general_motion(0x3D, std::nullopt);
  // The description carries its motion as packed bytes and not as a structure. The buffer must be
  // complete before it is packed, since later changes to it would not reach these bytes.
  protocol::ByteBuffer bytes;
  buffer.pack(bytes);
  d.movement_buffer = std::move(bytes);
  Check::that(!w.player().current_stance, "no stance before");

  const auto ev = drive(host, msg::ObjectCreate{std::move(d)});
  const auto& replaced = event_at<events::EntityReplaced>(ev, 0, "the player's own create");
  Check::that(replaced.entity->position == there, "the replacing entity stands at the described place");
  Check::equal(w.entities().size(), std::size_t{1}, "one player entry");
  Check::that(w.player_entity()->position == there, "player entity moved");
  // The player's body is looked up under the `local_player` id. Its authoritative pose must match
  // the described place as well, because entity and body hold their positions separately.
  const auto* body = w.scene().body(SpatialBodyId::local_player(kPlayer));
  Check::that(body != nullptr && body->authoritative_pose == there, "local player body seeded at the new place");
  Check::that(w.player().current_stance == MotionStance::NonCombat, "stance from the description's motion style");
}

// ---- Deletes ------------------------------------------------------------------------------

void delete_and_inventory_remove_wait_for_the_sweep() {
  // Both message kinds must behave alike, so they run through the same steps and differ only in
  // the message sent.
  struct Case {
    std::string_view what;
    GameMessage message;
  };
  const std::vector<Case> cases = {
      {"ObjectDelete", msg::ObjectDelete{kRock}},
      {"InventoryRemoveObject", msg::InventoryRemoveObject{kRock}},
  };
  for (const auto& c : cases) {
    // Each case gets a fresh world, since the sweep at the end removes the rock and the next case
    // needs it again.
    World host = routed_world();
    WorldState& w = host.state();
    drive(host, create(kRock, std::string("Rock"), home()));
    // Wielded by the player: the removal drops it from inventory and equipment too.
    drive(host, message_support::game_event(ev::WieldObject{kRock, 1}, kPlayer));
    // The rock must be in both collections before it is removed. Otherwise the later checks that
    // it has left inventory and equipment would pass without showing anything.
    Check::that(w.player().inventory.contains(kRock) && w.player().equipped.contains(kRock),
                fmt::format("{}: wielded first", c.what));

    const auto ev = drive(host, c.message);
    Check::that(ev.empty(), fmt::format("{}: no events (no despawn yet)", c.what));
    // Between the message and the sweep the two views disagree on purpose: the entity store still
    // holds the rock, while the visible lookup returns null. Code that reads the store directly in
    // this interval still finds an entity that is about to go.
    Check::that(w.entities().contains(kRock), fmt::format("{}: still stored", c.what));
    Check::that(w.get_visible_entity(kRock) == nullptr, fmt::format("{}: hidden from lookups", c.what));
    Check::that(explicitly_deleted(w, kRock), fmt::format("{}: marked", c.what));
    Check::that(!w.player().inventory.contains(kRock) && !w.player().equipped.contains(kRock),
                fmt::format("{}: out of inventory and equipment", c.what));

    expect_swept(sweep(host), kRock, fmt::format("{}: next tick", c.what));
    Check::that(!w.entities().contains(kRock), fmt::format("{}: gone after the sweep", c.what));
  }
}

// ---- The player's position gate -----------------------------------------------------------

void player_position_sequence_gate() {
  // The two places differ in both coordinates but share a cell, so a pack that was wrongly taken
  // or wrongly refused shows in the player's position alone.
  const WorldPosition first_at = at(kHomeCell, 85.0F, 7.0F, 0.0F);
  const WorldPosition next_at = at(kHomeCell, 86.0F, 8.0F, 0.0F);
  // The teleport sequence decides first, and the force sequence counts only when the teleports are
  // equal. Teleport 11 with force 0 is accepted although 0 is behind 5. Order holds across the
  // 16-bit wrap: 0xFFF0 minus 10 is 0xFFE6, or −26 when read as signed, so 0xFFF0 is older than 10
  // in spite of its larger value.
  struct Case {
    std::string_view what;
    std::uint16_t teleport;
    std::uint16_t force;
    bool accepted;
  };
  // After the first pack the stored sequences are teleport 10, force 5.
  const std::vector<Case> cases = {
      {"older teleport, newer force", 9, 6, false},
      {"equal teleport, older force", 10, 4, false},
      {"older teleport across zero", 0xFFF0, 5, false},
      {"equal teleport, equal force", 10, 5, true},
      {"newer teleport", 11, 0, true},
      {"equal teleport, newer force", 10, 6, true},
  };
  for (const auto& c : cases) {
    World host = routed_world();
    WorldState& w = host.state();
    // This pack puts teleport 10 and force 5 in place and switches the grounded flag on. The
    // second pack is sent with no flags, so its effect on the flag can be seen whether it is
    // accepted or refused.
    const auto seeded = drive(host, player_pack(10, 5, first_at, msg::kPositionFlagGrounded));
    expect_kinds(seeded,
                 {"PlayerGroundedUpdated", "ForcedReposition", "SelfServerPositionAccepted", "RuntimeBodyChanged",
                  "EntityMoved"},
                 fmt::format("{}: first pack", c.what));

    const auto ev = drive(host, player_pack(c.teleport, c.force, next_at, 0));
    const auto& me = w.player();
    if (!c.accepted) {
      Check::that(ev.empty(), fmt::format("{}: nothing reported", c.what));
      Check::that(w.player_entity()->position == first_at, fmt::format("{}: player not moved", c.what));
      // The refused pack carried no grounded flag, yet the player is still grounded. The gate
      // therefore has to come before any field of the pack is written, the flag included.
      Check::that(me.teleport_sequence == 10 && me.force_position_sequence == 5 && me.grounded == true,
                  fmt::format("{}: sequences and grounded flag kept", c.what));
      continue;
    }
    // Grounded changes (flag off now); a forced reposition only when the force sequence advanced.
    const bool forced = static_cast<std::int16_t>(static_cast<std::uint16_t>(c.force - 5)) > 0;
    // Of the accepted cases only force 6 is forced, with a difference of 1. Force 5 gives 0, and
    // force 0 gives 0xFFFB, which is −5 as a signed value. A newer teleport alone thus moves the
    // player without a forced reposition.
    std::vector<std::string_view> expected = {"PlayerGroundedUpdated"};
    if (forced) {
      expected.emplace_back("ForcedReposition");
    }
    // These three close every accepted pack in this order, whether or not a forced reposition
    // precedes them.
    for (const auto k : {"SelfServerPositionAccepted", "RuntimeBodyChanged", "EntityMoved"}) {
      expected.emplace_back(k);
    }
    expect_kinds(ev, expected, c.what);
    // A forced reposition pushes the later events back by one place. With it the list runs
    // grounded 0, forced 1, accepted 2, body 3, moved 4; without it, accepted is at 1, body at 2
    // and moved at 3.
    const std::size_t at_accept = forced ? 2 : 1;
    const auto& accepted = event_at<events::SelfServerPositionAccepted>(ev, at_accept, c.what);
    Check::that(accepted.teleport_sequence == c.teleport && accepted.force_position_sequence == c.force,
                fmt::format("{}: accepted sequences", c.what));
    if (forced) {
      Check::equal(event_at<events::ForcedReposition>(ev, 1, c.what).sequence, c.force,
                   fmt::format("{}: forced sequence", c.what));
    }
    Check::that(event_at<events::RuntimeBodyChanged>(ev, at_accept + 1, c.what).body_id ==
                    SpatialBodyId::local_player(kPlayer),
                fmt::format("{}: the local player body", c.what));
    Check::that(event_at<events::EntityMoved>(ev, at_accept + 2, c.what).pos == next_at,
                fmt::format("{}: moved to the pack's place", c.what));
    Check::that(w.player_entity()->position == next_at, fmt::format("{}: player moved", c.what));
    // Both sequences are replaced by the pack's values even when one of them goes down. In the
    // newer teleport case the stored force sequence falls from 5 to 0.
    Check::that(me.teleport_sequence == c.teleport && me.force_position_sequence == c.force && me.grounded == false,
                fmt::format("{}: sequences and grounded flag stored", c.what));
  }
}

// ---- The player's motion gate -------------------------------------------------------------

void player_motion_sequence_gate() {
  // Being applied and being reported are separate outcomes here. A server-controlled motion must
  // be strictly newer, so an equal sequence is refused, unlike an equal pair at the position gate.
  // An autonomous motion passes with any of the sequences tried here, but is not reported as
  // server-controlled.
  struct Case {
    std::string_view what;
    std::uint16_t server_control;
    bool autonomous;
    bool applied;
    bool reported;
  };
  // Stored server-control sequence: 10 (from a first, newer motion).
  const std::vector<Case> cases = {
      {"server-controlled, equal", 10, false, false, false},
      {"server-controlled, older", 9, false, false, false},
      {"server-controlled, newer", 11, false, true, true},
      {"autonomous, older", 9, true, true, false},
  };
  for (const auto& c : cases) {
    World host = routed_world();
    WorldState& w = host.state();
    // This motion stores server control 10, instance 3, movement 7 and the NonCombat stance. The
    // later checks compare against exactly these four values.
    const auto first = drive(host, motion_of(kPlayer, general_motion(0x3D, std::nullopt), 10, false, 0x3D));
    event_at<events::SelfServerControlledMotion>(first, 0, fmt::format("{}: first motion", c.what));
    Check::that(w.player().current_stance == MotionStance::NonCombat, fmt::format("{}: first stance", c.what));
    // This is a copy and not a reference. A reference would follow the entity's own snapshot, and
    // the comparisons below could not tell whether the second motion replaced it.
    const auto snapshot_before = w.player_entity()->motion_snapshot;

    // The second motion asks for another stance (SwordCombat, 0x3E) in its style field.
    auto second = motion_of(kPlayer, general_motion(0x3E, std::nullopt), c.server_control, c.autonomous, 0x3E);
    second.movement.instance_sequence = 4;
    second.movement.movement_sequence = 8;
    const auto ev = drive(host, second);
    const auto& me = w.player();
    if (!c.applied) {
      Check::that(ev.empty(), fmt::format("{}: nothing reported", c.what));
      // A refused motion leaves all three sequences alone. Taking over the instance or movement
      // number of a motion that was turned down would leave the stored set describing no motion
      // that was ever applied.
      Check::that(me.server_control_sequence == 10 && me.instance_sequence == 3 && me.movement_sequence == 7,
                  fmt::format("{}: sequences kept", c.what));
      Check::that(me.current_stance == MotionStance::NonCombat, fmt::format("{}: stance kept", c.what));
      Check::that(w.player_entity()->motion_snapshot == snapshot_before,
                  fmt::format("{}: the movement handler never saw it", c.what));
      continue;
    }
    // An applied autonomous motion writes its server-control sequence too, even when it is lower.
    // In the last case the stored 10 becomes 9, so the stored value does not only grow.
    Check::that(me.server_control_sequence == c.server_control && me.instance_sequence == 4 &&
                    me.movement_sequence == 8,
                fmt::format("{}: sequences stored", c.what));
    Check::that(me.current_stance == MotionStance::SwordCombat, fmt::format("{}: stance from the style", c.what));
    // The reports are counted over the whole list and not looked up by index, because the
    // autonomous case must have none anywhere, not merely none at the front.
    const auto reports = std::count_if(ev.begin(), ev.end(), [](const WorldEvent& e) {
      return std::holds_alternative<events::SelfServerControlledMotion>(e);
    });
    Check::equal(reports, std::ptrdiff_t{c.reported ? 1 : 0}, fmt::format("{}: server-controlled reports", c.what));
    if (c.reported) {
      const auto& self = event_at<events::SelfServerControlledMotion>(ev, 0, c.what);
      // The event refers to the movement through a pointer, and the comparison covers the whole
      // movement. The changed instance and movement numbers must therefore have reached the event
      // as well.
      Check::that(*self.movement == second.movement, fmt::format("{}: carries the movement", c.what));
    }
    // Then the movement handler caches the new motion on the player's entity.
    Check::that(w.player_entity()->motion_snapshot != snapshot_before,
                fmt::format("{}: the movement handler took it", c.what));
    // The cached motion is announced last. When there is a server-controlled report it stands at
    // index 0, so the player's own handling comes before the movement handler's.
    Check::equal(world::events::kind_name(ev.back()), std::string_view("EntityMotionUpdated"),
                 fmt::format("{}: last event", c.what));
  }
}

// ---- Teleports, vectors and states ----------------------------------------------------------

void teleport_resets_bodies_then_starts() {
  World host = routed_world();
  WorldState& w = host.state();
  drive(host, create(kRock, std::string("Rock"), home()));
  const auto ev = drive(host, msg::PlayerTeleport{42});
  // The order matters to whoever reads the list: the bodies are reported as reset before the
  // teleport is announced.
  expect_kinds(ev, {"RuntimeBodiesReset", "TeleportStarted"}, "teleport");
  Check::that(event_at<events::RuntimeBodiesReset>(ev, 0, "teleport").cause ==
                  events::RuntimeBodyResetCause::TeleportOrWorldReset,
              "reset cause");
  Check::equal(event_at<events::TeleportStarted>(ev, 1, "teleport").sequence, std::uint16_t{42}, "sequence");
  // The teleport message stores its sequence in the same player field that an accepted position
  // pack writes.
  Check::equal(w.player().teleport_sequence, std::uint16_t{42}, "stored teleport sequence");
}

void player_vector_update() {
  World host = routed_world();
  WorldState& w = host.state();
  const common::Vector3 v{1.0F, 2.0F, 0.0F};
  const common::Vector3 o{0.0F, 0.0F, 0.5F};
  // The 9 is the instance sequence, as the check on the player's state below confirms. The update
  // has to reach three places: the local player body, the reported event, and the velocity and
  // omega kept on the entity.
  const auto ev = drive(host, msg::VectorUpdate{kPlayer, v, o, 9, 1});
  expect_kinds(ev, {"RuntimeBodyChanged", "EntityVectorUpdated"}, "player vector");
  Check::that(event_at<events::RuntimeBodyChanged>(ev, 0, "player vector").body_id ==
                  SpatialBodyId::local_player(kPlayer),
              "the local player body");
  Check::that(event_at<events::EntityVectorUpdated>(ev, 1, "player vector") ==
                  events::EntityVectorUpdated{kPlayer, v, o},
              "velocity and omega reported");
  Check::equal(w.player().instance_sequence, std::uint16_t{9}, "instance sequence stored");
  Check::that(w.player_entity()->velocity() == v && w.player_entity()->omega() == o, "stored on the player");
}

void set_state_for_player_and_unknown() {
  World host = routed_world();
  WorldState& w = host.state();
  const auto state = common::PhysicsState::REPORT_COLLISIONS;
  // A state change is reported for the entity alone. Unlike the vector update, it adds no event
  // about the body.
  const auto ev = drive(host, msg::SetState{kPlayer, state, 12, 1});
  expect_kinds(ev, {"EntityStateUpdated"}, "player state");
  Check::that(event_at<events::EntityStateUpdated>(ev, 0, "player state") ==
                  events::EntityStateUpdated{kPlayer, state},
              "state reported");
  Check::equal(w.player().instance_sequence, std::uint16_t{12}, "instance sequence stored");
  Check::that(w.player_entity()->physics_state == state, "stored on the player");

  // The stranger's message carries sequence 13 where the player's carried 12. If a message for an
  // unknown guid were to touch the player, the stored number would show it.
  const Guid stranger{0x7FFF0001};
  Check::that(drive(host, msg::SetState{stranger, state, 13, 1}).empty(), "unknown guid: nothing");
  Check::equal(w.player().instance_sequence, std::uint16_t{12}, "player untouched");
  Check::that(!w.entities().contains(stranger), "nothing stored");
}

// ---- Parenting and pickups ------------------------------------------------------------------

void parenting_keeps_the_player_in_the_world() {
  World host = routed_world();
  WorldState& w = host.state();
  drive(host, create(kMount, std::string("Mount"), home()));
  // The parent comes first and the child second, so here the mount becomes the parent of the
  // player. The player is the exception among children: the link is stored, but the position stays
  // and no move is reported.
  const auto ev = drive(host, msg::ParentEvent{kMount, kPlayer, 1});
  Check::that(ev.empty(), "nothing reported for the player");
  const auto* me = w.player_entity();
  Check::that(me->physics_parent() == kMount, "the player's parent is set");
  Check::equal(me->position.landblock_id, kHomeCell, "the player stays in the world");
}

void parenting_takes_a_remote_child_out_of_the_world() {
  World host = routed_world();
  WorldState& w = host.state();
  drive(host, create(kSword, std::string("Sword"), home()));
  // The creature is never created in this world, so the sword gets a parent that is known by guid
  // only. That is enough both to take the sword out of the world and to keep it through the sweep.
  const auto ev = drive(host, msg::ParentEvent{kCreature, kSword, 1});
  expect_kinds(ev, {"EntityMoved"}, "remote child");
  const auto& moved = event_at<events::EntityMoved>(ev, 0, "remote child");
  Check::equal(moved.guid, kSword, "moved guid");
  // Leaving the world is announced as an ordinary move whose position has landblock 0. A reader of
  // the event has to check for that value, as no separate event kind is reported.
  Check::equal(moved.pos.landblock_id, 0U, "reported off-world");
  const auto* sword = w.entities().get(kSword);
  Check::that(sword->physics_parent() == kCreature && sword->position.landblock_id == 0, "parented, off-world");
  // Its parent keeps it: the next sweeps leave it alone.
  Check::that(sweep(host).empty() && w.entities().contains(kSword), "kept by its parent");

  // A parent guid the world does not hold is still a parent; a child it does not hold is ignored.
  Check::that(drive(host, msg::ParentEvent{kCreature, Guid{0x7FFF0002}, 1}).empty(), "unknown child: nothing");
}

void pickup_of_unretained_object_is_swept() {
  World host = routed_world();
  WorldState& w = host.state();
  drive(host, create(kRock, std::string("Rock"), home()));
  // Nothing wields, carries or parents the rock, so the pickup takes it out of the world and marks
  // it in one step. Removal still waits for the sweep, just as it does after a delete.
  const auto ev = drive(host, msg::PickupEvent{kRock, 1, 1});
  expect_kinds(ev, {"EntityMoved"}, "pickup");
  Check::equal(event_at<events::EntityMoved>(ev, 0, "pickup").pos.landblock_id, 0U, "off-world");
  Check::that(explicitly_deleted(w, kRock), "nothing keeps it: marked");
  Check::that(w.entities().contains(kRock), "stored until the sweep");
  expect_swept(sweep(host), kRock, "sweep after the pickup");
  Check::that(!w.entities().contains(kRock), "gone");

  // An object in the player's pack is picked up without being forgotten.
  drive(host, create(kSword, std::string("Sword"), home()));
  // The sword has to enter the pack before the pickup arrives. Being held by the player is what
  // separates it from the rock, which the same kind of message marked for deletion.
  drive(host, message_support::game_event(ev::InventoryPutObjInContainer{kSword, kPlayer, 0, 0}, kPlayer));
  Check::that(w.player().inventory.contains(kSword), "in the player's pack");
  drive(host, msg::PickupEvent{kSword, 1, 1});
  Check::that(!explicitly_deleted(w, kSword), "held by the player: not marked");
  Check::that(sweep(host).empty() && w.entities().contains(kSword), "kept");
}

// ---- Spell names ----------------------------------------------------------------------------

World world_with_spells() {
  // The catalogue holds only ids 1337 and 2001. Any other id, such as the 999 used below, stands
  // for a learned spell that has no known name.
  dat::SpellBase leet;
  leet.name = "L33t Spell";
  dat::SpellBase odd;
  odd.name = "Odd School";
  dat::SpellTable table;
  table.spells.emplace(1337, leet);
  table.spells.emplace(2001, odd);
  // The spell table has to be in place when the world is built, so this world comes from a
  // bootstrap and not from `synthetic()`. Clock and player are then set as in `routed_world`.
  World host = World::from_bootstrap(world::bootstrap::WorldBootstrap::new_(
      dat::SkillTable::default_(), std::move(table), dat::XpTable::default_(), dat::MotionKinematics::new_(),
      content::SoulEmoteCatalog::new_()));
  host.set_clock(100.0);
  host.seed_player(kPlayer, "Tester", home());
  return host;
}

// A missing name is turned into "(none)" so that it can be compared as text and cannot be mistaken
// for a spell whose name is empty.
std::string name_of(const WorldEvents& list, std::size_t i, std::string_view what) {
  const auto& learned = event_at<events::SpellLearned>(list, i, what);
  return learned.spell_name ? *learned.spell_name : std::string("(none)");
}

void learned_spells_are_named_over_the_whole_list() {
  // The scenario calls `handle` directly with its own list, because it needs events that were
  // there before the message. The world appends to that list and names spells in it, including
  // those it did not add during the call.
  World host = world_with_spells();
  WorldState& w = host.state();
  // Left unnamed by earlier calls: one the catalogue knows, one it does not.
  WorldEvents list;
  list.emplace_back(events::SpellLearned{nullptr, nullptr, 2001});
  list.emplace_back(events::SpellLearned{nullptr, nullptr, 999});

  // A message nothing consumes leaves the list as it is.
  host.handle(msg::IgnoredMessage{0xF7B0}, list);
  Check::equal(list.size(), std::size_t{2}, "ignored message adds nothing");
  // Spell 2001 is in the catalogue and still has no name. An ignored message therefore does not
  // start the naming step, even when the list holds something it could name.
  Check::equal(name_of(list, 0, "after an ignored message"), std::string("(none)"), "still unnamed");

  // A consumed message starts the naming over the full list. The new event for 1337 is added at
  // index 2, and the older 2001 at index 0 gets its name in the same call, while 999 is passed
  // over because the catalogue lacks it.
  host.handle(message_support::game_event(ev::MagicAddSpell{1337}, kPlayer), list);
  expect_kinds(list, {"SpellLearned", "SpellLearned", "SpellLearned"}, "after MagicAddSpell");
  Check::equal(name_of(list, 0, "earlier 2001"), std::string("Odd School"), "earlier known spell named");
  Check::equal(name_of(list, 1, "earlier 999"), std::string("(none)"), "unknown spell stays unnamed");
  Check::equal(name_of(list, 2, "new 1337"), std::string("L33t Spell"), "the new event named");
  Check::equal(event_at<events::SpellLearned>(list, 2, "new 1337").spell_id, 1337U, "new spell id");
  Check::that(w.player().spellbook.contains(1337), "learned");
}

// ---- Remote motion --------------------------------------------------------------------------

void remote_turn_to_heading_faces_it() {
  World host = routed_world();
  WorldState& w = host.state();
  const WorldPosition start = at(kHomeCell, 80.0F, 5.0F, 0.0F);
  drive(host, create(kCreature, std::string("Creature"), start));
  protocol::TurnToHeading turn;
  turn.params.speed = 1.0F;
  // The heading is in radians, and π/2 is 90 degrees. Subtracted from 450 that leaves about 360,
  // and half of it is about 180 degrees, where the cosine is −1 and the sine close to 0. The
  // rotation thus ends up close to identity.
  turn.params.desired_heading = std::numbers::pi_v<float> / 2.0F;
  const auto ev = drive(host, motion_of(kCreature, turn, 1, false));
  const auto* c = w.entities().get(kCreature);
  const auto& r = c->position.rotation;
  // 450 − 90.000001 degrees, halved: the cosine rounds to −1 in single precision, and w is its
  // magnitude.
  Check::equal(r.w, 1.0F, "w");
  // The z part comes from a sine near 180 degrees, which in floating point is tiny but need not be
  // exactly zero, so it gets a tolerance. The x and y parts must be exactly zero, as the turn is
  // about the vertical axis.
  Check::that(r.x == 0.0F && r.y == 0.0F && std::fabs(r.z) < 1e-6F, fmt::format("x, y, z ({}, {}, {})", r.x, r.y, r.z));
  Check::that(c->position.landblock_id == start.landblock_id && c->position.coords == start.coords,
              "cell and coordinates unchanged");
  Check::that(c->motion_snapshot.has_value(), "the turn is cached");
  // The new motion is cached and handed to the body, then the turn is announced as a routine move.
  expect_kinds(ev, {"RuntimeBodyChanged", "EntityMotionUpdated", "RuntimeBodyChanged", "EntityMoved"}, "turn");
  Check::that(event_at<events::EntityMoved>(ev, 3, "turn").pos == c->position, "announced at the new rotation");
  Check::that(w.player_entity()->position.rotation == common::Quaternion::identity(), "the player did not turn");
}

void remote_dead_creature_has_no_health() {
  World host = routed_world();
  WorldState& w = host.state();
  drive(host, create(kCreature, std::string("Creature"), home()));
  // The forward command 0x11 marks this motion as a dead creature's. The health event comes after
  // the motion has been handed to the body and cached, and it is added to those two events without
  // replacing them.
  const auto ev = drive(host, motion_of(kCreature, general_motion(0x3D, 0x11), 1, false));
  expect_kinds(ev, {"RuntimeBodyChanged", "EntityMotionUpdated", "EntityHealthUpdated"}, "dead creature");
  Check::that(event_at<events::EntityHealthUpdated>(ev, 2, "dead creature") ==
                  events::EntityHealthUpdated{kCreature, 0.0F},
              "health 0 for the creature");
  Check::that(w.entities().get(kCreature)->health_fraction() == 0.0F, "stored");
  // The same style 0x3D sets NonCombat when the motion names the player. Here the guid is a
  // creature's, so the player's stance must remain unset.
  Check::that(!w.player().current_stance, "the player's stance is not touched by a creature");
}

// ---- Player description ---------------------------------------------------------------------

void level_17_description() {
  // No player is seeded in this world. The guid, the name, the player's entity and its place must
  // all come from the description itself.
  World host = World::synthetic();
  host.set_clock(100.0);
  WorldState& w = host.state();
  protocol::PlayerDescriptionEventData d;
  d.guid = kPlayer;
  d.name = "Player";
  d.position = home();
  // The level is sent as an integer property and not as a field of its own. It has to come out
  // twice, once inside `PlayerInfo` and once in the level event.
  d.properties.apply(PropertyUpdate::Int{PropertyInt::Level, 17});
  // One option is set in each of the two option words. The trade chat option is left out of both
  // and is checked as off below, so a reader that switched everything on would fail.
  d.options1 = common::CharacterOptions1::USE_CRAFT_SUCCESS_DIALOG.bits();
  d.options2 = common::CharacterOptions2::SHOW_HELM.bits();
  d.inventory = {kChest};
  // The middle value is the location. With −1 the rock is dropped altogether, while the sword at
  // location 1 goes into the equipment and the inventory, although the inventory list names only
  // the chest.
  d.equipment = {{kRock, -1, 0}, {kSword, 0x1, 0}};
  // Key 6 is read back as MeleeDefense. The second value, 7, is the training as sent, and it must
  // be stored as 1.
  d.skills.insert_or_assign(6U, protocol::SkillData{5, 7, 10, 0});

  const auto ev = drive(host, message_support::game_event(ev::PlayerDescription{d}, kPlayer));
  expect_kinds(ev, {"DerivedStatsUpdated", "PlayerInfo", "LevelInfoUpdated"}, "description");
  const auto& info = *event_at<events::PlayerInfo>(ev, 1, "description").info;
  Check::equal(info.entity.guid, kPlayer, "entity guid");
  Check::equal(std::string(info.entity.name().value_or("")), std::string("Player"), "entity name");
  Check::that(info.entity.position == home(), "entity position");
  Check::equal(info.level_info.level, 17U, "level in PlayerInfo");
  Check::equal(event_at<events::LevelInfoUpdated>(ev, 2, "description").level_info->level, 17U, "level reported");

  const auto& me = w.player();
  Check::equal(me.guid, kPlayer, "player guid");
  Check::that(me.character_option_enabled(CharacterOption::UseCraftingChanceOfSuccessDialog), "craft dialog on");
  Check::that(me.character_option_enabled(CharacterOption::ShowYourHelmOrHeadGear), "helm shown");
  Check::that(!me.character_option_enabled(CharacterOption::ListenToTradeChat), "trade chat off");
  Check::that(!me.equipped.contains(kRock) && !me.inventory.contains(kRock), "location -1: neither worn nor carried");
  Check::that(me.equipped.contains(kSword) && me.inventory.contains(kSword), "location 1: worn and carried");
  Check::that(me.inventory.contains(kChest), "inventory list");
  const auto* skill = me.skills.get(common::SkillType::MeleeDefense);
  Check::that(skill != nullptr, "skill 6 stored");
  Check::equal(skill->training, 1U, "training 7 stored as 1");
  Check::that(w.player_entity() != nullptr && w.player_entity()->position == home(), "the player's entity placed");
}

// ---- Enchantments and stat updates ----------------------------------------------------------

void enchantments_reach_only_the_player() {
  World host = routed_world();
  WorldState& w = host.state();
  protocol::Enchantment e;
  e.spell_id = 1337;
  e.layer = 1;
  e.duration = 60.0;
  e.stat_mod_value = 1.0F;

  // The same enchantment goes to another guid first, while the player has none. The empty list
  // afterwards then shows that the addressee was respected; in the reverse order it could not be
  // empty.
  const auto other = drive(host, message_support::game_event(ev::MagicUpdateEnchantment{e}, kCreature));
  Check::that(other.empty(), "another guid: nothing");
  Check::that(w.player().enchantments.empty(), "player untouched");

  const auto mine = drive(host, message_support::game_event(ev::MagicUpdateEnchantment{e}, kPlayer));
  expect_kinds(mine, {"PlayerEnchantmentsUpdated", "DerivedStatsUpdated"}, "the player's");
  Check::equal(w.player().enchantments.size(), std::size_t{1}, "stored");
  Check::equal(event_at<events::PlayerEnchantmentsUpdated>(mine, 0, "the player's").enchantments->size(),
               std::size_t{1}, "reported list");
}

void attribute_update_reports_then_derives() {
  World host = routed_world();
  msg::PrivateUpdateAttribute update;
  update.attribute = 1;  // Strength
  update.ranks = 10;
  update.start = 50;
  const auto ev = drive(host, update);
  // The attribute is reported before the statistics derived from it, so a reader going through the
  // list in order has the new base first.
  expect_kinds(ev, {"AttributeUpdated", "DerivedStatsUpdated"}, "attribute update");
  const auto& record = *event_at<events::AttributeUpdated>(ev, 0, "attribute update").record;
  // The base is the sum of both parts: 10 ranks and a start of 50 give 60.
  Check::equal(record.base, 60U, "ranks + start");
}

void vital_updates_and_public_stat_updates() {
  World host = routed_world();
  WorldState& w = host.state();
  msg::PrivateUpdateVital vital;
  // Health has two ids: 1 names the maximum and 2 the current value. The full update uses 1 and
  // brings a current value along, while the short form below sends id 2 with just the number.
  vital.vital = 1;  // maximum health
  vital.ranks = 10;
  vital.start = 100;
  vital.current = 80;
  auto ev = drive(host, vital);
  expect_kinds(ev, {"VitalUpdated", "DerivedStatsUpdated"}, "vital update");
  Check::equal(event_at<events::VitalUpdated>(ev, 0, "vital update").record->current, 80U, "current from the update");

  // A new current value alone is reported without recomputing the statistics; id 2 is the
  // current form of the same vital.
  ev = drive(host, msg::PrivateUpdateVitalCurrent{2, 55});
  // Changing only the current value must not add a `DerivedStatsUpdated`, in contrast to the full
  // update above, which reports one.
  expect_kinds(ev, {"VitalUpdated"}, "current value");
  Check::equal(event_at<events::VitalUpdated>(ev, 0, "current value").record->current, 55U, "new current value");

  // The public kinds name an object, yet they always update the player.
  msg::PublicUpdateAttribute attribute;
  // The named creature is not in this world. The update must still reach the player, giving 5 + 40
  // = 45 for the base, and it must not create an entity for the creature's guid.
  attribute.object = kCreature;
  attribute.attribute = 2;  // Endurance
  attribute.ranks = 5;
  attribute.start = 40;
  ev = drive(host, attribute);
  expect_kinds(ev, {"AttributeUpdated", "DerivedStatsUpdated"}, "public attribute update");
  Check::equal(event_at<events::AttributeUpdated>(ev, 0, "public attribute update").record->base, 45U,
               "the player's endurance");
  Check::that(!w.entities().contains(kCreature), "no object for the named guid");
}

}  // namespace

// Entries are appended, so scenarios registered earlier by others stay in the list. Each pairs a
// name under "routing/" with its function, and a scenario that is defined above but not listed
// here would not be handed over to be run.
void register_routing_scenarios(std::vector<Scenario>& out) {
  out.push_back({"routing/create_spawns_new_and_replaces_stored", create_spawns_new_and_replaces_stored});
  out.push_back({"routing/vital_updates_and_public_stat_updates", vital_updates_and_public_stat_updates});
  out.push_back({"routing/create_without_a_name_is_unknown", create_without_a_name_is_unknown});
  out.push_back({"routing/player_create_moves_player_and_takes_stance", player_create_moves_player_and_takes_stance});
  out.push_back({"routing/delete_and_inventory_remove_wait_for_the_sweep",
                 delete_and_inventory_remove_wait_for_the_sweep});
  out.push_back({"routing/player_position_sequence_gate", player_position_sequence_gate});
  out.push_back({"routing/player_motion_sequence_gate", player_motion_sequence_gate});
  out.push_back({"routing/teleport_resets_bodies_then_starts", teleport_resets_bodies_then_starts});
  out.push_back({"routing/player_vector_update", player_vector_update});
  out.push_back({"routing/set_state_for_player_and_unknown", set_state_for_player_and_unknown});
  out.push_back({"routing/parenting_keeps_the_player_in_the_world", parenting_keeps_the_player_in_the_world});
  out.push_back({"routing/parenting_takes_a_remote_child_out_of_the_world",
                 parenting_takes_a_remote_child_out_of_the_world});
  out.push_back({"routing/pickup_of_unretained_object_is_swept", pickup_of_unretained_object_is_swept});
  out.push_back({"routing/learned_spells_are_named_over_the_whole_list", learned_spells_are_named_over_the_whole_list});
  out.push_back({"routing/remote_turn_to_heading_faces_it", remote_turn_to_heading_faces_it});
  out.push_back({"routing/remote_dead_creature_has_no_health", remote_dead_creature_has_no_health});
  out.push_back({"routing/level_17_description", level_17_description});
  out.push_back({"routing/enchantments_reach_only_the_player", enchantments_reach_only_the_player});
  out.push_back({"routing/attribute_update_reports_then_derives", attribute_update_reports_then_derives});
}

}  // namespace sorrelwick::scenarios
