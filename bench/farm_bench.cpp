// SPDX-License-Identifier: MIT
// A farm of worlds: many worlds in one process over one shared set of tables, each fed its own
// stream, the way a bot operator grows from one client to hundreds.
//
//   build/release/bench/sorrelwick_bench --benchmark_filter='^farm/'
//
// Every world holds the player and 500 objects of 30 properties each (the world benchmarks'
// object), spread over the 3x3 landblocks around the player; the worlds share one
// `WorldBootstrap` (its tables are held by shared pointer, never copied per world).
// - farm/world_heap: the heap of one more world, empty and with its 500 objects (averaged over
//   many worlds), and so how many such worlds fit in 1 GiB. Baseline: the 500 objects alone in a
//   vector (their own footprint).
// - farm/messages: each thread drives its own 8 worlds, round robin, with position packs and
//   motion updates of their objects and a tick every 1,000 messages per world; messages per
//   second of all threads together over wall time, with 1 and 2 threads. The 1-thread run is the
//   2-thread run's baseline.
// - farm/messages/worlds:N: the same with one thread driving N worlds (8, 64, 200, 600): how much
//   of its rate a thread keeps as its worlds outgrow the caches. The 8-world run is the baseline.

#include <cstdint>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "sorrelwick/world.hpp"
#include "sorrelwick/world/bootstrap/world_bootstrap.hpp"
#include "sorrelwick/world/entity/entity.hpp"
#include "sorrelwick/world/events/world_event.hpp"
#include "sorrelwick/world/state/world_state.hpp"

#include "heap_counter.hpp"
#include "world_corpus.hpp"

namespace {

using namespace sorrelwick;
using common::Guid;
using protocol::GameMessage;

constexpr std::uint32_t kObjectsPerWorld = 500;
constexpr int kWorldsPerThread = 8;

const world::bootstrap::WorldBootstrap& shared_tables() {
  static const auto tables = world::bootstrap::WorldBootstrap::synthetic();
  return tables;
}

world::entity::Entity farm_object(std::uint32_t i) {
  return bench::object_of_30_properties(bench::kFirstObject + i, bench::cell_around_centre(i),
                                        static_cast<float>(i % 190), static_cast<float>((i * 7) % 170), Guid::null());
}

World farm_world(std::uint32_t objects) {
  World w = World::from_bootstrap(shared_tables());
  (void)w.set_clock(100.0);
  w.seed_player(Guid{bench::kPlayerGuid}, "Farmer", {bench::kCentreCell, {96.0F, 96.0F, 0.0F}, {}});
  for (std::uint32_t i = 0; i < objects; ++i) {
    w.state().add_entity(farm_object(i));
  }
  return w;
}

// Heap bytes live after building `count` of what `build` makes, per one.
template <typename Build>
double heap_per_one(int count, Build build) {
  using Built = decltype(build());
  std::vector<Built> kept;
  kept.reserve(static_cast<std::size_t>(count));
  const auto before = sorrelwick::bench::live_heap_bytes.load();
  for (int k = 0; k < count; ++k) kept.push_back(build());
  const auto after = sorrelwick::bench::live_heap_bytes.load();
  benchmark::DoNotOptimize(kept);
  return static_cast<double>(after - before) / count;
}

void BM_WorldHeap(benchmark::State& state) {
  (void)shared_tables();  // the tables are paid once per process, not per world
  double empty = 0;
  double full = 0;
  double objects_alone = 0;
  for (auto _ : state) {
    empty = heap_per_one(256, [] { return farm_world(0); });
    full = heap_per_one(32, [] { return farm_world(kObjectsPerWorld); });
    objects_alone = heap_per_one(32, [] {
      std::vector<world::entity::Entity> objects;
      objects.reserve(kObjectsPerWorld);
      for (std::uint32_t i = 0; i < kObjectsPerWorld; ++i) objects.push_back(farm_object(i));
      return objects;
    });
  }
  state.counters["empty_world_bytes"] = empty;
  state.counters["world_500_bytes"] = full;
  state.counters["objects_500_in_a_vector_bytes"] = objects_alone;
  state.counters["bytes_per_object_in_world"] = (full - empty) / kObjectsPerWorld;
  state.counters["worlds_500_per_gib"] = full > 0 ? static_cast<double>(std::int64_t{1} << 30) / full : 0;
}
BENCHMARK(BM_WorldHeap)->Name("farm/world_heap")->Unit(benchmark::kMillisecond)->Iterations(1);

// One world's stream: position packs and motion updates of its objects, alternating, visiting
// the objects in a scattered order.
const std::vector<GameMessage>& farm_stream() {
  static const auto stream = [] {
    std::vector<GameMessage> out;
    constexpr std::size_t kLength = 20'000;
    out.reserve(kLength);
    for (std::size_t k = 0; k < kLength; ++k) {
      const auto i = static_cast<std::uint32_t>((k * 7919) % kObjectsPerWorld);
      const auto sequence = static_cast<std::uint16_t>(k / 2 + 1);
      if (k % 2 == 0) {
        out.emplace_back(bench::position_pack(i, sequence));
      } else {
        out.emplace_back(bench::motion_update(i, sequence));
      }
    }
    return out;
  }();
  return stream;
}

void drive_farm(benchmark::State& state, int worlds_per_thread) {
  const auto& stream = farm_stream();
  std::vector<World> worlds;
  worlds.reserve(static_cast<std::size_t>(worlds_per_thread));
  for (int k = 0; k < worlds_per_thread; ++k) worlds.push_back(farm_world(kObjectsPerWorld));
  world::events::WorldEvents events;
  events.reserve(64);
  std::size_t next = 0;  // position in the stream, the same for every world
  std::size_t world = 0;
  std::uint64_t messages = 0;
  for (auto _ : state) {
    World& w = worlds[world];
    (void)w.handle(stream[next], events);
    events.clear();
    ++messages;
    if (++world == worlds.size()) {
      world = 0;
      if (++next == stream.size()) next = 0;
      if (next % 1000 == 0) {
        for (World& each : worlds) {
          each.tick(events);
          events.clear();
        }
      }
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(messages));
  state.counters["worlds"] = benchmark::Counter(static_cast<double>(worlds.size()), benchmark::Counter::kAvgThreads);
}

void BM_FarmMessages(benchmark::State& state) { drive_farm(state, kWorldsPerThread); }
BENCHMARK(BM_FarmMessages)->Name("farm/messages")->Threads(1)->Threads(2)->UseRealTime();

void BM_FarmMessagesWorlds(benchmark::State& state) { drive_farm(state, static_cast<int>(state.range(0))); }
BENCHMARK(BM_FarmMessagesWorlds)
    ->Name("farm/messages")
    ->ArgName("worlds")
    ->Arg(8)
    ->Arg(64)
    ->Arg(200)
    ->Arg(600)
    ->UseRealTime();

}  // namespace
