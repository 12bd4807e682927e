// SPDX-License-Identifier: MIT
#include "sorrelwick/world/handlers/routing.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "sorrelwick/common/properties.hpp"
#include "sorrelwick/fixtures/event_checks.hpp"
#include "sorrelwick/protocol/game_message.hpp"
#include "sorrelwick/world/state/world_state.hpp"

namespace sorrelwick::world::handlers::movement {
namespace {

using common::Guid;
using common::Quaternion;
using common::Vector3;
using common::WorldPosition;
using entity::EntityMotionSnapshot;
using entity::OrderedMotionSpeed;
using spatial::SpatialBodyId;
namespace msg = protocol::game_messages;
namespace seq = protocol::object_sequence;

// Sends movement messages through handle_message and compares three things that must stay in step:
// the entity record, its body in the spatial scene and the emitted events. The return value says
// only whether the message was Applied; a plain motion update returns false even though it caches
// a snapshot and emits events. World and event list last for a whole test, so the tests clear the
// events between messages, and table rows add the creature again to reset it. The later tests
// cover sequence checks, the holder index and an object that is described a second time.
constexpr Guid kPlayer{0x50000001};
constexpr Guid kCreature{0x80000010};
constexpr Guid kOther{0x80000020};
constexpr std::uint32_t kCell = 0xA9B40019;
// Differs from kCell in the upper 16 bits, 0xA9B5 against 0xA9B4, which is what makes it another
// landblock.
constexpr std::uint32_t kCellNextLandblock = 0xA9B50001;  // the landblock to the north
// A turn of 45 degrees about z: w is cos 22.5° and z is sin 22.5°. It matches none of the expected
// rotations, so a declined turn is recognised by this value still being there.
constexpr Quaternion kTurned{0.92388F, 0.0F, 0.0F, 0.38268F};
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

using fixtures::kinds;

using Kinds = std::vector<std::string_view>;

// A world with the player and one creature standing in the same landblock.
class MovementHandler : public ::testing::Test {
 protected:
  MovementHandler() {
    world.seed_local_player_entity(kPlayer, "Self", WorldPosition{kCell, {50.0F, 50.0F, 0.0F}, {}});
    world.add_entity(entity::Entity::new_(kCreature, "Drudge", WorldPosition{kCell, {10.0F, 10.0F, 4.0F}, kTurned}));
  }

  // False does not mean that nothing happened, so tests of motion updates look at the events and
  // the record as well. Events are appended to the fixture's list and stay there until a test
  // clears it.
  bool handle(const protocol::GameMessage& message) {
    return handlers::handle_message(world, message, events) == MessageOutcome::Applied;
  }

  // Needs kCreature to be stored, as the lookup is dereferenced unchecked. It returns a reference
  // into the world, so a test that compares before and after has to take a copy first.
  [[nodiscard]] const entity::Entity& creature() const { return *world.entities().get(kCreature); }
  // Null when the scene holds no body for the creature. The player's body is filed under a
  // local_player id instead and cannot be found with an entity id.
  [[nodiscard]] const spatial::SpatialBody* creature_body() const {
    return world.scene().body(SpatialBodyId::entity(kCreature));
  }

