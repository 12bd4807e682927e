// SPDX-License-Identifier: MIT
// `handle_message` on a realistic stream over 10,000 objects, in messages per second on one core
// and heap allocations per message.
//
//   build/release/bench/sorrelwick_bench --benchmark_filter='^routing/'
//
// The world holds 10,000 objects spread over the 3x3 landblocks around the player. Streams:
// - position packs (fresh sequences, on the ground, with a velocity every fourth);
// - motion updates (interpreted motion states alternating between two commands, so half change
//   the cached snapshot);
// - a mixed stream: 45% position packs, 20% motion, 15% vector updates, 10% creates of stored
//   objects (replacements), 5% deletes followed by re-creates, 5% health updates; a tick every
//   1,000 messages.
// Baselines in the same run:
// - the floor of each stream: as many absl::flat_hash_map find-and-assign operations, on the same
//   keys in the same order, as the stream has messages (a store of 10,000 records of a position
//   and a sequence; each message's key found and its record assigned);
// - the same position packs applied straight to `WorldState::apply_entity_position_pack`,
//   without routing.
// And game events into one kept list (see `routing/kept_event_list` below).

#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <benchmark/benchmark.h>

#include "sorrelwick/protocol/game_message.hpp"
#include "sorrelwick/world/handlers/routing.hpp"
#include "sorrelwick/world/state/world_state.hpp"

#include "heap_counter.hpp"
#include "world_corpus.hpp"

