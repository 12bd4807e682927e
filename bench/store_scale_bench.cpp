// SPDX-License-Identifier: MIT
// How the cost of a message and of the tick grows with the number of stored objects, on one core.
//
//   build/release/bench/sorrelwick_bench --benchmark_filter='^store/'
//
// Worlds of 1,000, 10,000, 100,000 and 300,000 objects of 30 properties each (the world
// benchmarks' object), spread over the 3x3 landblocks around the player, driven through `World`:
// - store/handle/objects:N: a stream of position packs, motion updates and vector updates, in
//   turn, visiting the objects in a scattered order with fresh sequences (nothing is stale), so
//   once the world outgrows the caches each message finds its object cold (the messages are
//   built in small batches outside the timed stretches). Baseline in the same
//   run: store/handle/objects:N/flat_hash_map_floor, one absl::flat_hash_map find and one write of
//   a position and a sequence per message into N records of 576 bytes, on the same keys in the
//   same order: what any store keyed by guid pays for reaching a cold object once.
// - store/tick/objects:N: one liveness pass over the whole world; the figure is per object
//   (items are objects).
// The worlds are built once per size and kept for the repetitions (their building is not timed).

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <benchmark/benchmark.h>

#include "sorrelwick/protocol/game_message.hpp"
#include "sorrelwick/world.hpp"
#include "sorrelwick/world/bootstrap/world_bootstrap.hpp"
#include "sorrelwick/world/events/world_event.hpp"
#include "sorrelwick/world/state/world_state.hpp"

#include "world_corpus.hpp"

namespace {

using namespace sorrelwick;
using common::Guid;
namespace msg = protocol::game_messages;
using protocol::GameMessage;

// The messages are built in batches of this many, between timed stretches: a message is 656
// bytes, and a long stream would itself stream through the caches and cost every message a miss
// that has nothing to do with the store.
constexpr std::size_t kStreamLength = 512;
constexpr std::uint32_t kStride = 7919;  // prime: the scattered order visits every object

struct Fixture {
  World world;
  std::vector<std::uint16_t> sequences;  // the next sequence of each object
  std::vector<GameMessage> stream;
  std::size_t next = 0;                  // the next message of the stream
  std::uint64_t position = 0;            // how many messages the stream has covered so far

  // The next kStreamLength messages, each object's sequences continuing where they stopped.
  void refill() {
    const auto n = static_cast<std::uint32_t>(sequences.size());
    stream.clear();
    for (std::size_t k = 0; k < kStreamLength; ++k, ++position) {
      const auto i = static_cast<std::uint32_t>((position * kStride) % n);
      const std::uint16_t sequence = ++sequences[i];
      switch (position % 3) {
        case 0:
          stream.emplace_back(bench::position_pack(i, sequence));
          break;
        case 1:
          stream.emplace_back(bench::motion_update(i, sequence));
          break;
        default:
          stream.emplace_back(msg::VectorUpdate{Guid{bench::kFirstObject + i}, {0.5F, 0.0F, 0.0F}, {}, 0, sequence});
          break;
      }
    }
    next = 0;
  }
};

const world::bootstrap::WorldBootstrap& shared_tables() {
  static const auto tables = world::bootstrap::WorldBootstrap::synthetic();
  return tables;
}

Fixture& fixture(std::uint32_t objects) {
  static std::map<std::uint32_t, std::unique_ptr<Fixture>> built;
  auto& slot = built[objects];
  if (!slot) {
    World w = World::from_bootstrap(shared_tables());
    (void)w.set_clock(100.0);
    w.seed_player(Guid{bench::kPlayerGuid}, "Bench", {bench::kCentreCell, {96.0F, 96.0F, 0.0F}, {}});
    for (std::uint32_t i = 0; i < objects; ++i) {
      w.state().add_entity(bench::object_of_30_properties(bench::kFirstObject + i, bench::cell_around_centre(i),
                                                          static_cast<float>(i % 190),
                                                          static_cast<float>((i * 7) % 170), Guid::null()));
    }
    slot = std::make_unique<Fixture>(Fixture{std::move(w), std::vector<std::uint16_t>(objects, 0), {}, 0, 0});
    slot->stream.reserve(kStreamLength);
    slot->refill();
  }
  return *slot;
}

void BM_Handle(benchmark::State& state) {
  Fixture& f = fixture(static_cast<std::uint32_t>(state.range(0)));
  world::events::WorldEvents events;
  events.reserve(64);
  for (auto _ : state) {
    (void)f.world.handle(f.stream[f.next], events);
    events.clear();
    if (++f.next == f.stream.size()) {
      state.PauseTiming();
      f.refill();
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(state.iterations());
}

// The floor: the same keys, in the same order, found and written in a map of N 576-byte records.
void BM_HandleFloor(benchmark::State& state) {
  struct Record {
    common::WorldPosition position;
    std::uint16_t sequence = 0;
    std::array<std::byte, 576 - sizeof(common::WorldPosition) - sizeof(std::uint32_t)> rest{};
  };
  static_assert(sizeof(Record) == 576);
  const auto n = static_cast<std::uint32_t>(state.range(0));
  absl::flat_hash_map<Guid, Record> store;
  store.reserve(n);
  for (std::uint32_t i = 0; i < n; ++i) store.emplace(Guid{bench::kFirstObject + i}, Record{});
  std::vector<std::pair<Guid, std::uint16_t>> ops(std::size_t{1} << 18);
  for (std::size_t k = 0; k < ops.size(); ++k) {
    const auto i = static_cast<std::uint32_t>((k * kStride) % n);
    ops[k] = {Guid{bench::kFirstObject + i}, static_cast<std::uint16_t>(k)};
  }
  const common::WorldPosition pos{bench::kCentreCell, {1.0F, 2.0F, 0.0F}, {}};
  std::size_t next = 0;
  for (auto _ : state) {
    const auto& [key, sequence] = ops[next];
    if (auto it = store.find(key); it != store.end()) {
      it->second.position = pos;
      it->second.sequence = sequence;
    }
    benchmark::ClobberMemory();
    if (++next == ops.size()) next = 0;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_Tick(benchmark::State& state) {
  const auto n = static_cast<std::uint32_t>(state.range(0));
  Fixture& f = fixture(n);
  world::events::WorldEvents events;
  for (auto _ : state) {
    f.world.tick(events);
    benchmark::DoNotOptimize(events.data());
    events.clear();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * n);
}

void sizes(benchmark::internal::Benchmark* b) {
  b->ArgName("objects");
  for (const std::int64_t n : {1'000, 10'000, 100'000, 300'000}) b->Arg(n);
}

BENCHMARK(BM_Handle)->Name("store/handle")->Apply(sizes);
BENCHMARK(BM_HandleFloor)->Name("store/handle/flat_hash_map_floor")->Apply(sizes);
BENCHMARK(BM_Tick)->Name("store/tick")->Apply(sizes)->Unit(benchmark::kMicrosecond);

}  // namespace
