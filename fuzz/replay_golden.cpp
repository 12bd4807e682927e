// SPDX-License-Identifier: MIT
// Replays one session the way `sorrelwick replay --summary` does (a synthetic world, every event
// as a line, then the summary) through the libraries of the build it belongs to. The fuzz build
// compiles them with Clang, so comparing its output with the golden files, which the GCC build is
// checked against, shows that both compilers give the same bytes (scripts/clang-golden.sh).
//   replay_golden SESSION.jsonl > out.jsonl

#include <cstdio>
#include <fstream>
#include <iostream>

#include "sorrelwick/replay/replayer.hpp"
#include "sorrelwick/world/state/world_state.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s SESSION\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "replay_golden: cannot open %s\n", argv[1]);
    return 1;
  }
  auto world = sorrelwick::World::synthetic();
  std::size_t errors = 0;
  sorrelwick::replay::replay_stream(in, world, std::cout, {}, [&](const sorrelwick::replay::ParseError& e) {
    ++errors;
    std::fprintf(stderr, "replay_golden: %s: %s\n", argv[1], e.to_string().c_str());
  });
  std::cout << sorrelwick::replay::summary_json(world.state()) << '\n';
  std::cout.flush();
  return errors == 0 && std::cout ? 0 : 1;
}
