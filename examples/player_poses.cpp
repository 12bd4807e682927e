// SPDX-License-Identifier: MIT
// The player's two poses. The world keeps, for the local player, the position the server last
// gave (the authoritative pose: the stored entity's position) and the pose of its runtime body
// in the local simulation (`runtime_pose`). Until `step` has moved the body the two agree; once
// the simulation moves the player, a routine server position moves only the authoritative pose,
// so what the client shows does not jump back to where the server last saw the player. A
// teleport puts the runtime pose back on the authoritative one.
//
// A bot that does not drive the player locally reads where it is from the stored entity
// (`world.entity(guid)->position`), which every accepted server position updates; a client that
// simulates reads `runtime_pose`.
//
// Built and run by CTest as `example:player_poses`; docs/host-guide.md shows its output.

#include <sorrelwick/sorrelwick.hpp>

#include <fmt/format.h>

namespace sw = sorrelwick;
namespace msg = sw::protocol::game_messages;
using sw::common::Guid;
using sw::common::WorldPosition;

namespace {

WorldPosition at(float x, float y) { return {0xA9B40019, {x, y, 0.0F}, sw::common::Quaternion::identity()}; }

void show(const char* when, const sw::World& world, Guid player) {
  const auto shown = world.runtime_pose(player);             // the local simulation's pose
  const auto& server = world.entity(player)->position;       // the authoritative pose
  fmt::print("{:<28} runtime x = {:5.2f}   authoritative x = {:5.2f}\n", when, shown->coords.x, server.coords.x);
}

}  // namespace

int main() {
  auto world = sw::World::synthetic();
  world.set_clock(100.0);
  const Guid player{0x50000001};
  world.seed_player(player, "Ann", at(80.0F, 80.0F));
  sw::world::events::WorldEvents events;

  // The server says where the player stands, then sets it walking east at 2 m/s.
  msg::UpdatePosition stand;
  stand.guid = player;
  stand.position = at(80.0F, 80.0F);
  stand.flags = msg::kPositionFlagGrounded;
  stand.position_sequence = 1;
  world.handle(stand, events);
  msg::VectorUpdate walk;
  walk.guid = player;
  walk.velocity = sw::common::Vector3{2.0F, 0.0F, 0.0F};
  world.handle(walk, events);
  show("server: at x = 80, walking", world, player);

  world.step(0.5, events);  // the local simulation moves the player's body on
  show("after a 0.5 s step", world, player);

  // A routine server position: the authoritative pose follows it, the runtime pose does not.
  msg::UpdatePosition routine = stand;
  routine.position = at(80.5F, 80.0F);
  routine.position_sequence = 2;
  world.handle(routine, events);
  show("server: at x = 80.5", world, player);

  world.step(0.5, events);
  show("after another 0.5 s step", world, player);

  // A teleport resets every runtime body to its authoritative pose; the position that ends it
  // (the new teleport sequence) places both.
  world.handle(msg::PlayerTeleport{1}, events);
  msg::UpdatePosition arrival = routine;
  arrival.position = at(30.0F, 40.0F);
  arrival.position_sequence = 3;
  arrival.teleport_sequence = 1;
  world.handle(arrival, events);
  show("server: teleported to x = 30", world, player);
  return 0;
}