  state::WorldState world = state::WorldState::synthetic();
  events::WorldEvents events;
};

msg::UpdateMotion motion(Guid guid, protocol::MovementTypeData movement, std::uint16_t style = 0) {
  protocol::MovementEventData data;
  data.movement = std::move(movement);
  data.guid = guid;
  data.style = style;
  return msg::UpdateMotion{data};
}

protocol::TurnToHeading turn_to_heading(float heading, float speed = 1.0F) {
  return protocol::TurnToHeading{protocol::TurnToParameters{0, speed, heading}};
}

// The heading goes into the message's own field, while the one inside the turn parameters stays 0.
// A handler that read the wrong one would fail the rows with a given heading.
protocol::TurnToObject turn_to_object(Guid target, float heading, float speed = 1.0F) {
  return protocol::TurnToObject{target, heading, protocol::TurnToParameters{0, speed, 0.0F}};
}

protocol::MovementInvalid interpreted(std::optional<std::uint16_t> style, std::optional<std::uint16_t> forward,
                                      std::optional<float> forward_speed = std::nullopt) {
  protocol::MovementInvalid m;
  m.state.current_style = style;
  m.state.forward_command = forward;
  m.state.forward_speed = forward_speed;
  // Has to come after the assignments above, because the flags are computed from the fields that
  // are set at that moment.
  m.state.flags = m.state.presence_flags();
  return m;
}

// ---- Turning ----------------------------------------------------------------------------------

// The expected rotations were worked out once in single precision (sinf/cosf of the half angle)
// and are written as exact float literals.
struct HeadingCase {
  const char* name;
  float heading;
  std::optional<Quaternion> rotation;  // absent: the turn is declined and nothing turns
};

// The rows fit a rotation about z by pi/2 minus the heading. Heading 0 gives 90 degrees, so w and
// z are both about 0.7071; pi/2 gives no rotation; pi gives -90 degrees, so z turns negative.
// Heading -pi gives 270 degrees, which is the same facing as -90 and is written with the positive
// w. The comparison is exact, so even a different rounding in the last bits fails.
TEST_F(MovementHandler, TurnToHeadingFacesTheHeadingWithNonNegativeW) {
  const HeadingCase cases[] = {
      {"west", 0.0F, Quaternion{0x1.6a09e8p-1F, 0.0F, 0.0F, 0x1.6a09e4p-1F}},
      {"north", 1.5707964F, Quaternion{1.0F, 0.0F, 0.0F, 0x1.777a5cp-24F}},
      {"east", 3.1415927F, Quaternion{0x1.6a09e6p-1F, 0.0F, 0.0F, -0x1.6a09e6p-1F}},
      // Half angle in the fourth quadrant: the cosine is positive and z keeps the sine's sign.
      {"minus pi", -3.1415927F, Quaternion{0x1.6a09e2p-1F, 0.0F, 0.0F, -0x1.6a09eap-1F}},
      {"nan", kNaN, std::nullopt},
      {"infinite", kInf, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Adding the same guid again replaces the record. Without this, the rotation and directive of
    // the previous row would still be there when the NaN and infinite rows expect kTurned and no
    // snapshot.
    world.add_entity(entity::Entity::new_(kCreature, "Drudge", WorldPosition{kCell, {10.0F, 10.0F, 4.0F}, kTurned}));
    events.clear();

    EXPECT_EQ(handle(motion(kCreature, turn_to_heading(c.heading))), c.rotation.has_value());

    const WorldPosition& pos = creature().position;
    EXPECT_EQ(pos.landblock_id, kCell);
    EXPECT_EQ(pos.coords, (Vector3{10.0F, 10.0F, 4.0F}));
    if (!c.rotation) {
      EXPECT_EQ(pos.rotation, kTurned);
      // Without a usable heading the turn leaves nothing to cache either.
      EXPECT_TRUE(events.empty());
      EXPECT_FALSE(creature().motion_snapshot.has_value());
      continue;
    }
    EXPECT_EQ(pos.rotation, *c.rotation);
    EXPECT_GE(pos.rotation.w, 0.0F);
    // The first pair comes from caching the snapshot and the second from the new pose. Each body
    // change precedes the entity event it belongs to, which puts EntityMoved at index 3.
    ASSERT_EQ(kinds(events), (Kinds{"RuntimeBodyChanged", "EntityMotionUpdated", "RuntimeBodyChanged", "EntityMoved"}));
    EXPECT_EQ(std::get<events::EntityMoved>(events[3]), (events::EntityMoved{kCreature, pos}));
    ASSERT_NE(creature_body(), nullptr);
    EXPECT_EQ(creature_body()->pose, pos);
    // The turn stays cached as the object's directive.
    const auto& snapshot = creature().motion_snapshot;
    ASSERT_TRUE(snapshot.has_value() && snapshot->directive.has_value());
    const auto* directive = snapshot->directive->get_if<entity::EntityMotionDirective::TurnToHeading>();
    ASSERT_NE(directive, nullptr);
    // The directive keeps the heading as it was sent, not the rotation worked out from it.
    EXPECT_EQ(directive->desired_heading, OrderedMotionSpeed::from_f32(c.heading));
  }
}

struct TurnToObjectCase {
  const char* name;
  bool target_stored;
  // Used only when target_stored is true.
  std::uint32_t target_cell;
  float desired_heading;
  std::optional<Quaternion> rotation;  // absent: declined, no turn
};

// A heading counts as given only when it is finite and above a small threshold: 1e-6 is treated as
// absent and 2e-6 is used. Without one, the direction comes from the coordinates, here (20, 10)
// minus (10, 10), which is due east. That works only if the target is stored in the creature's own
// landblock; otherwise the turn is declined.
TEST_F(MovementHandler, TurnToObjectUsesTheGivenHeadingOrTheDirectionTowardsATargetInTheSameLandblock) {
  const Quaternion east{0x1.6a09e6p-1F, 0.0F, 0.0F, -0x1.6a09e6p-1F};
  // Heading 2e-6: just off west, and not the rotation of heading 0.
  const Quaternion almost_west{0x1.6a09fep-1F, 0.0F, 0.0F, 0x1.6a09cep-1F};
  const Quaternion minus_pi{0x1.6a09e2p-1F, 0.0F, 0.0F, -0x1.6a09eap-1F};
  const TurnToObjectCase cases[] = {
      // The target stands 10 m due east of the creature in the same landblock.
      {"no heading, target east", true, kCell, 0.0F, east},
      {"heading below threshold", true, kCell, 1e-6F, east},
      {"non-finite heading", true, kCell, kNaN, east},
      {"given heading wins over the target", true, kCell, -3.1415927F, minus_pi},
      {"given heading, target elsewhere", true, kCellNextLandblock, 3.1415927F, east},
      {"given heading, target unknown", false, kCell, 3.1415927F, east},
      {"tiny heading above threshold", true, kCellNextLandblock, 2e-6F, almost_west},
      {"no heading, target in another landblock", true, kCellNextLandblock, 0.0F, std::nullopt},
      {"no heading, target unknown", false, kCell, 0.0F, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    world.add_entity(entity::Entity::new_(kCreature, "Drudge", WorldPosition{kCell, {10.0F, 10.0F, 4.0F}, kTurned}));
    // Takes away the target of the previous row; the rows with an unknown target would otherwise
    // find it.
    world.remove_entity(kOther);
    if (c.target_stored) {
      world.add_entity(entity::Entity::new_(kOther, "Target", WorldPosition{c.target_cell, {20.0F, 10.0F, 4.0F}, {}}));
    }
    events.clear();

    const bool consumed = handle(motion(kCreature, turn_to_object(kOther, c.desired_heading)));

    EXPECT_EQ(consumed, c.rotation.has_value());
    EXPECT_EQ(creature().position.rotation, c.rotation.value_or(kTurned));
    EXPECT_EQ(creature().position.coords, (Vector3{10.0F, 10.0F, 4.0F}));
    EXPECT_EQ(creature().position.landblock_id, kCell);
    if (!c.rotation) {
      // Unlike a heading turn with an unusable heading, a declined turn towards an object is still
      // cached and reported. Only the pose is left alone.
      EXPECT_EQ(kinds(events), (Kinds{"RuntimeBodyChanged", "EntityMotionUpdated"}));
    } else {
      EXPECT_EQ(kinds(events).back(), "EntityMoved");
    }
  }
}

// The first message is declined but caches its directive. The second produces an equal snapshot,
// so there is nothing to store or report, and the turn is declined again.
TEST_F(MovementHandler, RepeatedTurnTowardsATargetInAnotherLandblockChangesNothing) {
  world.add_entity(entity::Entity::new_(kOther, "Target", WorldPosition{kCellNextLandblock, {1.0F, 1.0F, 0.0F}, {}}));
  const auto message = motion(kCreature, turn_to_object(kOther, 0.0F));
  ASSERT_FALSE(handle(message));
  // Copied because creature() returns a reference to the live record, which would follow any
  // change made by the second message.
  const entity::Entity before = creature();
  const auto body_before = *creature_body();
  events.clear();

  EXPECT_FALSE(handle(message));

  EXPECT_TRUE(events.empty());
  EXPECT_EQ(creature().position, before.position);
  EXPECT_EQ(creature().motion_snapshot, before.motion_snapshot);
  EXPECT_EQ(*creature_body(), body_before);
}

TEST_F(MovementHandler, TurnOfAnObjectTheWorldDoesNotHoldIsDeclined) {
  EXPECT_FALSE(handle(motion(Guid{0x80000099}, turn_to_heading(1.0F))));
  EXPECT_TRUE(events.empty());
  // Declining must not create an entry for the unknown guid either.
  EXPECT_FALSE(world.entities().contains(Guid{0x80000099}));
}

// ---- Motion snapshots -------------------------------------------------------------------------

TEST_F(MovementHandler, UnchangedMotionSnapshotEmitsNothing) {
  const auto message = motion(kCreature, interpreted(0x3D, 0x07, 1.5F));
  EXPECT_FALSE(handle(message));
  ASSERT_EQ(kinds(events), (Kinds{"RuntimeBodyChanged", "EntityMotionUpdated"}));
  events.clear();

  // Equal by value, not by identity: a fresh message with the same contents.
  EXPECT_FALSE(handle(motion(kCreature, interpreted(0x3D, 0x07, 1.5F))));
  EXPECT_TRUE(events.empty());

  // A speed that differs only in its bit pattern (-0 against +0) is a change.
  EXPECT_FALSE(handle(motion(kCreature, interpreted(0x3D, 0x07, 0.0F))));
  // Going from 1.5 to +0 is itself a change and emits events. They are dropped so that the last
  // check sees only the step from +0 to -0.
  events.clear();
  EXPECT_FALSE(handle(motion(kCreature, interpreted(0x3D, 0x07, -0.0F))));
  EXPECT_EQ(kinds(events), (Kinds{"RuntimeBodyChanged", "EntityMotionUpdated"}));
}

// Forward command 0x11 is what brings the health to zero. The health event comes after the motion
// events, and the result is still false because nothing was turned.
TEST_F(MovementHandler, DeadCommandCachesTheSnapshotAndZeroesHealth) {
  // Starts above zero so that the drop to 0 is a real change; health that is already 0 is not
  // reported, as the second message shows.
  world.modify_entity(kCreature, [&](auto& e) { e.set_health_fraction(0.6F); });

  EXPECT_FALSE(handle(motion(kCreature, interpreted(0x3D, 0x11))));

  EntityMotionSnapshot expected;
  expected.current_style = protocol::MotionStance::NonCombat;
  expected.forward_command = 0x11;
  ASSERT_EQ(creature().motion_snapshot, expected);
  EXPECT_EQ(creature().health_fraction(), 0.0F);
  ASSERT_EQ(kinds(events), (Kinds{"RuntimeBodyChanged", "EntityMotionUpdated", "EntityHealthUpdated"}));
  EXPECT_EQ(std::get<events::RuntimeBodyChanged>(events[0]).body_id, SpatialBodyId::entity(kCreature));
  EXPECT_EQ(std::get<events::EntityMotionUpdated>(events[1]),
            (events::EntityMotionUpdated{kCreature, events::share(expected)}));
  EXPECT_EQ(std::get<events::EntityHealthUpdated>(events[2]), (events::EntityHealthUpdated{kCreature, 0.0F}));
  // The body carries its own copy of the snapshot, which has to match the entity's.
  EXPECT_EQ(creature_body()->motion_state, expected);

  // Dead again: the snapshot and the health are unchanged, nothing is reported.
  events.clear();
  EXPECT_FALSE(handle(motion(kCreature, interpreted(0x3D, 0x11))));
  EXPECT_TRUE(events.empty());
}

// The health rule needs a stored entity, so for an unknown guid the command has no effect at all.
TEST_F(MovementHandler, DeadCommandOfAnUnknownObjectChangesNothing) {
  EXPECT_FALSE(handle(motion(Guid{0x80000099}, interpreted(0x3D, 0x11))));
  EXPECT_TRUE(events.empty());
}

TEST_F(MovementHandler, MotionWithoutSnapshotClearsTheCachedOne) {
  ASSERT_FALSE(handle(motion(kCreature, interpreted(0x3D, 0x07))));
  ASSERT_TRUE(creature().motion_snapshot.has_value());
  events.clear();

  // Nothing set and no style: no snapshot.
  EXPECT_FALSE(handle(motion(kCreature, interpreted(std::nullopt, std::nullopt))));

  EXPECT_FALSE(creature().motion_snapshot.has_value());
  EXPECT_FALSE(creature_body()->motion_state.has_value());
  ASSERT_EQ(kinds(events), (Kinds{"RuntimeBodyChanged", "EntityMotionUpdated"}));
  // A null snapshot in the event tells listeners that the cached motion is gone. The copy in the
  // body is cleared along with the entity's.
  EXPECT_EQ(std::get<events::EntityMotionUpdated>(events[1]), (events::EntityMotionUpdated{kCreature, nullptr}));
}

// ---- Vectors ----------------------------------------------------------------------------------

TEST_F(MovementHandler, RemoteVectorUpdateAppliesWhateverItsSequences) {
  world.modify_entity(kCreature, [](auto& e) {
    // Far ahead of the 1 sent below, so a handler that compared sequences would reject the update.
    e.object_sequences[seq::VECTOR] = 900;
    e.object_sequences[seq::INSTANCE] = 900;
  });
  const Vector3 velocity{1.0F, -2.0F, 0.5F};
  const Vector3 omega{0.0F, 0.0F, 0.25F};

  // Sequences far older than the stored ones.
  EXPECT_TRUE(handle(msg::VectorUpdate{kCreature, velocity, omega, 1, 1}));

  EXPECT_EQ(creature().velocity(), velocity);
  EXPECT_EQ(creature().omega(), omega);
  // The update is applied, but its older number does not overwrite the stored one.
  EXPECT_EQ(creature().object_sequences[seq::VECTOR], 900);
  ASSERT_EQ(kinds(events), (Kinds{"RuntimeBodyChanged", "EntityVectorUpdated"}));
  EXPECT_EQ(std::get<events::RuntimeBodyChanged>(events[0]).body_id, SpatialBodyId::entity(kCreature));
  EXPECT_EQ(std::get<events::EntityVectorUpdated>(events[1]),
            (events::EntityVectorUpdated{kCreature, velocity, omega}));
  ASSERT_NE(creature_body(), nullptr);
  EXPECT_EQ(creature_body()->velocity, velocity);
  EXPECT_EQ(creature_body()->omega, omega);
  // New vectors leave the pose where it was.
  EXPECT_EQ(creature_body()->pose, creature().position);
}

TEST_F(MovementHandler, VectorUpdateOfAnOffWorldObjectRetiresItsBody) {
  // The default position puts the object off the world, so it should have no body in the scene.
  world.add_entity(entity::Entity::new_(kOther, "Pack", WorldPosition{}));
  // A stray body left under the item's id.
  world.edit_unchecked([](auto& parts) {
    // Changes the scene alone. The entity keeps its default position, so the two disagree until
    // the vector update brings them back in line.
    parts.scene.reconcile_authoritative_body(SpatialBodyId::entity(kOther), WorldPosition{kCell, {}, {}}, {}, {}, false,
                                             spatial::monotonic_now());
  });

  EXPECT_TRUE(handle(msg::VectorUpdate{kOther, {1.0F, 0.0F, 0.0F}, {}, 0, 0}));

  // The body is removed rather than given the velocity, while the entity still stores it.
  // RuntimeBodyChanged is emitted for the removal too.
  EXPECT_EQ(world.scene().body(SpatialBodyId::entity(kOther)), nullptr);
  EXPECT_EQ(world.entities().get(kOther)->velocity(), (Vector3{1.0F, 0.0F, 0.0F}));
  EXPECT_EQ(kinds(events), (Kinds{"RuntimeBodyChanged", "EntityVectorUpdated"}));
}

TEST_F(MovementHandler, VectorUpdateOfTheUnknownIsDeclinedAndThePlayersMovesThePlayerBody) {
  EXPECT_FALSE(handle(msg::VectorUpdate{Guid{0x80000099}, {1.0F, 0.0F, 0.0F}, {}, 0, 0}));
  EXPECT_TRUE(events.empty());

  EXPECT_TRUE(handle(msg::VectorUpdate{kPlayer, {0.0F, 3.0F, 0.0F}, {}, 0, 0}));
  ASSERT_EQ(kinds(events), (Kinds{"RuntimeBodyChanged", "EntityVectorUpdated"}));
  // The player's body goes by its local_player id, so a listener that looks for an entity id would
  // miss this change.
  EXPECT_EQ(std::get<events::RuntimeBodyChanged>(events[0]).body_id, SpatialBodyId::local_player(kPlayer));
  EXPECT_EQ(world.player_entity()->velocity(), (Vector3{0.0F, 3.0F, 0.0F}));
}

// ---- Positions --------------------------------------------------------------------------------

TEST_F(MovementHandler, PrivatePositionWithOtherKeyIsStoredWithoutMovingThePlayer) {
  // Taken by value so that it still holds the old position after the message.
  const WorldPosition before = world.player_entity()->position;
  const WorldPosition tie{0x7D640013, {84.0F, 7.0F, 12.0F}, kTurned};

  EXPECT_TRUE(handle(msg::PrivateUpdatePosition{2, tie}));

  EXPECT_TRUE(events.empty());
  EXPECT_EQ(world.player_entity()->position, before);
  ASSERT_EQ(world.player().positions.size(), 1U);
  ASSERT_NE(world.player().positions.get(2), nullptr);
  EXPECT_EQ(*world.player().positions.get(2), tie);

  // The location key moves the player.
  const WorldPosition there{kCell, {60.0F, 61.0F, 0.0F}, {}};
  EXPECT_TRUE(handle(msg::PrivateUpdatePosition{msg::kPositionKeyLocation, there}));
  EXPECT_EQ(world.player_entity()->position, there);
  EXPECT_EQ(kinds(events), (Kinds{"RuntimeBodyChanged", "EntityMoved"}));
  // The location key writes to the player's entity and adds no entry to the stored positions, so
  // only the one under key 2 remains.
  EXPECT_EQ(world.player().positions.size(), 1U);
}

TEST_F(MovementHandler, UpdatePositionGoesToTheObjectOrMovesThePlayer) {
  msg::UpdatePosition pack;
  pack.position = WorldPosition{kCell, {30.0F, 31.0F, 0.0F}, {}};
  pack.guid = Guid{0x80000099};
  // Nothing is stored under this guid, and a position pack does not create an object.
  EXPECT_FALSE(handle(pack));
  EXPECT_TRUE(events.empty());

  pack.guid = kCreature;
  pack.position_sequence = 1;
  EXPECT_TRUE(handle(pack));
  EXPECT_EQ(creature().position, pack.position);
  EXPECT_EQ(kinds(events), (Kinds{"RuntimeBodyChanged", "EntityMoved"}));

  // The player's own pack is accepted by its gate, then moves the player.
  events.clear();
  pack.guid = kPlayer;
  pack.position.coords = {5.0F, 6.0F, 7.0F};
  EXPECT_TRUE(handle(pack));
  EXPECT_EQ(world.player_entity()->position, pack.position);
  EXPECT_EQ(kinds(events).back(), "EntityMoved");
  // Counted over the whole list because only the presence of exactly one acceptance matters here,
  // not its place among the other events.
  EXPECT_EQ(std::count(events.begin(), events.end(), events::WorldEvent{events::SelfServerPositionAccepted{0, 0}}), 1);
}

TEST_F(MovementHandler, PublicPositionUpdateMovesOnlyStoredObjects) {
  const WorldPosition there{kCell, {12.0F, 13.0F, 0.0F}, {}};
  EXPECT_FALSE(handle(msg::PublicUpdatePosition{Guid{0x80000099}, msg::kPositionKeyLocation, there}));
  EXPECT_TRUE(handle(msg::PublicUpdatePosition{kCreature, msg::kPositionKeyLocation, there}));
  EXPECT_EQ(creature().position, there);
}

struct AutonomousCase {
  const char* name;
  // The two sequence numbers sent in the message, to be compared with the stored 5 and 7.
  std::uint16_t teleport;
  std::uint16_t force;
  bool accepted;
};

// The teleport number decides first. If it is newer, the force number does not matter, so 6 with 1
// is accepted; if it is older, the message is declined even with a newer force number, as 4 with 9
// shows. Only when teleport is equal must the force number not be older. Numbers wrap at 16 bits:
// up to 32767 ahead counts as newer, so 5 + 32767 is accepted and 5 + 32768 is not.
TEST_F(MovementHandler, RemoteAutonomousPositionIsAForcedRepositionWhenAccepted) {
  // Stored: teleport 5, force position 7.
  const AutonomousCase cases[] = {
      {"unchanged sequences", 5, 7, true},
      {"force position advanced", 5, 8, true},
      {"teleport advanced, force position back", 6, 1, true},
      {"teleport 32767 ahead is newer", 5 + 32767, 0, true},
      {"force position back", 5, 6, false},
      {"teleport back", 4, 9, false},
      {"teleport 32768 ahead counts as older", 5 + 32768, 7, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto fresh = entity::Entity::new_(kCreature, "Drudge", WorldPosition{kCell, {10.0F, 10.0F, 4.0F}, kTurned});
    fresh.object_sequences[seq::TELEPORT] = 5;
    fresh.object_sequences[seq::FORCE_POSITION] = 7;
    // This and the instance number are one below what the message carries, so it shows whether
    // they were taken over.
    fresh.object_sequences[seq::SERVER_CONTROL] = 40;
    fresh.object_sequences[seq::INSTANCE] = 2;
    fresh.object_sequences[seq::POSITION] = 11;
    world.add_entity(fresh);
    events.clear();
    const WorldPosition there{kCellNextLandblock, {1.0F, 2.0F, 3.0F}, {}};

    const bool consumed = handle(msg::AutonomousPosition{there, kCreature, 3, 41, c.teleport, c.force});

    EXPECT_EQ(consumed, c.accepted);
    const auto& sequences = creature().object_sequences;
    if (!c.accepted) {
      EXPECT_TRUE(events.empty());
      EXPECT_EQ(creature().position, fresh.position);
      // The whole set is compared: a declined message must not leave its instance or server
      // control number behind.
      EXPECT_EQ(sequences, fresh.object_sequences);
      continue;
    }
    EXPECT_EQ(creature().position, there);
    EXPECT_EQ(sequences[seq::INSTANCE], 3);
    EXPECT_EQ(sequences[seq::SERVER_CONTROL], 41);
    EXPECT_EQ(sequences[seq::TELEPORT], c.teleport);
    EXPECT_EQ(sequences[seq::FORCE_POSITION], c.force);
    EXPECT_EQ(sequences[seq::POSITION], 11);  // not carried by an autonomous position
    // For a remote object this is reported as ForcedReposition in place of EntityMoved.
    ASSERT_EQ(kinds(events), (Kinds{"RuntimeBodyChanged", "ForcedReposition"}));
    EXPECT_EQ(std::get<events::ForcedReposition>(events[1]), (events::ForcedReposition{kCreature, there, c.force}));
    ASSERT_NE(creature_body(), nullptr);
    EXPECT_EQ(creature_body()->pose, there);
    // The accepted reposition also leaves the body's sampling suspended.
    EXPECT_EQ(creature_body()->sampling.mode, spatial::SpatialSampleMode::Suspended);
  }
}

TEST_F(MovementHandler, AutonomousPositionOfTheUnknownIsDeclinedAndThePlayersIsApplied) {
  const WorldPosition there{kCell, {70.0F, 71.0F, 0.0F}, {}};
  EXPECT_FALSE(handle(msg::AutonomousPosition{there, Guid{0x80000099}, 0, 0, 0, 0}));
  EXPECT_TRUE(events.empty());

  EXPECT_TRUE(handle(msg::AutonomousPosition{there, kPlayer, 0, 4, 0, 0}));
  // The player's own message is announced first and then handled as an ordinary move, with
  // EntityMoved instead of ForcedReposition.
  ASSERT_EQ(kinds(events), (Kinds{"SelfAutonomousPosition", "RuntimeBodyChanged", "EntityMoved"}));
  // The 4 is the server control number from the message; the other two fields are 0.
  EXPECT_EQ(std::get<events::SelfAutonomousPosition>(events[0]), (events::SelfAutonomousPosition{0, 0, 4}));
  EXPECT_EQ(world.player_entity()->position, there);
}

// ---- The holder index across moves -------------------------------------------------------------

struct MoveCase {
  const char* name;
  protocol::GameMessage message;
};

TEST_F(MovementHandler, HolderQueriesFollowLinkChangesAcrossEveryKindOfMove) {
  // Moves, vectors, motion and turns write the object without telling the holder index; a link
  // change made just before one of them must still be seen by the next holder query.
  constexpr Guid kItem{0x80000030};
  const WorldPosition there{kCell, {20.0F, 21.0F, 0.0F}, {}};
  msg::UpdatePosition pack;
  pack.guid = kItem;
  pack.position = there;
  pack.position_sequence = 1;
  // Makes the pack write a velocity as well as a position.
  pack.velocity = Vector3{1.0F, 0.0F, 0.0F};
  msg::AutonomousPosition autonomous;
  autonomous.guid = kItem;
  autonomous.position = there;
  const MoveCase cases[] = {
      {"position pack", pack},
      {"public position", msg::PublicUpdatePosition{kItem, msg::kPositionKeyLocation, there}},
      {"vector", msg::VectorUpdate{kItem, {0.0F, 2.0F, 0.0F}, {0.0F, 0.0F, 1.0F}, 0, 0}},
      {"motion and turn", motion(kItem, turn_to_heading(1.0F))},
      {"autonomous position", autonomous},
  };
  // Sets both kinds of link at once, so naming one holder also removes the other. A null guid
  // stands for no container. A failed assertion in here leaves only the lambda, and the test goes
  // on.
  const auto set_links = [&](std::optional<Guid> container, std::optional<Guid> parent) {
    ASSERT_TRUE(world.modify_entity(kItem, [&](auto& e) {
      e.properties.apply(
          common::PropertyUpdate::InstanceId{common::PropertyInstanceId::Container, container.value_or(Guid::null())});
      e.set_physics_parent(parent);
    }));
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    world.add_entity(entity::Entity::new_(kItem, "Sack", WorldPosition{kCell, {15.0F, 15.0F, 0.0F}, {}}));
    // Confirms that the item starts without a holder, and queries the index before the links
    // change, so the next query must notice the change.
    ASSERT_TRUE(world.entities().dependents_of(kCreature).empty());

    set_links(kCreature, std::nullopt);
    // The result is ignored, since only the index matters here.
    handlers::handle_message(world, c.message, events);
    // In this round the holder is linked as container; in the next one it is linked as physics
    // parent, so both kinds of link are covered for each message.
    EXPECT_EQ(world.entities().dependents_of(kCreature), std::vector<Guid>{kItem});
    EXPECT_TRUE(world.entities().dependents_of(kOther).empty());

    // Re-pointed after the index is up to date, then moved again.
    set_links(std::nullopt, kOther);
    handlers::handle_message(world, c.message, events);
    // The former holder has to lose the item; adding it to the new holder is not enough.
    EXPECT_TRUE(world.entities().dependents_of(kCreature).empty());
    EXPECT_EQ(world.entities().dependents_of(kOther), std::vector<Guid>{kItem});

    // The move itself leaves the index as it was.
    handlers::handle_message(world, c.message, events);
    EXPECT_EQ(world.entities().dependents_of(kOther), std::vector<Guid>{kItem});
    // Removal must take the item out of the index, and it also leaves the next row a clean start.
    world.remove_entity(kItem);
    EXPECT_TRUE(world.entities().dependents_of(kOther).empty());
    events.clear();
  }
}

// A creature that accelerated, moved, turned and had its motion cached, described again without
// any of it: the new record reads no vectors and no motion, exactly as described, and holds only
// what arrives after it.
TEST_F(MovementHandler, AnObjectDescribedAgainKeepsNothingOfTheMotionItReplaced) {
  auto first = protocol::ObjectDescriptionData::with_guid(kCreature);
  first.position = WorldPosition{kCell, {10.0F, 10.0F, 4.0F}, {}};
  // Only the first description has an acceleration, so any value left after the second one can
  // only come from the old record.
  first.acceleration = Vector3{0.0F, 0.0F, -9.8F};
  ASSERT_TRUE(handle(msg::ObjectCreate{first}));
  ASSERT_TRUE(handle(msg::VectorUpdate{kCreature, {1.0F, 2.0F, 3.0F}, {0.5F, 0.0F, 0.25F}, 0, 1}));
  const auto walking = motion(kCreature, interpreted(0x3D, 0x07, 1.5F));
  // Not asserted, because a motion update without a turn returns false; the two checks below show
  // that it took effect.
  handle(walking);
  ASSERT_TRUE(creature().motion_snapshot.has_value());
  ASSERT_TRUE(creature_body()->motion_state.has_value());

  auto again = protocol::ObjectDescriptionData::with_guid(kCreature);
  again.position = WorldPosition{kCell, {12.0F, 10.0F, 4.0F}, {}};
  events.clear();
  ASSERT_TRUE(handle(msg::ObjectCreate{again}));
  // The replacement has to be the first event emitted by the second create.
  const auto* replaced = std::get_if<events::EntityReplaced>(&events.front());
  ASSERT_NE(replaced, nullptr);
  EXPECT_EQ(creature(), *replaced->entity) << "the stored record is the one reported";
  // Equality with a record built directly from the second description shows that nothing of the
  // old one was merged in.
  EXPECT_EQ(creature(), entity::Entity::from_description(again, "Unknown"));
  EXPECT_EQ(creature().velocity(), Vector3{});
  EXPECT_EQ(creature().acceleration(), Vector3{});
  EXPECT_EQ(creature().omega(), Vector3{});
  EXPECT_FALSE(creature().motion_snapshot.has_value());
  const entity::Entity copy = creature();
  EXPECT_EQ(copy, creature());
  EXPECT_FALSE(copy.motion_snapshot.has_value());
  ASSERT_NE(creature_body(), nullptr);
  EXPECT_FALSE(creature_body()->motion_state.has_value());
  EXPECT_EQ(creature_body()->velocity, Vector3{});
  EXPECT_EQ(creature_body()->omega, Vector3{});

  // Only a velocity: the other two vectors stay zero.
  ASSERT_TRUE(handle(msg::VectorUpdate{kCreature, {0.0F, 4.0F, 0.0F}, {}, 0, 2}));
  EXPECT_EQ(creature().velocity(), (Vector3{0.0F, 4.0F, 0.0F}));
  EXPECT_EQ(creature().acceleration(), Vector3{});
  // The message's empty omega is stored as zero, and the acceleration, which a vector update does
  // not carry, stays zero.
  EXPECT_EQ(creature().omega(), Vector3{});

  // The motion cached before the create is news to the new record and to its body.
  events.clear();
  handle(walking);
  // Had the old snapshot survived in the record, this same message would compare as unchanged and
  // emit nothing.
  EXPECT_EQ(kinds(events), (Kinds{"RuntimeBodyChanged", "EntityMotionUpdated"}));
  ASSERT_TRUE(creature().motion_snapshot.has_value());
  EXPECT_EQ(creature_body()->motion_state, creature().motion_snapshot);
}

}  // namespace
}  // namespace sorrelwick::world::handlers::movement
