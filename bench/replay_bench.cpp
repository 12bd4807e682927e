// SPDX-License-Identifier: MIT
// Replay throughput on a stream of position and motion updates, in lines per second on one core.
//
//   build/release/bench/replay_bench --benchmark_min_time=0.5
//
// The world holds 1,000 objects around the player; the stream is 100,000 lines: position packs
// with fresh sequences (on the ground, a velocity every fourth) and motion updates alternating
// between two forward commands, two to one. Measured side by side:
// - Parse: the lines through `LineParser` alone (JSON to messages);
// - HandleDecoded: `World::handle` on the same messages decoded beforehand (the world's share);
// - WriteEvents: the events those messages cause, written as JSON lines (the output's share);
// - Replay: the whole of `replay_stream` from an in-memory stream to a sink that counts the bytes:
//   parse, apply, write every event (setup lines included).

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "counting_sink.hpp"
#include "sorrelwick/protocol/game_message.hpp"
#include "sorrelwick/replay/format.hpp"
#include "sorrelwick/replay/replayer.hpp"
#include "sorrelwick/world/handlers/routing.hpp"
#include "sorrelwick/world/state/world_state.hpp"

namespace {

using namespace sorrelwick;
using common::Guid;
namespace msg = protocol::game_messages;

constexpr std::uint32_t kObjects = 1'000;
constexpr std::uint32_t kLines = 100'000;
constexpr std::uint32_t kPlayer = 0x50000001;
constexpr std::uint32_t kFirst = 0x80000000;
constexpr std::uint32_t kCell = 0x7F7F0001;

common::WorldPosition at(std::uint32_t i, std::uint32_t step) {
  return {kCell, {static_cast<float>((i + step) % 190) + 0.25F, static_cast<float>(i % 170) + 0.5F, 12.0F}, {}};
}

protocol::GameMessage create(std::uint32_t i) {
  auto d = protocol::ObjectDescriptionData::with_guid(Guid{kFirst + i});
  d.position = at(i, 0);
  d.public_description.name = "Drudge Skulker";
  return msg::ObjectCreate{std::move(d)};
}

protocol::GameMessage update(std::uint32_t n) {
  const std::uint32_t i = n % kObjects;
  const auto sequence = static_cast<std::uint16_t>(n / kObjects + 1);
  if (n % 3 == 2) {
    protocol::InterpretedMotionState state;
    state.current_style = 0x3D;
    state.forward_command = (n / 3) % 2 == 0 ? 0x07 : 0x05;
    state.forward_speed = 1.25F;
    state.flags = state.presence_flags();
    msg::UpdateMotion m;
    m.movement.movement = protocol::MovementInvalid{state, std::nullopt};
    m.movement.guid = Guid{kFirst + i};
    m.movement.movement_sequence = sequence;
    m.movement.server_control_sequence = sequence;
    m.movement.style = 0x3D;
    return m;
  }
  msg::UpdatePosition m;
  m.guid = Guid{kFirst + i};
  m.position = at(i, n / kObjects + 1);
  m.position_sequence = sequence;
  m.flags = msg::kPositionFlagGrounded;
  if (n % 4 == 0) m.velocity = common::Vector3{1.5F, -0.5F, 0.0F};
  return m;
}

struct Stream {
  std::string setup;  // header, player, objects
  std::vector<std::string> lines;
  std::vector<protocol::GameMessage> messages;
  std::string text;  // setup and lines, one per line
};

const Stream& stream() {
  static const Stream s = [] {
    Stream out;
    fmt::memory_buffer b;
    replay::write_line(b, replay::Header{});
    b.push_back('\n');
    replay::write_line(b, replay::SeedPlayer{Guid{kPlayer}, "Ann", at(0, 0)});
    b.push_back('\n');
    for (std::uint32_t i = 0; i < kObjects; ++i) {
      replay::write_message(b, create(i));
      b.push_back('\n');
    }
    out.setup = fmt::to_string(b);
    for (std::uint32_t n = 0; n < kLines; ++n) {
      out.messages.push_back(update(n));
      out.lines.push_back(replay::message_to_json(out.messages.back()));
    }
    out.text = out.setup;
    for (const auto& line : out.lines) out.text += line + '\n';
    return out;
  }();
  return s;
}

using bench::CountingSink;

World fresh_world() {
  auto world = World::synthetic();
  std::istringstream in(stream().setup);
  std::ostringstream sink;
  replay::replay_stream(in, world, sink, {}, [](const replay::ParseError&) { std::abort(); });
  return world;
}

void BM_Parse(benchmark::State& state) {
  const auto& s = stream();
  replay::LineParser parser;
  for (auto _ : state) {
    for (std::size_t i = 0; i < s.lines.size(); ++i) {
      auto line = parser.parse(s.lines[i], i + 1);
      benchmark::DoNotOptimize(line);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * s.lines.size()));
  state.SetLabel("lines");
}

void BM_HandleDecoded(benchmark::State& state) {
  const auto& s = stream();
  for (auto _ : state) {
    state.PauseTiming();
    auto world = fresh_world();
    world::events::WorldEvents events;
    state.ResumeTiming();
    for (const auto& m : s.messages) {
      events.clear();
      world.handle(m, events);
      benchmark::DoNotOptimize(events.data());
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * s.messages.size()));
  state.SetLabel("messages");
}

void BM_WriteEvents(benchmark::State& state) {
  const auto& s = stream();
  auto world = fresh_world();
  std::vector<world::events::WorldEvent> all;
  for (const auto& m : s.messages) world.handle(m, all);
  fmt::memory_buffer out;
  for (auto _ : state) {
    out.clear();
    for (const auto& e : all) {
      replay::write_event(out, e, 7);
      out.push_back('\n');
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * s.messages.size()));
  state.counters["events_per_line"] = static_cast<double>(all.size()) / static_cast<double>(s.messages.size());
  state.SetLabel("lines' events");
}

void BM_Replay(benchmark::State& state) {
  const auto& s = stream();
  std::size_t events = 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto world = World::synthetic();
    std::istringstream in(s.text);
    CountingSink counter;
    std::ostream sink(&counter);
    state.ResumeTiming();
    const auto stats = replay::replay_stream(in, world, sink, {}, [](const replay::ParseError&) { std::abort(); });
    events = stats.events;
    bytes = counter.bytes;
  }
  // The setup lines are part of the timed run; count them too.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * (s.lines.size() + kObjects + 2)));
  state.counters["events"] = static_cast<double>(events);
  state.counters["output_MB"] = static_cast<double>(bytes) / 1e6;
  state.SetLabel("lines, events written");
}

BENCHMARK(BM_Parse)->Name("replay/lines/parse_only")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HandleDecoded)->Name("replay/lines/handle_decoded")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteEvents)->Name("replay/lines/write_events")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Replay)->Name("replay/lines")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
