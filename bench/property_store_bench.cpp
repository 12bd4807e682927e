// SPDX-License-Identifier: MIT
// The property store every entity carries, against the same store built on std::map.
//
//   build/release/bench/sorrelwick_bench --benchmark_filter='^properties/'
//
// Workload: a typical object of 30 properties (14 ints, 2 int64s, 6 bools, 3 floats, 2 strings of
// which one is longer than the small-string buffer, 2 data ids, 1 instance id). `apply` replaces
// values under keys the store already has, cycling through all seven kinds, as property messages
// do; the update is copied into `apply` each time, as a handler hands over a fresh one. Heap
// bytes are what the allocator reports as usable for the blocks one store holds, as built by the 30
// updates and as copied.

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include <benchmark/benchmark.h>

#include "sorrelwick/common/properties.hpp"

#include "heap_counter.hpp"

namespace {

using namespace sorrelwick::common;

// The baseline: the same seven maps as std::map, with the same update rules.
struct MapStore {
  // A std::map keeps every entry in a heap node of its own, so the typical object costs this
  // baseline 30 nodes, plus a buffer for a string too long to sit inside its node.
  std::map<PropertyInt, std::int32_t> ints;
  std::map<PropertyInt64, std::int64_t> int64s;
  std::map<PropertyBool, bool> bools;
  std::map<PropertyFloat, double> floats;
  std::map<PropertyString, std::string> strings;
  std::map<PropertyDataId, std::uint32_t> data_ids;
  std::map<PropertyInstanceId, Guid> instance_ids;

