// SPDX-License-Identifier: MIT
// Task: record a session while driving a world, then replay the recording into a fresh world and
// check that it reports the same events.
//
// The recorder (`replay::ReplayWriter`) writes one line per thing the host does; the replayer
// (`replay::replay_stream`, also `sorrelwick replay FILE`) applies the lines to a new world and
// writes each event as a line tagged with the input line that caused it. Under the host-set
// clock both runs are deterministic, so the two event streams are byte for byte the same.
// Run by CTest as `example:record_and_replay`.

#include <sorrelwick/sorrelwick.hpp>

#include <sstream>
#include <string>

#include <fmt/format.h>

#include "sorrelwick/replay/format.hpp"
#include "sorrelwick/replay/replay_writer.hpp"
#include "sorrelwick/replay/replayer.hpp"

namespace sw = sorrelwick;
namespace msg = sw::protocol::game_messages;
using sw::common::Guid;

namespace {

sw::common::WorldPosition at(float x, float y) {
  return {0xA9B40019, {x, y, 94.0F}, sw::common::Quaternion::identity()};
}

// The live host: does each thing and records it, and writes its events as the replayer does.
struct RecordingHost {
  std::ostringstream recording;
  sw::replay::ReplayWriter recorder{recording};
  sw::World world = sw::World::synthetic();
  sw::world::events::WorldEvents events;
  fmt::memory_buffer live;

  void drain() {
    for (const auto& e : events) {
      sw::replay::write_event(live, e, recorder.lines());  // the line just recorded caused it
      live.push_back('\n');
    }
    events.clear();
  }
  void clock(double seconds) {
    recorder.record_clock(seconds);
    world.set_clock(seconds);
  }
  void message(const sw::protocol::GameMessage& m) {
    recorder.record(m);
    world.handle(m, events);
    drain();
  }
  void step(double seconds) {
    recorder.record_step(seconds);
    world.step(seconds, events);
    drain();
  }
  void tick() {
    recorder.record_tick();
    world.tick(events);
    drain();
  }
};

}  // namespace

int main() {
  RecordingHost host;
  host.recorder.record_seed_player(Guid{0x50000001}, "Ann", at(80.0F, 80.0F));
  host.world.seed_player(Guid{0x50000001}, "Ann", at(80.0F, 80.0F));
  host.clock(100.0);

  const Guid wolf{0x80000A01};
  auto description = sw::protocol::ObjectDescriptionData::with_guid(wolf);
  description.item_type = 0x10;
  description.public_description.name = "Grey Wolf";
  description.position = at(90.0F, 85.0F);
  host.message(msg::ObjectCreate{description});
  msg::UpdatePosition trot;
  trot.guid = wolf;
  trot.position = at(90.0F, 86.0F);
  trot.velocity = sw::common::Vector3{0.0F, 3.0F, 0.0F};
  trot.flags = msg::kPositionFlagGrounded;
  trot.position_sequence = 1;
  host.message(trot);
  host.step(0.5);
  host.message(msg::ObjectDelete{wolf});
  host.clock(101.0);
  host.tick();
  host.recorder.flush();

  // Replay the recording into a fresh world.
  std::istringstream in(host.recording.str());
  std::ostringstream replayed;
  auto fresh = sw::World::synthetic();
  const auto stats = sw::replay::replay_stream(in, fresh, replayed, {}, [](const sw::replay::ParseError& e) {
    fmt::print(stderr, "{}\n", e.to_string());
  });

  fmt::print("recorded {} lines; replayed {} lines, {} events, {} errors\n", host.recorder.lines(), stats.lines,
             stats.events, stats.errors);
  const std::string live = fmt::to_string(host.live);
  fmt::print("{}", live);
  if (stats.errors != 0 || replayed.str() != live) {
    fmt::print(stderr, "the replay differs from the live run:\n{}", replayed.str());
    return 1;
  }
  fmt::print("the replay matches the live run\n");
  return 0;
}
