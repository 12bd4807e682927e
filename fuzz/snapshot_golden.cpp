// SPDX-License-Identifier: MIT
// Snapshots of the golden sessions through the libraries of the build it belongs to, so that one
// compiler's snapshots can be read by the other's (scripts/clang-golden.sh):
//   snapshot_golden write DIR SESSION...   DIR/<session>.<N>.snap after every line N
//   snapshot_golden check DIR SESSION...   restores each of them, resumes its session after line N
//                                          and compares the events and the summary with those of
//                                          the uninterrupted run
// The worlds read the host-set clock from their first line on (0 until a session sets it), so
// that the snapshots' bytes depend on nothing but the session.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "sorrelwick/replay/replayer.hpp"
#include "sorrelwick/world/snapshot.hpp"
#include "sorrelwick/world/state/world_state.hpp"

namespace {

namespace replay = sorrelwick::replay;
namespace snap = sorrelwick::world::snapshot;
using sorrelwick::world::state::WorldState;

struct Run {
  std::string out;
  replay::ReplayStats stats;
  std::size_t errors = 0;
};

WorldState fresh() {
  auto w = WorldState::synthetic();
  w.set_host_clock_secs(0.0);
  return w;
}

Run run(const std::string& session, WorldState& world, const replay::ReplayOptions& options) {
  std::istringstream in(session);
  std::ostringstream out;
  Run r;
  r.stats = replay::replay_stream(in, world, out, options, [&](const replay::ParseError& e) {
    ++r.errors;
    std::fprintf(stderr, "snapshot_golden: %s\n", e.to_string().c_str());
  });
  r.out = out.str() + replay::summary_json(world) + "\n";
  return r;
}

// The output lines about input lines after `line`, and the summary (the last line).
std::string tail_after(const std::string& out, std::size_t line) {
  std::istringstream in(out);
  std::string tail;
  for (std::string l; std::getline(in, l);) {
    if (!l.starts_with("{\"line\":") || std::stoul(l.substr(8)) > line) tail += l + "\n";
  }
  return tail;
}

bool read_file(const std::filesystem::path& path, std::string& text) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  std::ostringstream s;
  s << f.rdbuf();
  text = s.str();
  return true;
}

std::filesystem::path snapshot_path(const std::filesystem::path& dir, const std::filesystem::path& session,
                                    std::size_t line) {
  return dir / (session.filename().string() + "." + std::to_string(line) + ".snap");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || (std::string(argv[1]) != "write" && std::string(argv[1]) != "check")) {
    std::fprintf(stderr, "usage: %s write|check DIR SESSION...\n", argv[0]);
    return 2;
  }
  const bool write = std::string(argv[1]) == "write";
  const std::filesystem::path dir = argv[2];
  std::size_t done = 0;
  std::size_t failed = 0;
  for (int i = 3; i < argc; ++i) {
    const std::filesystem::path path = argv[i];
    std::string session;
    if (!read_file(path, session)) {
      std::fprintf(stderr, "snapshot_golden: cannot read %s\n", argv[i]);
      return 1;
    }
    auto whole_world = fresh();
    const Run whole = run(session, whole_world, {});
    for (std::size_t n = 1; n <= whole.stats.lines; ++n) {
      const auto file = snapshot_path(dir, path, n);
      if (write) {
        auto world = fresh();
        const Run head = run(session, world, {.stop_after = n});
        if (auto saved = snap::save_file(world, file, {.session = snap::SessionMark{n, head.stats.lines_digest}});
            !saved) {
          std::fprintf(stderr, "snapshot_golden: %s\n", saved.error().to_string().c_str());
          return 1;
        }
        ++done;
        continue;
      }
      auto restored = snap::restore_file(file);
      const auto info = snap::read_info_file(file);
      if (!restored || !info || !info->session) {
        std::fprintf(stderr, "snapshot_golden: %s\n",
                     restored ? "no session mark" : restored.error().to_string().c_str());
        ++failed;
        continue;
      }
      const Run tail = run(session, *restored, {.resume_after = n, .resume_digest = info->session->lines_digest});
      if (tail.errors != 0 || tail.out != tail_after(whole.out, n)) {
        std::fprintf(stderr, "snapshot_golden: %s after line %zu resumes differently\n", argv[i], n);
        ++failed;
      } else {
        ++done;
      }
    }
  }
  if (write) {
    std::printf("snapshot_golden: %zu snapshots written\n", done);
  } else {
    std::printf("snapshot_golden: %zu passed, %zu failed\n", done, failed);
  }
  return failed == 0 ? 0 : 1;
}
