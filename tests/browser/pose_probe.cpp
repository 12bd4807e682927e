// SPDX-License-Identifier: MIT
// The poses a session leaves in the world after its first N lines, for the viewer's browser tests
// to compare the page with. Independent of the viewer: it drives a `sorrelwick::World` itself,
// line by line, the way a host would, and prints one JSON object
//   {"line": N, "objects": {"0x80000A01": {"landblock": L, "held": false, "x": .., "y": .., "z": ..}, ...}}
// with every stored object (deleted ones awaiting the sweep included), "held" when it has a
// container or a wielder. The player's pose is its stored (the server's) position, and its
// runtime pose is under "simulated". Usage: pose_probe SESSION N

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "sorrelwick/common/properties.hpp"
#include "sorrelwick/replay/format.hpp"
#include "sorrelwick/world.hpp"
#include "sorrelwick/world/entity/entity.hpp"
#include "sorrelwick/world/events/world_event.hpp"
#include "sorrelwick/world/state/world_state.hpp"

int main(int argc, char** argv) {
  using namespace sorrelwick;
  if (argc != 3) {
    std::cerr << "usage: pose_probe SESSION N\n";
    return 2;
  }
  std::ifstream in(argv[1]);
  const std::size_t until = std::strtoull(argv[2], nullptr, 10);
  World world = World::synthetic();
  world::events::WorldEvents events;
  replay::LineParser parser;
  std::string text;
  for (std::size_t number = 1; number <= until && std::getline(in, text); ++number) {
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (text.find_first_not_of(" \t") == std::string::npos) continue;
    auto line = parser.parse(text, number);
    if (!line) {
      std::cerr << "pose_probe: " << line.error().to_string() << '\n';
      return 1;
    }
    std::visit(
        [&](const auto& l) {
          using L = std::remove_cvref_t<decltype(l)>;
          if constexpr (std::is_same_v<L, protocol::GameMessage>) world.handle(l, events);
          else if constexpr (std::is_same_v<L, replay::SetClock>) world.set_clock(l.seconds);
          else if constexpr (std::is_same_v<L, replay::Tick>) world.tick(events);
          else if constexpr (std::is_same_v<L, replay::Step>) world.step(l.seconds, events);
          else if constexpr (std::is_same_v<L, replay::SeedPlayer>) world.seed_player(l.guid, l.name, l.position);
        },
        *line);
  }
  std::string out = fmt::format("{{\"line\":{},\"player\":\"{}\",\"objects\":{{", until, world.player().guid);
  bool first = true;
  for (const auto& [guid, e] : world.state().entities()) {
    // The player where the server put it, and where the local simulation has it; any other
    // object where its runtime body is.
    const bool player = guid == world.player().guid;
    const auto runtime = world.runtime_pose(guid);
    const auto pose = player ? std::optional<common::WorldPosition>(e.position) : runtime;
    const bool held = common::get_instance_prop(e, common::PropertyInstanceId::Container).has_value() ||
                      common::get_instance_prop(e, common::PropertyInstanceId::Wielder).has_value();
    const auto w = pose ? pose->world_coords() : common::Vector3{};
    out += fmt::format("{}\"{}\":{{\"landblock\":{},\"held\":{},\"x\":{},\"y\":{},\"z\":{}", first ? "" : ",", guid,
                       pose ? pose->landblock_id : 0, held, w.x, w.y, w.z);
    if (player && runtime) {
      const auto r = runtime->world_coords();
      out += fmt::format(",\"simulated\":{{\"landblock\":{},\"x\":{},\"y\":{},\"z\":{}}}", runtime->landblock_id, r.x,
                         r.y, r.z);
    }
    out += '}';
    first = false;
  }
  out += "}}";
  std::cout << out << '\n';
  return 0;
}