namespace {

using namespace sorrelwick;
using common::Guid;
namespace msg = protocol::game_messages;
using protocol::GameMessage;
using world::state::WorldState;

constexpr int kObjects = 10'000;
constexpr std::uint32_t kPlayer = bench::kPlayerGuid;
constexpr std::uint32_t kFirst = bench::kFirstObject;

std::uint32_t cell_for(std::uint32_t i) { return bench::cell_around_centre(i); }

protocol::ObjectDescriptionData description(std::uint32_t i) {
  auto d = protocol::ObjectDescriptionData::with_guid(Guid{kFirst + i});
  d.position = common::WorldPosition{cell_for(i), {static_cast<float>(i % 190), static_cast<float>(i % 170), 0.0F}, {}};
  d.public_description.name = "Drudge Skulker";
  d.public_description.value = 25;
  d.public_description.item_useable = 1;
  d.physics_description.setup_model_id = 0x02000001;
  d.physics_description.motion_table_id = 0x09000001;
  return d;
}

using bench::motion_update;
using bench::position_pack;

WorldState make_world() {
  WorldState w = WorldState::synthetic();
  w.set_time_anchor(100.0, world::spatial::monotonic_now());
  w.seed_local_player_entity(Guid{kPlayer}, "Bench", {0x7F7F0001, {96.0F, 96.0F, 0.0F}, {}});
  world::events::WorldEvents events;
  for (std::uint32_t i = 0; i < kObjects; ++i) {
    world::handlers::handle_message(w, msg::ObjectCreate{description(i)}, events);
    events.clear();
  }
  return w;
}

std::vector<GameMessage> mixed_stream(std::size_t n) {
  std::mt19937 rng(99);
  std::uniform_int_distribution<std::uint32_t> object(0, kObjects - 1);
  std::uniform_int_distribution<int> kind(0, 99);
  std::vector<GameMessage> out;
  out.reserve(n);
  std::uint16_t sequence = 1;
  while (out.size() < n) {
    const std::uint32_t i = object(rng);
    const int k = kind(rng);
    ++sequence;
    if (k < 45) {
      out.emplace_back(position_pack(i, sequence));
    } else if (k < 65) {
      out.emplace_back(motion_update(i, sequence));
    } else if (k < 80) {
      out.emplace_back(msg::VectorUpdate{Guid{kFirst + i}, {0.5F, 0.0F, 0.0F}, {}, 0, sequence});
    } else if (k < 90) {
      out.emplace_back(msg::ObjectCreate{description(i)});
    } else if (k < 95) {
      out.emplace_back(msg::ObjectDelete{Guid{kFirst + i}});
      out.emplace_back(msg::ObjectCreate{description(i)});
    } else {
      protocol::GameEventMessage e;
      e.event = protocol::game_events::UpdateHealth{Guid{kFirst + i}, static_cast<float>(sequence % 10) / 10.0F};
      out.emplace_back(msg::GameEvent{e});
    }
  }
  return out;
}

template <typename Make>
std::vector<GameMessage> stream_of(std::size_t n, Make make) {
  std::vector<GameMessage> out;
  out.reserve(n);
  for (std::size_t k = 0; k < n; ++k) {
    out.emplace_back(make(static_cast<std::uint32_t>((k * 7919) % kObjects), static_cast<std::uint16_t>(k + 1)));
  }
  return out;
}

void run(benchmark::State& state, const std::vector<GameMessage>& stream, bool ticks) {
  WorldState w = make_world();
  world::events::WorldEvents events;
  events.reserve(64);
  std::size_t next = 0;
  std::uint64_t messages = 0;
  const auto before = sorrelwick::bench::heap_allocations.load();
  for (auto _ : state) {
    world::handlers::handle_message(w, stream[next], events);
    events.clear();
    ++messages;
    if (++next == stream.size()) next = 0;
    if (ticks && messages % 1000 == 0) {
      auto swept = w.tick();
      benchmark::DoNotOptimize(swept);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(messages));
  state.counters["allocs_per_msg"] =
      static_cast<double>(sorrelwick::bench::heap_allocations.load() - before) / static_cast<double>(messages == 0 ? 1 : messages);
}

const std::vector<GameMessage>& position_stream() {
  static const auto stream = stream_of(100'000, position_pack);
  return stream;
}
const std::vector<GameMessage>& motion_stream() {
  static const auto stream = stream_of(100'000, motion_update);
  return stream;
}
const std::vector<GameMessage>& mixed() {
  static const auto stream = mixed_stream(100'000);
  return stream;
}

// The object a message is about, and the position it carries (the player's cell otherwise).
struct FloorOp {
  Guid key;
  common::WorldPosition position;
  std::uint16_t sequence = 0;
};

std::vector<FloorOp> floor_ops(const std::vector<GameMessage>& stream) {
  std::vector<FloorOp> ops;
  ops.reserve(stream.size());
  std::uint16_t sequence = 0;
  for (const GameMessage& m : stream) {
    FloorOp op;
    op.sequence = ++sequence;
    if (const auto* p = m.get_if<msg::UpdatePosition>()) {
      op.key = p->guid;
      op.position = p->position;
      op.sequence = p->position_sequence;
    } else if (const auto* u = m.get_if<msg::UpdateMotion>()) {
      op.key = u->movement.guid;
    } else if (const auto* v = m.get_if<msg::VectorUpdate>()) {
      op.key = v->guid;
    } else if (const auto* c = m.get_if<msg::ObjectCreate>()) {
      op.key = c->description.guid;
    } else if (const auto* d = m.get_if<msg::ObjectDelete>()) {
      op.key = d->guid;
    } else if (const auto* g = m.get_if<msg::GameEvent>()) {
      op.key = g->event.get_if<protocol::game_events::UpdateHealth>()->guid;
    }
    ops.push_back(op);
  }
  return ops;
}

// The floor: one find and one assignment per message in a map of the 10,000 objects.
void floor(benchmark::State& state, const std::vector<GameMessage>& stream) {
  struct Record {
    common::WorldPosition position;
    std::uint16_t sequence = 0;
  };
  absl::flat_hash_map<Guid, Record> store;
  for (std::uint32_t i = 0; i < kObjects; ++i) store.emplace(Guid{kFirst + i}, Record{});
  const auto ops = floor_ops(stream);
  std::size_t next = 0;
  for (auto _ : state) {
    const FloorOp& op = ops[next];
    if (auto it = store.find(op.key); it != store.end()) {
      it->second.position = op.position;
      it->second.sequence = op.sequence;
    }
    benchmark::ClobberMemory();
    if (++next == ops.size()) next = 0;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_HandleMessage_PositionPacks(benchmark::State& state) { run(state, position_stream(), false); }
BENCHMARK(BM_HandleMessage_PositionPacks)->Name("routing/position");
void BM_PositionFloor(benchmark::State& state) { floor(state, position_stream()); }
BENCHMARK(BM_PositionFloor)->Name("routing/position/flat_hash_map_floor");

void BM_ApplyPositionPack_DirectBaseline(benchmark::State& state) {
  const auto& stream = position_stream();
  WorldState w = make_world();
  world::events::WorldEvents events;
  events.reserve(64);
  std::size_t next = 0;
  for (auto _ : state) {
    const auto& m = *stream[next].get_if<msg::UpdatePosition>();
    w.apply_entity_position_pack(m.guid, m, events);
    events.clear();
    if (++next == stream.size()) next = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ApplyPositionPack_DirectBaseline)->Name("routing/position/direct_apply");

void BM_HandleMessage_Motion(benchmark::State& state) { run(state, motion_stream(), false); }
BENCHMARK(BM_HandleMessage_Motion)->Name("routing/motion");
void BM_MotionFloor(benchmark::State& state) { floor(state, motion_stream()); }
BENCHMARK(BM_MotionFloor)->Name("routing/motion/flat_hash_map_floor");

void BM_HandleMessage_MixedWithTicks(benchmark::State& state) { run(state, mixed(), true); }
BENCHMARK(BM_HandleMessage_MixedWithTicks)->Name("routing/mixed");
void BM_MixedFloor(benchmark::State& state) { floor(state, mixed()); }
BENCHMARK(BM_MixedFloor)->Name("routing/mixed/flat_hash_map_floor");

// Game events into one list that the host keeps across 10,000 calls, vs the same events each
// into an empty list, vs (the old way) filling in spell names over the whole kept list after
// every call. Spell names are filled in only over what a call appends, so keeping the list costs
// no more per message than clearing it.
const std::vector<GameMessage>& notices() {
  static const auto stream = [] {
    std::vector<GameMessage> out;
    for (std::uint32_t k = 0; k < 10'000; ++k) {
      protocol::GameEventMessage e;
      e.event = protocol::game_events::StatusNotice{k};
      out.emplace_back(msg::GameEvent{e});
    }
    return out;
  }();
  return stream;
}

enum class EventList { Kept, Fresh, KeptWholeWalk };

void event_list(benchmark::State& state, EventList how) {
  const auto& stream = notices();
  WorldState w = WorldState::synthetic();
  world::events::WorldEvents events;
  events.reserve(stream.size());
  for (auto _ : state) {
    events.clear();
    for (const auto& m : stream) {
      if (how == EventList::KeptWholeWalk) {
        if (world::handlers::route_message(w, m, events) == world::handlers::MessageOutcome::Applied) {
          world::handlers::resolve_spell_names(w, events);
        }
      } else {
        world::handlers::handle_message(w, m, events);
      }
      if (how == EventList::Fresh) events.clear();
    }
    benchmark::DoNotOptimize(events.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
}

void BM_KeptEventList(benchmark::State& state) { event_list(state, EventList::Kept); }
BENCHMARK(BM_KeptEventList)->Name("routing/kept_event_list");
void BM_FreshEventList(benchmark::State& state) { event_list(state, EventList::Fresh); }
BENCHMARK(BM_FreshEventList)->Name("routing/kept_event_list/fresh_list");
void BM_KeptEventListWholeWalk(benchmark::State& state) { event_list(state, EventList::KeptWholeWalk); }
BENCHMARK(BM_KeptEventListWholeWalk)->Name("routing/kept_event_list/whole_list_walk");

}  // namespace