  // Kept out of line like the library's `apply`, so the two differ only in the maps.
  [[gnu::noinline]] void apply(PropertyUpdate update) {
    // decltype(u) is a reference type here, so T has to be decayed; without that none of the
    // is_same_v tests would match and every update would be dropped silently.
    std::visit(
        [this](auto&& u) {
          using T = std::decay_t<decltype(u)>;
          if constexpr (std::is_same_v<T, PropertyUpdate::Int>) {
            // A zero is stored like any other int. Only strings, data ids and instance ids have a
            // value that means removal.
            ints.insert_or_assign(u.key, u.value);
          } else if constexpr (std::is_same_v<T, PropertyUpdate::Int64>) {
            int64s.insert_or_assign(u.key, u.value);
          } else if constexpr (std::is_same_v<T, PropertyUpdate::Bool>) {
            bools.insert_or_assign(u.key, u.value);
          } else if constexpr (std::is_same_v<T, PropertyUpdate::Float>) {
            floats.insert_or_assign(u.key, u.value);
          } else if constexpr (std::is_same_v<T, PropertyUpdate::String>) {
            // An empty string removes the key, so the map never holds one. Erasing an absent key
            // does nothing.
            if (u.value.empty()) strings.erase(u.key); else strings.insert_or_assign(u.key, std::move(u.value));
          } else if constexpr (std::is_same_v<T, PropertyUpdate::DataId>) {
            // Zero stands for no data id and removes the entry in the same way, as a null Guid
            // does for instance ids below.
            if (u.value == 0) data_ids.erase(u.key); else data_ids.insert_or_assign(u.key, u.value);
          } else if constexpr (std::is_same_v<T, PropertyUpdate::InstanceId>) {
            if (u.value.is_null()) instance_ids.erase(u.key); else instance_ids.insert_or_assign(u.key, u.value);
          }
          // The workload has no raw updates.
        },
        std::move(update).value());
  }
};

// Reads every key of the workload through the accessors; returns something to keep.
std::int64_t read_all(const WorldObjectProperties& s, const std::vector<PropertyUpdate>& keys) {
  std::int64_t sum = 0;
  for (const auto& u : keys) {
    // Only the key of each update is used and its value is ignored, so the list that built a store
    // can serve as the list of reads. An absent property adds nothing to the sum.
    std::visit(
        [&](const auto& p) {
          using T = std::decay_t<decltype(p)>;
          if constexpr (std::is_same_v<T, PropertyUpdate::Int>) sum += get_int_prop(s, p.key).value_or(0);
          else if constexpr (std::is_same_v<T, PropertyUpdate::Int64>) sum += get_int64_prop(s, p.key).value_or(0);
          else if constexpr (std::is_same_v<T, PropertyUpdate::Bool>) sum += get_bool_prop(s, p.key) ? 1 : 0;
          else if constexpr (std::is_same_v<T, PropertyUpdate::Float>) sum += static_cast<std::int64_t>(get_float_prop(s, p.key).value_or(0));
          else if constexpr (std::is_same_v<T, PropertyUpdate::String>) sum += static_cast<std::int64_t>(get_string_prop(s, p.key).value_or("").size());
          else if constexpr (std::is_same_v<T, PropertyUpdate::DataId>) sum += get_data_prop(s, p.key).value_or(0);
          else if constexpr (std::is_same_v<T, PropertyUpdate::InstanceId>) sum += get_instance_prop(s, p.key).value_or(Guid::null()).value();
        },
        u.value());
  }
  return sum;
}

// Returns a pointer into the map's node rather than a copy, which spares the string reads an
// allocation. It is null for an absent key and stays valid until that entry is erased.
template <typename M, typename K>
const typename M::mapped_type* map_get(const M& m, K k) {
  const auto it = m.find(k);
  return it == m.end() ? nullptr : &it->second;
}

// The same reads with the same absent/zero rules on the baseline.
std::int64_t read_all(const MapStore& s, const std::vector<PropertyUpdate>& keys) {
  std::int64_t sum = 0;
  for (const auto& u : keys) {
    std::visit(
        [&](const auto& p) {
          using T = std::decay_t<decltype(p)>;
          // Floats are truncated one at a time before they are added: the workload's 2.5, 19.5 and
          // 38.0 contribute 2, 19 and 38. Both overloads must keep the same rule, or their sums
          // would differ for equal contents.
          if constexpr (std::is_same_v<T, PropertyUpdate::Int>) { if (auto* v = map_get(s.ints, p.key)) sum += *v; }
          else if constexpr (std::is_same_v<T, PropertyUpdate::Int64>) { if (auto* v = map_get(s.int64s, p.key)) sum += *v; }
          else if constexpr (std::is_same_v<T, PropertyUpdate::Bool>) { if (auto* v = map_get(s.bools, p.key)) sum += *v ? 1 : 0; }
          else if constexpr (std::is_same_v<T, PropertyUpdate::Float>) { if (auto* v = map_get(s.floats, p.key)) sum += static_cast<std::int64_t>(*v); }
          else if constexpr (std::is_same_v<T, PropertyUpdate::String>) { if (auto* v = map_get(s.strings, p.key)) sum += static_cast<std::int64_t>(v->size()); }
          else if constexpr (std::is_same_v<T, PropertyUpdate::DataId>) { if (auto* v = map_get(s.data_ids, p.key); v && *v != 0) sum += *v; }
          else if constexpr (std::is_same_v<T, PropertyUpdate::InstanceId>) { if (auto* v = map_get(s.instance_ids, p.key); v && !v->is_null()) sum += v->value(); }
        },
        u.value());
  }
  return sum;
}

// The 30 properties of a typical item, in the order a description would list them.
std::vector<PropertyUpdate> typical_object() {
  std::vector<PropertyUpdate> u;
  // The values follow from the keys, so key 5 holds 15 and key 158 holds 474. None is zero.
  for (std::uint32_t k : {1u, 5u, 8u, 9u, 10u, 16u, 19u, 25u, 28u, 33u, 93u, 105u, 131u, 158u}) {
    u.push_back(PropertyUpdate::try_from_raw_int(k, static_cast<std::int32_t>(k * 3)));
  }
  u.push_back(PropertyUpdate::Int64{PropertyInt64{1}, 123456789012});
  u.push_back(PropertyUpdate::Int64{PropertyInt64{2}, 42});
  // Even keys are true: 12, 14 and 22 are set, while 1, 11 and 13 are present but false.
  for (std::uint32_t k : {1u, 11u, 12u, 13u, 14u, 22u}) u.push_back(PropertyUpdate::try_from_raw_bool(k, k % 2 == 0));
  for (std::uint32_t k : {5u, 39u, 76u}) u.push_back(PropertyUpdate::try_from_raw_float(k, k * 0.5));
  // At 15 characters this just fits the small-string buffer of libstdc++; the next string has 48
  // and needs a heap block.
  u.push_back(PropertyUpdate::try_from_raw_string(1, "Pathwarden Robe"));
  u.push_back(PropertyUpdate::try_from_raw_string(16, "A robe worn by the wardens of the eastern paths."));
  // The ids here must stay nonzero, since a zero or null one would erase its key and leave the
  // store with fewer than 30 entries.
  u.push_back(PropertyUpdate::try_from_raw_did(1, 0x02000001));
  u.push_back(PropertyUpdate::try_from_raw_did(8, 0x06001234));
  u.push_back(PropertyUpdate::try_from_raw_iid(2, 0x5000000A));
  return u;
}

// The same keys with new values (strings kept within the small-string buffer, as most are).
std::vector<PropertyUpdate> replacing_updates() {
  std::vector<PropertyUpdate> out;
  for (auto u : typical_object()) {
    PropertyUpdate::Variant v = std::move(u).value();
    // The visitor changes the value in place and leaves the key alone, so each result addresses an
    // entry that typical_object() has already created.
    std::visit(
        [](auto& p) {
          using T = std::decay_t<decltype(p)>;
          // The raw alternatives are named because the visitor must compile for each member of the
          // variant, and the final branch's addition of 1 does not work for a string.
          if constexpr (std::is_same_v<T, PropertyUpdate::String> || std::is_same_v<T, PropertyUpdate::RawString>) {
            p.value = "Renamed";
          } else if constexpr (std::is_same_v<T, PropertyUpdate::Bool> || std::is_same_v<T, PropertyUpdate::RawBool>) {
            // Adding 1 to a bool would always give true, so bools are flipped instead.
            p.value = !p.value;
          } else if constexpr (std::is_same_v<T, PropertyUpdate::InstanceId>) {
            p.value = Guid{p.value.value() + 1};
          } else {
            // Key 5 goes from 15 to 16 as an int and from 2.5 to 3.5 as a float. No data id
            // becomes zero, so these updates replace and never erase.
            p.value = p.value + 1;
          }
        },
        v);
    out.emplace_back(std::move(v));
  }
  return out;
}

template <typename Store>
Store build(const std::vector<PropertyUpdate>& updates) {
  Store s;
  // The updates stay intact for further builds. If a key occurred twice, the later update would
  // win.
  for (const auto& u : updates) s.apply(u);
  return s;
}

template <typename Store>
void BM_Apply(benchmark::State& state) {
  // The store is filled before timing starts, so the loop measures replacement and not the
  // insertion of new entries.
  Store store = build<Store>(typical_object());
  const auto updates = replacing_updates();
  std::size_t i = 0;
  for (auto _ : state) {
    store.apply(updates[i]);
    // Wraps from index 29 back to 0. From the second round on, each update writes the value its
    // entry already holds.
    i = i + 1 == updates.size() ? 0 : i + 1;
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}

template <typename Store>
void BM_ReadAll30(benchmark::State& state) {
  const auto updates = typical_object();
  const Store store = build<Store>(updates);
  for (auto _ : state) {
    benchmark::DoNotOptimize(read_all(store, updates));
  }
  // One item is one property read, 30 for each pass over the store.
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(updates.size()));
}

template <typename Store>
void BM_Build30(benchmark::State& state) {
  const auto updates = typical_object();
  std::int64_t heap = 0;
  std::int64_t copy_heap = 0;
  {
    // The update list is already allocated at this point, and temporaries made while building are
    // freed before the second reading, so the difference is what the store itself holds. The
    // counter is process-wide, so heap use by another thread in between would distort it.
    const std::int64_t before = sorrelwick::bench::live_heap_bytes.load();
    const Store s = build<Store>(updates);
    heap = sorrelwick::bench::live_heap_bytes.load() - before;
    benchmark::DoNotOptimize(&s);
    const std::int64_t before_copy = sorrelwick::bench::live_heap_bytes.load();
    const Store copy = s;
    // Taken while the original is still alive. The figure can differ from the built store's,
    // because a container that grew step by step may keep spare capacity that its copy lacks.
    copy_heap = sorrelwick::bench::live_heap_bytes.load() - before_copy;
    benchmark::DoNotOptimize(&copy);
  }
  // Read after the block above, so that the two stores measured there do not count towards the
  // loop's allocations.
  const std::uint64_t allocations_before = sorrelwick::bench::heap_allocations.load();
  for (auto _ : state) {
    Store s = build<Store>(updates);
    benchmark::DoNotOptimize(&s);
  }
  // The allocation counter only rises, so destroying each store does not lower the figure.
  // Allocations for temporaries during a build are included.
  state.counters["allocs_per_build"] =
      static_cast<double>(sorrelwick::bench::heap_allocations.load() - allocations_before) /
      static_cast<double>(state.iterations());
  state.counters["heap_bytes"] = static_cast<double>(heap);
  state.counters["copy_heap_bytes"] = static_cast<double>(copy_heap);
  // The size of the store object alone; its heap blocks come on top, so the full footprint is this
  // plus heap_bytes.
  state.counters["object_bytes"] = static_cast<double>(sizeof(Store));
}

template <typename Store>
void BM_Copy30(benchmark::State& state) {
  const Store original = build<Store>(typical_object());
  const std::uint64_t before = sorrelwick::bench::heap_allocations.load();
  for (auto _ : state) {
    // The copy is destroyed at the end of each iteration, so the measured time covers freeing its
    // blocks as well as allocating them.
    Store copy = original;
    benchmark::DoNotOptimize(&copy);
  }
  state.counters["allocs_per_copy"] = static_cast<double>(sorrelwick::bench::heap_allocations.load() - before) /
                                      static_cast<double>(state.iterations());
}

// Each workload is registered for both stores under a shared name prefix, so one filter selects
// the pair.
BENCHMARK_TEMPLATE(BM_Apply, WorldObjectProperties)->Name("properties/apply");
BENCHMARK_TEMPLATE(BM_Apply, MapStore)->Name("properties/apply/std_map");
BENCHMARK_TEMPLATE(BM_ReadAll30, WorldObjectProperties)->Name("properties/read_30");
BENCHMARK_TEMPLATE(BM_ReadAll30, MapStore)->Name("properties/read_30/std_map");
BENCHMARK_TEMPLATE(BM_Build30, WorldObjectProperties)->Name("properties/build_30");
BENCHMARK_TEMPLATE(BM_Build30, MapStore)->Name("properties/build_30/std_map");
BENCHMARK_TEMPLATE(BM_Copy30, WorldObjectProperties)->Name("properties/copy_30");
BENCHMARK_TEMPLATE(BM_Copy30, MapStore)->Name("properties/copy_30/std_map");

}  // namespace
