// SPDX-License-Identifier: MIT
// The world store under load: the liveness tick, adding and removing objects, removing a full
// container, and the heap footprint of a stored object.
//
//   build/release/bench/sorrelwick_bench --benchmark_filter='^world/'
//
// Workload: 10,000 objects of 30 properties each, spread over the 3x3 landblocks around the
// player (outdoor cells, random coordinates); one object in ten sits off-world inside one of 100
// containers, so the tick's retention path runs as well as its visibility path. Baselines in the
// same run:
// - the tick's visibility pass as the plain reading would do it: build the scene's nearby set once
//   per tick and test each object with `is_conservatively_visible_world_entity`;
// - add+remove against a bare hash map of objects (the store without scene and body upkeep);
// - finding a removed container's contents by scanning every object (what the holder index saves);
// - heap bytes: the same objects in a plain vector (the objects' own footprint).

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <absl/container/node_hash_map.h>
#include <benchmark/benchmark.h>

#include "sorrelwick/common/properties.hpp"
#include "sorrelwick/world/entity/entity.hpp"
#include "sorrelwick/world/spatial/body.hpp"
#include "sorrelwick/world/state/entity_lifecycle.hpp"
#include "sorrelwick/world/state/world_state.hpp"

#include "heap_counter.hpp"
#include "world_corpus.hpp"

