// SPDX-License-Identifier: MIT
// A minimal host of the world model: what a headless client does with it, end to end.
//
// A real host decodes server messages from the network; here they are built by hand. The world
// runs on synthetic reference tables, so no data file is needed. The host:
//   1. seeds the local player and feeds decoded messages through `handle`, reading the world
//      events each one produced;
//   2. steps the simulation, which moves the bodies the server set in motion;
//   3. runs the liveness pass (`tick`), which sweeps deleted and expired objects.
//
// Built and run by CTest as `example:host`; it exits non-zero if the world does not answer.

#include <sorrelwick/sorrelwick.hpp>

#include <fmt/format.h>

namespace sw = sorrelwick;
namespace msg = sw::protocol::game_messages;
using sw::common::Guid;
using sw::common::WorldPosition;

namespace {

// An outdoor cell and a place in it; positions are landblock-local metres.
WorldPosition at(float x, float y) { return {0xA9B40019, {x, y, 0.0F}, sw::common::Quaternion::identity()}; }

// Prints what one call produced, then drains the list.
void report(const char* what, sw::world::events::WorldEvents& events) {
  fmt::print("{}:", what);
  for (const auto& event : events) fmt::print(" {}", sw::world::events::kind_name(event));
  fmt::print("{}\n", events.empty() ? " (no events)" : "");
  events.clear();
}

}  // namespace

int main() {
  auto world = sw::World::synthetic();
  world.set_clock(100.0);  // a clock the host sets: the run is the same however fast it goes
  world.seed_player(Guid{0x50000001}, "Host", at(84.0F, 7.0F));
  sw::world::events::WorldEvents events;  // every call appends to it; the host drains it

  // A creature appears near the player...
  const Guid creature{0x70000003};
  auto description = sw::protocol::ObjectDescriptionData::with_guid(creature);
  description.item_type = 0x10;  // a creature
  description.public_description.name = "Drudge";
  description.position = at(90.0F, 7.0F);
  world.handle(msg::ObjectCreate{description}, events);
  report("create", events);

  // ...and the server says it now walks north along the ground at 2 m/s.
  msg::UpdatePosition update;
  update.guid = creature;
  update.position = at(90.0F, 8.0F);
  update.velocity = sw::common::Vector3{0.0F, 2.0F, 0.0F};
  update.flags = msg::kPositionFlagGrounded;
  update.position_sequence = 1;
  world.handle(update, events);
  report("update position", events);

  // One 100 ms step of the simulation; the creature's body moves on from the server's position.
  world.step(0.1, events);
  events.clear();
  const auto pose = world.runtime_pose(creature);
  if (!pose) return 1;
  fmt::print("solved: y = {:.2f}\n", pose->coords.y);

  // The server removes it; the object stays stored until the next liveness pass sweeps it.
  world.handle(msg::ObjectDelete{creature}, events);
  report("delete", events);
  world.tick(events);
  report("tick", events);
  return world.entity(creature) == nullptr ? 0 : 1;
}
