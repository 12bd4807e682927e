// A minimal host of the world model: what a headless client does with it, end to end.
//
// A real host decodes server messages from the network; here they are built by hand. The world
// runs on synthetic reference tables, so no data file is needed. The host:
//   1. seeds the local player and feeds decoded messages through `handle_message`, reading the
//      world events each one produced;
//   2. steps the physics for the bodies it simulates and writes the solved motion back;
//   3. runs the liveness pass (`tick`), which sweeps deleted and expired objects.
//
// Built and run by CTest as `example:host`; it exits non-zero if the world does not answer.

#include <cstdio>

#include <fmt/format.h>

#include "sorrelwick/protocol/game_message.hpp"
#include "sorrelwick/protocol/object_description.hpp"
#include "sorrelwick/world/events/world_event.hpp"
#include "sorrelwick/world/handlers/routing.hpp"
#include "sorrelwick/world/motion/world_motion.hpp"
#include "sorrelwick/world/spatial/solve_types.hpp"
#include "sorrelwick/world/state/world_state.hpp"

namespace sw = sorrelwick;
namespace msg = sw::protocol::game_messages;
using sw::common::Guid;
using sw::common::WorldPosition;

namespace {

// An outdoor cell and a place in it; positions are landblock-local metres.
WorldPosition at(float x, float y) { return {0xA9B40019, {x, y, 0.0F}, sw::common::Quaternion::identity()}; }

// Hands one message to the world and prints the kind of each event it produced.
void feed(sw::world::state::WorldState& world, const sw::protocol::GameMessage& message, const char* what) {
  sw::world::events::WorldEvents events;
  sw::world::handlers::handle_message(world, message, events);
  fmt::print("{}:", what);
  for (const auto& event : events) fmt::print(" {}", sw::world::events::kind_name(event));
  fmt::print("{}\n", events.empty() ? " (no events)" : "");
}

}  // namespace

int main() {
  auto world = sw::world::state::WorldState::synthetic();
  world.seed_local_player_entity(Guid{0x50000001}, "Host", at(84.0F, 7.0F));

  // A creature appears near the player...
  const Guid creature{0x70000003};
  auto description = sw::protocol::ObjectDescriptionData::with_guid(creature);
  description.item_type = 0x10;  // a creature
  description.public_description.name = "Drudge";
  description.position = at(90.0F, 7.0F);
  feed(world, msg::ObjectCreate{description}, "create");

  // ...and the server says it now walks north along the ground at 2 m/s.
  msg::UpdatePosition update;
  update.guid = creature;
  update.position = at(90.0F, 8.0F);
  update.velocity = sw::common::Vector3{0.0F, 2.0F, 0.0F};
  update.flags = msg::kPositionFlagGrounded;
  update.position_sequence = 1;
  feed(world, update, "update position");

  // One 100 ms physics step for the creature's body; the solved pose goes back into the world.
  sw::world::spatial::SpatialSolveBatch batch;
  batch.dt = sw::world::spatial::StepDuration::from_nanoseconds(100'000'000);
  const auto body = world.canonical_body_id(creature);
  if (auto input = sw::world::motion::resolve_body_projection_input(world, body)) batch.bodies.push_back(*input);
  const auto solved = world.scene.physics()->solve(batch, world.scene);
  for (const auto& kinematics : solved.bodies) {
    world.apply_solved_body_kinematics(kinematics);
    fmt::print("solved: y = {:.2f}\n", kinematics.pose.coords.y);
  }
  const auto pose = world.runtime_pose_for_guid(creature);
  if (solved.bodies.empty() || !pose) return 1;

  // The server removes it; the object stays stored until the next liveness pass sweeps it.
  feed(world, msg::ObjectDelete{creature}, "delete");
  fmt::print("tick:");
  for (const auto& event : world.tick()) fmt::print(" {}", sw::world::events::kind_name(event));
  fmt::print("\n");
  return world.entities.contains(creature) ? 1 : 0;
}