namespace {

using namespace sorrelwick;
using common::Guid;
using world::entity::Entity;
using world::state::WorldState;

constexpr int kObjects = 10'000;
constexpr int kContainers = 100;
constexpr std::uint32_t kPlayer = bench::kPlayerGuid;
constexpr std::uint32_t kCentre = bench::kCentreCell;

std::uint32_t cell_for(int i) { return bench::cell_around_centre(static_cast<std::uint32_t>(i)); }

Entity make_object(std::uint32_t guid, std::uint32_t cell, float x, float y, Guid container) {
  return bench::object_of_30_properties(guid, cell, x, y, container);
}

std::vector<Entity> make_objects() {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> coord(0.0F, 191.0F);
  std::vector<Entity> out;
  out.reserve(kObjects);
  for (int i = 0; i < kObjects; ++i) {
    const auto guid = 0x80000000U + static_cast<std::uint32_t>(i);
    // The first 100 are the containers; every tenth object after them sits inside one.
    Guid container;
    if (i >= kContainers && i % 10 == 0) {
      container = Guid{0x80000000U + static_cast<std::uint32_t>(i % kContainers)};
    }
    out.push_back(make_object(guid, cell_for(i), coord(rng), coord(rng), container));
  }
  return out;
}

WorldState make_world(const std::vector<Entity>& objects) {
  WorldState w = WorldState::synthetic();
  w.set_time_anchor(100.0, world::spatial::monotonic_now());
  w.seed_local_player_entity(Guid{kPlayer}, "Bench", {kCentre, {96.0F, 96.0F, 0.0F}, {}});
  for (const auto& e : objects) {
    w.add_entity(e);
  }
  return w;
}

void BM_Tick(benchmark::State& state) {
  const auto objects = make_objects();
  WorldState w = make_world(objects);
  for (auto _ : state) {
    auto events = w.tick();
    benchmark::DoNotOptimize(events);
  }
  state.counters["objects"] = static_cast<double>(w.entities().size());
}
BENCHMARK(BM_Tick)->Name("world/tick")->Unit(benchmark::kMicrosecond);

// Baseline: the visibility pass with the nearby set built per tick and tested per object.
void BM_TickVisibilityPass_NearbySetBaseline(benchmark::State& state) {
  const auto objects = make_objects();
  WorldState w = make_world(objects);
  const Entity* me = w.player_entity();
  for (auto _ : state) {
    const auto nearby = w.scene().get_nearby_entities(me->position.landblock_id);
    std::size_t visible = 0;
    for (const auto& [guid, e] : w.entities()) {
      visible += w.is_conservatively_visible_world_entity(e, nearby) ? 1U : 0U;
    }
    benchmark::DoNotOptimize(visible);
  }
}
BENCHMARK(BM_TickVisibilityPass_NearbySetBaseline)->Name("world/tick/nearby_set_visibility")->Unit(benchmark::kMicrosecond);

void BM_AddRemove(benchmark::State& state) {
  const auto objects = make_objects();
  WorldState w = make_world(objects);
  Entity extra = make_object(0x90000000U, kCentre, 10.0F, 10.0F, Guid::null());
  for (auto _ : state) {
    w.add_entity(extra);
    auto removed = w.remove_entity(extra.guid);
    benchmark::DoNotOptimize(removed);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AddRemove)->Name("world/add_remove");

// Baseline: the same insert and erase on a bare hash map of objects, without the scene, bodies
// and index.
void BM_AddRemove_BareMapBaseline(benchmark::State& state) {
  const auto objects = make_objects();
  absl::flat_hash_map<Guid, Entity> map;
  for (const auto& e : objects) map.insert_or_assign(e.guid, e);
  Entity extra = make_object(0x90000000U, kCentre, 10.0F, 10.0F, Guid::null());
  for (auto _ : state) {
    map.insert_or_assign(extra.guid, extra);
    auto node = map.extract(extra.guid);
    benchmark::DoNotOptimize(node);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AddRemove_BareMapBaseline)->Name("world/add_remove/bare_map");

// Removing a container with its 90 items: the holder index visits the 90.
void BM_RemoveContainer(benchmark::State& state) {
  const auto objects = make_objects();
  for (auto _ : state) {
    state.PauseTiming();
    WorldState w = make_world(objects);
    (void)w.entities().dependents_of(Guid::null());  // bring the holder index up to date first
    state.ResumeTiming();
    auto removed = w.remove_entity(Guid{0x80000000U + 5});
    benchmark::DoNotOptimize(removed);
    state.PauseTiming();
    {
      WorldState gone = std::move(w);
    }
    state.ResumeTiming();
  }
}
BENCHMARK(BM_RemoveContainer)->Name("world/remove_container")->Unit(benchmark::kMicrosecond)->Iterations(20);

// Baseline: finding the same container's contents by scanning every stored object.
void BM_FindContents_FullScanBaseline(benchmark::State& state) {
  const auto objects = make_objects();
  WorldState w = make_world(objects);
  const Guid container{0x80000000U + 5};
  for (auto _ : state) {
    std::vector<Guid> found;
    for (const auto& [guid, e] : w.entities()) {
      if (common::get_instance_prop(e, common::PropertyInstanceId::Container) == container) {
        found.push_back(guid);
      }
    }
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_FindContents_FullScanBaseline)->Name("world/find_contents/full_scan")->Unit(benchmark::kMicrosecond);

void BM_FindContents_Index(benchmark::State& state) {
  const auto objects = make_objects();
  WorldState w = make_world(objects);
  const Guid container{0x80000000U + 5};
  for (auto _ : state) {
    auto found = w.entities().dependents_of(container);
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_FindContents_Index)->Name("world/find_contents")->Unit(benchmark::kMicrosecond);

// Heap bytes per stored object: the whole world (store, scene index, bodies, holder index)
// against the objects alone in a vector; with the parts: the store alone (the objects in their
// pages and the guid map), the property stores' heap and the side structures (world minus
// store). Two other layouts for comparison: the objects held in place in a flat hash map (the
// store's earlier layout, whose table is up to half empty after growing) and in a node map.
void BM_HeapBytesPerObject(benchmark::State& state) {
  const auto objects = make_objects();
  double world_bytes = 0;
  double plain_bytes = 0;
  double store_bytes = 0;
  double map_bytes = 0;
  double node_map_bytes = 0;
  const auto measure = [](auto&& build) {
    const auto before = sorrelwick::bench::live_heap_bytes.load();
    auto built = build();
    const auto bytes = static_cast<double>(sorrelwick::bench::live_heap_bytes.load() - before) / kObjects;
    benchmark::DoNotOptimize(built);
    return bytes;
  };
  for (auto _ : state) {
    world_bytes = measure([&] { return make_world(objects); });
    plain_bytes = measure([&] { return objects; });
    store_bytes = measure([&] {
      world::state::EntityStore store;
      for (const auto& e : objects) store.insert(e);
      return store;
    });
    map_bytes = measure([&] {
      absl::flat_hash_map<Guid, Entity> map;
      for (const auto& e : objects) map.insert_or_assign(e.guid, e);
      return map;
    });
    node_map_bytes = measure([&] {
      absl::node_hash_map<Guid, Entity> map;
      for (const auto& e : objects) map.insert_or_assign(e.guid, e);
      return map;
    });
  }
  state.counters["world_bytes_per_object"] = world_bytes;
  state.counters["plain_bytes_per_object"] = plain_bytes;
  state.counters["store_bytes_per_object"] = store_bytes;
  state.counters["hash_map_bytes_per_object"] = map_bytes;
  state.counters["node_map_bytes_per_object"] = node_map_bytes;
  state.counters["property_heap_per_object"] = plain_bytes - static_cast<double>(sizeof(Entity));
  state.counters["side_structures_per_object"] = world_bytes - store_bytes;
  state.counters["sizeof_Entity"] = static_cast<double>(sizeof(Entity));
  state.counters["sizeof_properties"] = static_cast<double>(sizeof(common::WorldObjectProperties));
  state.counters["sizeof_appraisal"] = static_cast<double>(sizeof(Entity::appraisal));
  state.counters["sizeof_book"] = static_cast<double>(sizeof(Entity::book));
  state.counters["sizeof_motion_snapshot"] = static_cast<double>(sizeof(Entity::motion_snapshot));
  state.counters["sizeof_body"] = static_cast<double>(sizeof(world::spatial::SpatialBody));
  state.counters["sizeof_lifecycle"] = static_cast<double>(sizeof(world::state::EntityLifecycleState));
}
BENCHMARK(BM_HeapBytesPerObject)->Name("world/heap_per_entity")->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
