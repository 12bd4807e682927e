// SPDX-License-Identifier: MIT
// Arbitrary bytes as a replay stream applied to a world that starts on the host-set clock (at 0),
// with `keep_going`, so that every line that parses is applied: messages through the complete
// handler chain, clock lines, ticks, physics steps and player seeds. Then the world is saved,
// the snapshot restored and the restored world saved again:
// - a world's own snapshot always restores, and its header counts the world's entities;
// - on the host-set clock (a version 1 clock line leaves it), the two snapshots are the same
//   bytes, the two worlds give the same summary, the same events for one further tick (written
//   as the replay writes them), and the same snapshot after it.
// Any violation aborts, which libFuzzer reports with the input.
//
// Seeds (make_snapshot_fuzz_seeds): the golden sessions and the replay corpus's sessions of
// every message kind.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "sorrelwick/replay/format.hpp"
#include "sorrelwick/replay/replayer.hpp"
#include "sorrelwick/world/snapshot.hpp"
#include "sorrelwick/world/state/world_state.hpp"

namespace {

using namespace sorrelwick;
namespace snap = world::snapshot;

[[noreturn]] void fail(std::string_view what, std::string_view detail = {}) {
  std::fprintf(stderr, "snapshot_roundtrip_fuzz: %.*s\n  %.*s\n", static_cast<int>(what.size()), what.data(),
               static_cast<int>(detail.size()), detail.data());
  std::abort();
}

// The events of one tick, as the replay writes them.
std::string tick(World& world) {
  replay::Replayer replayer(world);
  world::events::WorldEvents events;
  replayer.apply(replay::Tick{}, events);
  fmt::memory_buffer out;
  for (const auto& e : events) {
    replay::write_event(out, e, 1);
    out.push_back('\n');
  }
  return fmt::to_string(out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto world = World::synthetic();
  world.set_clock(0.0);
  {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    std::ostringstream out;
    replay::replay_stream(in, world, out, {.keep_going = true}, [](const replay::ParseError&) {});
  }

  const auto first = world.save();
  const auto info = snap::read_info(first);
  if (!info) fail("the header of a world's own snapshot does not read", info.error().to_string());
  if (info->entities != world.state().entities().size()) fail("the header does not count the world's entities");
  auto restored = World::restore(first);
  if (!restored) fail("a world's own snapshot does not restore", restored.error().to_string());
  const auto second = restored->save();
  if (world.clock_source() != ClockSource::HostSet) return 0;

  if (second != first) fail("save, restore, save changed the bytes");
  const std::string summary = replay::summary_json(world.state());
  if (replay::summary_json(restored->state()) != summary) fail("the restored world's summary differs", summary);
  const std::string events = tick(world);
  const std::string restored_events = tick(*restored);
  if (restored_events != events) {
    fail("the restored world's tick gives other events", "original:\n" + events + "  restored:\n" + restored_events);
  }
  if (restored->save() != world.save()) fail("the two worlds' snapshots differ after a tick");
  return 0;
}
