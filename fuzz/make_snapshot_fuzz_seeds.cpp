// SPDX-License-Identifier: MIT
// Writes the seed corpora of the two snapshot fuzz targets from recorded sessions:
//   make_snapshot_fuzz_seeds <corpus root> SESSION.jsonl...
// - snapshot_roundtrip/<session>.jsonl: each session as it is (the target's input is a session);
// - snapshot_restore/<session>.line<N>.snap and .payload: the snapshot of the world after lines
//   1 to N of each session (N its second line, its middle line and its last line), replayed on
//   the host-set clock from the first line so that the bytes are the same on every run, with its
//   session mark; once whole behind form byte 0, once as its header and its payload uncompressed
//   behind form byte 2 (see snapshot_restore_fuzz.cpp).
// scripts and CI use the committed seeds; rerun this after a change to the snapshot format:
//   build/fuzz/fuzz/make_snapshot_fuzz_seeds fuzz/corpus tests/data/replay/*.input.jsonl \
//     fuzz/corpus/replay_lines/every_message_kind.jsonl

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "sorrelwick/dat/zstd_frame.hpp"
#include "sorrelwick/replay/replayer.hpp"
#include "sorrelwick/world/snapshot.hpp"
#include "sorrelwick/world/state/world_state.hpp"

namespace fs = std::filesystem;
using namespace sorrelwick;
namespace snap = world::snapshot;

namespace {

constexpr std::size_t kHeaderBytes = 104;

bool write(const fs::path& path, std::uint8_t form, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  if (form != 0xFF) out.put(static_cast<char>(form));
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The session's lines 1 to `n` replayed into a world on the host-set clock.
replay::ReplayStats replay_head(const std::string& session, World& world, std::size_t n) {
  std::istringstream in(session);
  std::ostringstream out;
  return replay::replay_stream(in, world, out, {.keep_going = true, .stop_after = n}, [](const replay::ParseError&) {});
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: make_snapshot_fuzz_seeds <corpus root> SESSION.jsonl...\n");
    return 2;
  }
  const fs::path root = argv[1];
  const fs::path restore_dir = root / "snapshot_restore";
  const fs::path roundtrip_dir = root / "snapshot_roundtrip";
  fs::create_directories(restore_dir);
  fs::create_directories(roundtrip_dir);
  for (int a = 2; a < argc; ++a) {
    const fs::path path = argv[a];
    const std::string session = read(path);
    std::string name = path.filename().string();
    for (const char* suffix : {".input.jsonl", ".jsonl"}) {
      if (name.ends_with(suffix)) {
        name.resize(name.size() - std::string_view(suffix).size());
        break;
      }
    }
    if (!write(roundtrip_dir / (name + ".jsonl"), 0xFF, {session.begin(), session.end()})) return 1;

    auto probe = World::synthetic();
    probe.set_clock(0.0);
    const std::size_t lines = replay_head(session, probe, 0).lines;
    for (const std::size_t n : std::set<std::size_t>{2, (lines + 1) / 2, lines}) {
      auto world = World::synthetic();
      world.set_clock(0.0);
      const auto head = replay_head(session, world, n);
      const auto bytes = snap::save(world.state(), {.session = snap::SessionMark{n, head.lines_digest}});
      const std::string stem = name + ".line" + std::to_string(n);
      if (!write(restore_dir / (stem + ".snap"), 0, bytes)) return 1;
      const auto info = snap::read_info(bytes);
      if (!info) return 1;
      const auto payload = dat::decompress_zstd_frame_checked(std::span<const std::uint8_t>(bytes).subspan(kHeaderBytes),
                                                              info->payload_bytes);
      if (!payload) return 1;
      std::vector<std::uint8_t> open(bytes.begin(), bytes.begin() + kHeaderBytes);
      open.insert(open.end(), payload->begin(), payload->end());
      if (!write(restore_dir / (stem + ".payload"), 2, open)) return 1;
      std::printf("%s: line %zu of %zu, %zu bytes (payload %zu)\n", name.c_str(), n, lines, bytes.size(), payload->size());
    }
  }
  return 0;
}
