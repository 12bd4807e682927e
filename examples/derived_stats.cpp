// SPDX-License-Identifier: MIT
// Task: follow the player's derived statistics.
//
// Every change to an attribute, vital or skill (and to the player's enchantments) makes the world
// recompute the derived statistics (effective attributes, vital maxima, skills, resistances,
// armour, vitae) and report them as `DerivedStatsUpdated` when they differ from the last report.
// A host keeps the latest report and reads it; here the host also asks the context queries for
// the burden figures that depend on them. Run by CTest as `example:derived_stats`.

#include <sorrelwick/sorrelwick.hpp>

#include <fmt/format.h>

namespace sw = sorrelwick;
namespace msg = sw::protocol::game_messages;
namespace ev = sw::world::events;
using sw::common::Guid;

int main() {
  auto world = sw::World::synthetic();
  world.seed_player(Guid{0x50000001}, "Ann", {0xA9B40019, {80.0F, 80.0F, 94.0F}, sw::common::Quaternion::identity()});
  ev::WorldEvents events;
  std::shared_ptr<const sw::world::player::DerivedStatsData> latest;

  // Strength (1) and Endurance (2) arrive, then Health (server vital 1) and Run (skill 24).
  using Attribute = msg::PrivateUpdateAttribute;
  world.handle(Attribute{.object = {}, .attribute = 1, .ranks = 10, .start = 100, .xp_spent = 5000}, events);
  world.handle(Attribute{.object = {}, .attribute = 2, .ranks = 0, .start = 60, .xp_spent = 0}, events);
  world.handle(msg::PrivateUpdateVital{.object = {}, .vital = 1, .ranks = 5, .start = 0, .xp_spent = 100, .current = 20},
               events);
  msg::PrivateUpdateSkill run;
  run.skill = 24;
  run.data.ranks = 5;
  run.data.training = 2;
  world.handle(run, events);

  for (const auto& e : events) {
    if (const auto* update = std::get_if<ev::DerivedStatsUpdated>(&e)) {
      latest = update->stats;
      fmt::print("DerivedStatsUpdated:");
      for (const auto& a : latest->attributes) fmt::print(" attribute {} = {}", static_cast<int>(a.attribute), a.current);
      for (const auto& v : latest->vitals) fmt::print(", vital {} max {}", static_cast<int>(v.vital), v.current_max);
      for (const auto& s : latest->skills) fmt::print(", skill {} = {}", static_cast<int>(s.skill), s.current);
      fmt::print("\n");
    }
  }
  if (!latest) return 1;
  fmt::print("armour {}, vitae {:.2f}, nether resistance {:.2f}\n", latest->armor, latest->vitae,
             latest->resistances.nether);
  if (const auto capacity = world.player_capacity()) fmt::print("burden capacity {:.0f}\n", *capacity);
  return 0;
}
