// SPDX-License-Identifier: MIT
// Every sequence gate at the boundaries of the 16-bit ring, through the front door. The player's
// own gates let a counter exactly half the ring ahead through; the acceptance of positions relayed
// for other objects, and the player's forced-reposition test, refuse it.

#include <functional>
#include <string_view>

#include <gtest/gtest.h>

#include "sorrelwick/sorrelwick.hpp"

namespace sorrelwick {
namespace {

namespace gm = protocol::game_messages;
namespace ev = world::events;
namespace seq = protocol::object_sequence;
using common::Guid;
using common::WorldPosition;

constexpr Guid kPlayer{0x50000001};
constexpr Guid kCreature{0x80000001};
constexpr std::uint32_t kCell = 0xA9B40019;
constexpr std::uint16_t kStoredTeleport = 65000;  // the cases wrap past 65535
constexpr std::uint16_t kStoredForce = 40000;
constexpr std::uint16_t kStoredControl = 300;

WorldPosition at(float x) { return {kCell, {x, 80.0F, 94.0F}, common::Quaternion::identity()}; }

std::uint16_t plus(std::uint16_t stored, std::uint16_t ahead) { return static_cast<std::uint16_t>(stored + ahead); }

// A world whose player and one creature hold the stored counters above.
World world_with_stored_sequences() {
  World world = World::synthetic();
  world.set_clock(100.0);
  world.seed_player(kPlayer, "Ann", at(80));
  ev::WorldEvents events;
  auto d = protocol::ObjectDescriptionData::with_guid(kCreature);
  d.item_type = 0x10;
  d.public_description.name = "Rat";
  d.position = at(70);
  d.sequences[seq::TELEPORT] = kStoredTeleport;
  d.sequences[seq::FORCE_POSITION] = kStoredForce;
  EXPECT_EQ(world.handle(gm::ObjectCreate{d}, events), MessageOutcome::Applied);

  // A teleport sets its counter outright; the force-position counter gets there in two steps,
  // each less than half the ring.
  EXPECT_EQ(world.handle(gm::PlayerTeleport{kStoredTeleport}, events), MessageOutcome::Applied);
  for (const std::uint16_t force : {std::uint16_t{kStoredForce / 2}, kStoredForce}) {
    gm::UpdatePosition mine;
    mine.guid = kPlayer;
    mine.position = at(81);
    mine.teleport_sequence = kStoredTeleport;
    mine.force_position_sequence = force;
    EXPECT_EQ(world.handle(mine, events), MessageOutcome::Applied);
  }

  gm::UpdateMotion motion;
  motion.movement.guid = kPlayer;
  motion.movement.server_control_sequence = kStoredControl;
  EXPECT_NE(world.handle(motion, events), MessageOutcome::Dropped);
  EXPECT_EQ(world.player().teleport_sequence, kStoredTeleport);
  EXPECT_EQ(world.player().force_position_sequence, kStoredForce);
  EXPECT_EQ(world.player().server_control_sequence, kStoredControl);
  return world;
}

gm::UpdatePosition position_of(Guid guid, std::uint16_t teleport, std::uint16_t force) {
  gm::UpdatePosition m;
  m.guid = guid;
  m.position = at(90);
  m.teleport_sequence = teleport;
  m.force_position_sequence = force;
  return m;
}

bool has(const ev::WorldEvents& events, std::string_view kind) {
  for (const auto& e : events) {
    if (ev::kind_name(e) == kind) return true;
  }
  return false;
}

struct Gate {
  const char* name;
  // Applies a message whose gated counter is `ahead` steps past the stored one; true when it
  // passed the gate.
  std::function<bool(World&, std::uint16_t ahead)> passes;
  // The same counter again: the position gates let the other counter decide (here unchanged);
  // the server-control gate refuses it, and it forces no reposition.
  bool passes_the_same;
  bool passes_half_the_ring;
};

TEST(SequenceGates, EachGateAtTheBoundariesOfTheRing) {
  const Gate gates[] = {
      {"player teleport",
       [](World& w, std::uint16_t ahead) {
         ev::WorldEvents events;
         return w.handle(position_of(kPlayer, plus(kStoredTeleport, ahead), kStoredForce), events) !=
                MessageOutcome::Dropped;
       },
       true, true},
      {"player force position",
       [](World& w, std::uint16_t ahead) {
         ev::WorldEvents events;
         return w.handle(position_of(kPlayer, kStoredTeleport, plus(kStoredForce, ahead)), events) !=
                MessageOutcome::Dropped;
       },
       true, true},
      {"player server control",
       [](World& w, std::uint16_t ahead) {
         gm::UpdateMotion motion;
         motion.movement.guid = kPlayer;
         motion.movement.server_control_sequence = plus(kStoredControl, ahead);
         ev::WorldEvents events;
         return w.handle(motion, events) != MessageOutcome::Dropped;
       },
       false, true},
      {"relayed teleport",
       [](World& w, std::uint16_t ahead) {
         ev::WorldEvents events;
         w.handle(position_of(kCreature, plus(kStoredTeleport, ahead), kStoredForce), events);
         return w.entity(kCreature)->position == at(90);
       },
       true, false},
      {"relayed force position",
       [](World& w, std::uint16_t ahead) {
         ev::WorldEvents events;
         w.handle(position_of(kCreature, kStoredTeleport, plus(kStoredForce, ahead)), events);
         return w.entity(kCreature)->position == at(90);
       },
       true, false},
      {"player forced reposition",
       [](World& w, std::uint16_t ahead) {
         ev::WorldEvents events;
         w.handle(position_of(kPlayer, kStoredTeleport, plus(kStoredForce, ahead)), events);
         return has(events, "ForcedReposition");
       },
       false, false},
  };
  struct Case {
    std::uint16_t ahead;
    bool passes;
  };
  for (const auto& gate : gates) {
    SCOPED_TRACE(gate.name);
    const Case cases[] = {
        {0, gate.passes_the_same},
        {1, true},
        {32767, true},
        {32768, gate.passes_half_the_ring},
        {32769, false},
        {65535, false},
    };
    for (const auto& c : cases) {
      World world = world_with_stored_sequences();
      EXPECT_EQ(gate.passes(world, c.ahead), c.passes) << c.ahead << " ahead";
    }
  }
}

}  // namespace
}  // namespace sorrelwick
