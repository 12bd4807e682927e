// SPDX-License-Identifier: MIT
// Building an entity from an object description, as every object coming into view costs, against
// copying the description itself (the copy the message handler could not avoid anyway).
//
//   build/release/bench/sorrelwick_bench --benchmark_filter='^entity/'
//
// Workload: a typical creature description with a name, 20 public-description fields, 4 physics
// description fields, a position and velocity, and a movement buffer holding a general movement
// (stance, forward command and speed, turn command and speed; 24 bytes).

#include <cstdint>
#include <string>

#include <benchmark/benchmark.h>

#include "sorrelwick/protocol/movement_data.hpp"
#include "sorrelwick/protocol/object_description.hpp"
#include "sorrelwick/world/entity/entity.hpp"
#include "sorrelwick/world/hydration/object_description_hydration.hpp"

#include "heap_counter.hpp"

namespace {

using namespace sorrelwick;

protocol::ObjectDescriptionData typical_description() {
  auto d = protocol::ObjectDescriptionData::with_guid(common::Guid{0x80001234});
  d.item_type = 0x10;
  d.description_flags = 0x14;
  d.header_a = 0x00800016;
  d.header_b = 0x1234;
  d.header_flag = true;
  d.position = common::WorldPosition{0xA9B4001C, {84.5F, 101.25F, 12.0F}, {0.70710677F, 0, 0, 0.70710677F}};
  d.velocity = common::Vector3{0, 1, 0};
  d.physics_state = common::PhysicsState::GRAVITY | common::PhysicsState::REPORT_COLLISIONS;
  d.sequences = {1, 2, 3, 4, 5, 6, 7, 8, 9};

  auto& p = d.public_description;
  p.flags = 0x4 | 0x10 | 0x800000;
  p.name = "Cave Lurker";  // fits the small-string buffer, as most names do
  p.items_capacity = 0;
  p.containers_capacity = 0;
  p.value = 250;
  p.item_useable = 1;
  p.use_radius = 2.5F;
  p.ui_effects = 0;
  p.structure = 10;
  p.max_structure = 10;
  p.stack_size = 1;
  p.max_stack_size = 1;
  p.valid_locations = 0;
  p.clothing_priority = 0;
  p.target_type = 16;
  p.radar_blip_color = 8;
  p.encumbrance_val = 100;
  p.data_id_28 = 0x06001234;
  p.showable_on_radar = 4;
  p.item_workmanship = 5.5F;
  p.material_type = 3;

  auto& ph = d.physics_description;
  ph.motion_table_id = 0x09000001;
  ph.setup_model_id = 0x02000A1B;
  ph.default_scale = 1.2F;
  ph.friction = 0.95F;

  protocol::InterpretedMotionState state;
  state.current_style = 0x3D;
  state.forward_command = 0x0007;
  state.forward_speed = 1.5F;
  state.turn_command = 0x000D;
  state.turn_speed = 0.75F;
  state.flags = state.presence_flags();
  protocol::ByteBuffer movement;
  protocol::MovementBuffer{0, 0, 0x3D, protocol::MovementInvalid{state, std::nullopt}}.pack(movement);
  d.movement_buffer = std::move(movement);
  return d;
}

// Baseline: one copy of the description.
void BM_CopyDescription(benchmark::State& bench) {
  const auto d = typical_description();
  for (auto _ : bench) {
    protocol::ObjectDescriptionData copy = d;
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_CopyDescription)->Name("entity/build/copy_description");

// What object creation does: a new entity named and placed from the description, with the
// description applied (header, physics, vectors, sequences, motion snapshot, hydration), its
// properties written in one pass.
void BM_BuildEntity(benchmark::State& bench) {
  const auto d = typical_description();
  const std::uint64_t before = sorrelwick::bench::heap_allocations.load();
  for (auto _ : bench) {
    auto e = world::entity::Entity::from_description(d, "Unknown");
    benchmark::DoNotOptimize(e);
  }
  bench.counters["allocs"] =
      static_cast<double>(sorrelwick::bench::heap_allocations.load() - before) / static_cast<double>(bench.iterations());
}
BENCHMARK(BM_BuildEntity)->Name("entity/build");

// The same in two steps, as before the one-pass build: a store holding the name, then the
// description applied onto it (one block more).
void BM_BuildEntityInTwoSteps(benchmark::State& bench) {
  const auto d = typical_description();
  for (auto _ : bench) {
    auto e = world::entity::Entity::new_(d.guid, std::string(d.name().value_or("Unknown")), *d.position);
    e.apply_description(d);
    benchmark::DoNotOptimize(e);
  }
}
BENCHMARK(BM_BuildEntityInTwoSteps)->Name("entity/build/new_then_apply");

// The two expensive parts of that, alone.
void BM_MotionSnapshotFromDescription(benchmark::State& bench) {
  const auto d = typical_description();
  for (auto _ : bench) {
    auto s = world::entity::EntityMotionSnapshot::from_object_description(d);
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_MotionSnapshotFromDescription)->Name("entity/motion_snapshot");

void BM_HydrateIntoEmptyStore(benchmark::State& bench) {
  const auto d = typical_description();
  std::int64_t heap = 0;
  {
    const std::int64_t before = sorrelwick::bench::live_heap_bytes.load();
    common::WorldObjectProperties store;
    world::hydration::hydrate_from_odd(store, d);
    heap = sorrelwick::bench::live_heap_bytes.load() - before;
    benchmark::DoNotOptimize(store);
  }
  for (auto _ : bench) {
    common::WorldObjectProperties store;
    world::hydration::hydrate_from_odd(store, d);
    benchmark::DoNotOptimize(store);
  }
  bench.counters["heap_bytes"] = static_cast<double>(heap);
}

// Copying a built entity, as creates do when they hand the entity to an event.
void BM_CopyEntity(benchmark::State& bench) {
  const auto d = typical_description();
  auto e = world::entity::Entity::new_(d.guid, std::string(d.name().value_or("Unknown")), *d.position);
  e.apply_description(d);
  const std::uint64_t before = sorrelwick::bench::heap_allocations.load();
  for (auto _ : bench) {
    world::entity::Entity copy = e;
    benchmark::DoNotOptimize(copy);
  }
  bench.counters["allocs"] =
      static_cast<double>(sorrelwick::bench::heap_allocations.load() - before) / static_cast<double>(bench.iterations());
}
BENCHMARK(BM_CopyEntity)->Name("entity/copy");
BENCHMARK(BM_HydrateIntoEmptyStore)->Name("entity/hydrate");

}  // namespace
