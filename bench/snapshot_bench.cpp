// SPDX-License-Identifier: MIT
// Snapshots: saving and restoring a world, encoding and decoding its records alone, the size of a
// snapshot, and resuming a long session from one. Each figure beside its floor in the same run:
// - snapshot/save against compressing the same payload alone into the same frame (level 3, with
//   the contents checksum): what any Zstandard-backed snapshot pays;
// - snapshot/restore against decompressing that frame alone (the checksum verified);
// - snapshot/encode and snapshot/decode (the records before compression, `encode_payload` and
//   `decode_payload`), in bytes/s of payload, against memcpy of the same bytes into a fresh
//   buffer; the decoder writes into a fresh world made outside the timing, as `restore` does;
// - snapshot/save's counters: snapshot bytes (header and frame) and payload bytes per stored
//   entity, and the properties an entity holds;
// - snapshot/replay_from: `sorrelwick replay --from` at line 500,000 of a 1,000,000-line session,
//   through the library as the command does it: the snapshot restored, then `replay_stream` with
//   `resume_after` reading and digesting lines 1 to 500,000 and applying the rest. Against:
//   `tail_only`, the same 500,000 tail lines (behind a header) replayed into the world at line
//   500,000 restored beforehand, which is the least any resume can cost; and `from_start`, the
//   whole session replayed into a fresh world. Every run reads the session from the same bytes in
//   memory (no copy) and writes its events to a sink that only counts them.
//
//   build/release/bench/sorrelwick_bench --benchmark_filter='^snapshot/'
//
// The world: 10,000 objects created through `handle_message` with `ObjectCreate` messages, spread
// over the 3x3 landblocks around the player: 32 properties each on average (ints, floats, one or
// two strings, data ids, instance ids, and the booleans the physics state gives), which of them
// varying from object to object; names from a list of 12; one in four moving (a velocity and a
// movement buffer with a forward command); one in ten after the first 100 inside one of those 100
// containers; on the host-set clock. The session: a header, the player, a clock line, 1,000
// creates, then position packs and motion updates (two to one) of those objects.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>
#include <ostream>
#include <random>
#include <streambuf>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "counting_sink.hpp"
#include "snapshot/payload.hpp"
#include "sorrelwick/dat/zstd_frame.hpp"
#include "sorrelwick/protocol/game_message.hpp"
#include "sorrelwick/protocol/movement_data.hpp"
#include "sorrelwick/replay/format.hpp"
#include "sorrelwick/replay/replayer.hpp"
#include "sorrelwick/world/handlers/routing.hpp"
#include "sorrelwick/world/snapshot.hpp"
#include "sorrelwick/world/state/world_state.hpp"

#include "world_corpus.hpp"

namespace {

using namespace sorrelwick;
using common::Guid;
using world::state::WorldState;
namespace msg = protocol::game_messages;
namespace snap = world::snapshot;

constexpr std::uint32_t kObjects = 10'000;
constexpr std::uint32_t kContainers = 100;
constexpr std::uint32_t kSessionObjects = 1'000;
constexpr std::size_t kSessionLines = 1'000'000;
constexpr std::size_t kResumeLine = 500'000;

constexpr const char* kNames[] = {"Drudge Skulker",  "Grey Wolf",  "Pyreal Mote of Considerable Value",
                                  "Mosswart",        "Banderling", "Ornate Chest",
                                  "Lesser Healing Potion", "Tusker", "Olthoi Soldier",
                                  "Amulet of the Deep Sea", "Rat", "Scroll of Flame Bolt"};

protocol::ByteBuffer walking_movement(std::uint32_t i) {
  protocol::InterpretedMotionState state;
  state.current_style = 0x3D;
  state.forward_command = i % 8 == 0 ? 0x0005 : 0x0007;
  state.forward_speed = 1.0F + static_cast<float>(i % 5) * 0.25F;
  state.flags = state.presence_flags();
  protocol::ByteBuffer movement;
  protocol::MovementBuffer{0, 0, 0x3D, protocol::MovementInvalid{state, std::nullopt}}.pack(movement);
  return movement;
}

// The description of object i: which optional fields it carries varies with i, so objects hold
// different property sets, as a real landscape's creatures, items and containers do.
protocol::ObjectDescriptionData description(std::uint32_t i, std::mt19937& rng) {
  std::uniform_real_distribution<float> coord(0.0F, 191.0F);
  auto d = protocol::ObjectDescriptionData::with_guid(Guid{bench::kFirstObject + i});
  const bool contained = i >= kContainers && i % 10 == 0;
  const bool moving = !contained && i % 4 == 1;
  d.item_type = i < kContainers ? 0x200 : (1U << (i % 12));
  d.description_flags = 0x14;
  d.header_a = 0x00800016;
  d.header_b = 0x1000 + i % 97;
  d.header_flag = i % 3 == 0;
  d.physics_state = common::PhysicsState::GRAVITY | common::PhysicsState::REPORT_COLLISIONS;
  for (std::size_t s = 0; s < d.sequences.size(); ++s) d.sequences[s] = static_cast<std::uint16_t>(1 + (i + s) % 5);
  if (!contained) {
    d.position = common::WorldPosition{bench::cell_around_centre(i), {coord(rng), coord(rng), 12.0F},
                                       {0.70710677F, 0, 0, 0.70710677F}};
  }
  if (moving) {
    d.velocity = common::Vector3{1.5F, -0.5F, 0.0F};
    d.movement_buffer = walking_movement(i);
  }

  auto& p = d.public_description;
  p.name = kNames[i % std::size(kNames)];
  if (i % 3 != 0) p.string_20 = fmt::format("A weathered {} of the northern reaches, number {}", kNames[(i + 5) % 12], i);
  p.value = 25 + i % 5000;
  p.item_useable = 1 + i % 4;
  if (i % 3 == 0) p.use_radius = 0.5F + static_cast<float>(i % 7) * 0.25F;
  if (i % 2 == 0) {
    p.structure = i % 50;
    p.max_structure = 50;
  } else {
    p.stack_size = 1 + i % 20;
    p.max_stack_size = 100;
  }
  p.target_type = 16;
  p.encumbrance_val = 10 + i % 200;
  p.data_id_28 = 0x06001000 + i % 300;
  p.item_workmanship = static_cast<float>(i % 10) + 0.5F;
  if (i % 2 == 1) p.material_type = 1 + i % 40;
  if (i % 2 == 0) {
    p.hook_type = 1 + i % 3;
    p.data_id_50 = 0x06005000 + i % 64;
    p.data_id_52 = 0x06006000 + i % 64;
    p.instance_id_44 = bench::kFirstObject + (i * 7) % kObjects;
  }
  if (i < kContainers) {
    p.items_capacity = 102;
    p.containers_capacity = 7;
  }
  if (contained) p.container = bench::kFirstObject + i % kContainers;
  if (i % 5 == 0) p.instance_id_32 = bench::kPlayerGuid;

  auto& ph = d.physics_description;
  ph.motion_table_id = 0x09000001 + i % 16;
  ph.setup_model_id = 0x02000A00 + i % 500;
  ph.default_scale = 0.8F + static_cast<float>(i % 6) * 0.1F;
  ph.friction = 0.95F;
  if (i % 4 == 3) ph.translucency = 0.25F;
  return d;
}

void seed_world(WorldState& w) {
  w.set_host_clock_secs(100.0);
  w.seed_local_player_entity(Guid{bench::kPlayerGuid}, "Bench", {bench::kCentreCell, {96.0F, 96.0F, 12.0F}, {}});
}

struct World {
  WorldState world = WorldState::synthetic();
  double properties_per_entity = 0;
};

const World& ten_thousand() {
  static const World* w = [] {
    auto* out = new World;
    seed_world(out->world);
    std::mt19937 rng(11);
    world::events::WorldEvents events;
    for (std::uint32_t i = 0; i < kObjects; ++i) {
      events.clear();
      world::handlers::handle_message(out->world, msg::ObjectCreate{description(i, rng)}, events);
    }
    std::size_t properties = 0;
    for (const auto& [guid, e] : out->world.entities()) {
      const auto& p = e.properties;
      properties += p.ints().size() + p.int64s().size() + p.bools().size() + p.floats().size() + p.strings().size() +
                    p.data_ids().size() + p.instance_ids().size();
    }
    out->properties_per_entity = static_cast<double>(properties) / static_cast<double>(out->world.entities().size());
    if (out->world.entities().size() < kObjects) std::abort();
    return out;
  }();
  return *w;
}

const std::vector<std::uint8_t>& snapshot_bytes() {
  static const std::vector<std::uint8_t> bytes = snap::save(ten_thousand().world);
  return bytes;
}
const std::vector<std::uint8_t>& payload() {
  static const std::vector<std::uint8_t> bytes = snap::detail::encode_payload(ten_thousand().world);
  return bytes;
}

// ---- Save and restore ---------------------------------------------------------------------------

void BM_Save(benchmark::State& state) {
  const WorldState& w = ten_thousand().world;
  std::size_t size = 0;
  for (auto _ : state) {
    auto bytes = snap::save(w);
    size = bytes.size();
    benchmark::DoNotOptimize(bytes.data());
  }
  const auto entities = static_cast<double>(w.entities().size());
  state.counters["bytes_per_entity"] = static_cast<double>(size) / entities;
  state.counters["payload_bytes_per_entity"] = static_cast<double>(payload().size()) / entities;
  state.counters["properties_per_entity"] = ten_thousand().properties_per_entity;
  state.counters["entities"] = entities;
  state.counters["snapshot_bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_Save)->Name("snapshot/save")->Unit(benchmark::kMillisecond);

void BM_CompressFloor(benchmark::State& state) {
  const auto& p = payload();
  for (auto _ : state) {
    auto frame = dat::compress_zstd_frame(p);
    benchmark::DoNotOptimize(frame.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * p.size()));
}
BENCHMARK(BM_CompressFloor)->Name("snapshot/save/zstd_compress_floor")->Unit(benchmark::kMillisecond);

void BM_Restore(benchmark::State& state) {
  const auto& bytes = snapshot_bytes();
  std::optional<WorldState> kept;
  for (auto _ : state) {
    // The world restored last time is freed outside the timing, as a caller keeps its world.
    state.PauseTiming();
    kept.reset();
    state.ResumeTiming();
    auto restored = snap::restore(bytes);
    if (!restored) std::abort();
    kept.emplace(std::move(*restored));
    benchmark::DoNotOptimize(&*kept);
  }
  state.counters["entities"] = static_cast<double>(ten_thousand().world.entities().size());
}
BENCHMARK(BM_Restore)->Name("snapshot/restore")->Unit(benchmark::kMillisecond);

void BM_DecompressFloor(benchmark::State& state) {
  const auto& bytes = snapshot_bytes();
  const auto frame = std::span<const std::uint8_t>(bytes).subspan(104);
  for (auto _ : state) {
    auto out = dat::decompress_zstd_frame_checked(frame, payload().size());
    if (!out) std::abort();
    benchmark::DoNotOptimize(out->data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * payload().size()));
}
BENCHMARK(BM_DecompressFloor)->Name("snapshot/restore/zstd_decompress_floor")->Unit(benchmark::kMillisecond);

// ---- Encoding and decoding alone ----------------------------------------------------------------

void BM_Encode(benchmark::State& state) {
  const WorldState& w = ten_thousand().world;
  for (auto _ : state) {
    auto bytes = snap::detail::encode_payload(w);
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * payload().size()));
}
BENCHMARK(BM_Encode)->Name("snapshot/encode")->Unit(benchmark::kMillisecond);

void BM_Decode(benchmark::State& state) {
  const auto& p = payload();
  std::optional<WorldState> world;
  for (auto _ : state) {
    state.PauseTiming();
    world.reset();
    world.emplace(WorldState::synthetic());
    state.ResumeTiming();
    if (!snap::detail::decode_payload(p, *world, true)) std::abort();
    benchmark::DoNotOptimize(&*world);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * p.size()));
}
BENCHMARK(BM_Decode)->Name("snapshot/decode")->Unit(benchmark::kMillisecond);

// The floor of both: the payload's bytes copied into a fresh buffer, as the encoder hands back a
// new one and the decoder reads each byte once.
void BM_MemcpyPayload(benchmark::State& state) {
  const auto& p = payload();
  for (auto _ : state) {
    std::vector<std::uint8_t> out(p.size());
    std::memcpy(out.data(), p.data(), p.size());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * p.size()));
}
BENCHMARK(BM_MemcpyPayload)->Name("snapshot/encode/memcpy_floor")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyPayload)->Name("snapshot/decode/memcpy_floor")->Unit(benchmark::kMillisecond);

// ---- Resuming a session -----------------------------------------------------------------------

// In the player's cell, as in replay/lines, so that the updates are seen and cause events.
common::WorldPosition at(std::uint32_t i, std::uint32_t step) {
  return {bench::kCentreCell,
          {static_cast<float>((i + step) % 190) + 0.25F, static_cast<float>(i % 170) + 0.5F, 12.0F},
          {}};
}

protocol::GameMessage session_update(std::uint32_t n) {
  const std::uint32_t i = n % kSessionObjects;
  const auto sequence = static_cast<std::uint16_t>(n / kSessionObjects + 2);
  if (n % 3 == 2) {
    protocol::InterpretedMotionState state;
    state.current_style = 0x3D;
    state.forward_command = (n / 3) % 2 == 0 ? 0x07 : 0x05;
    state.forward_speed = 1.25F;
    state.flags = state.presence_flags();
    msg::UpdateMotion m;
    m.movement.movement = protocol::MovementInvalid{state, std::nullopt};
    m.movement.guid = Guid{bench::kFirstObject + i};
    m.movement.movement_sequence = sequence;
    m.movement.server_control_sequence = sequence;
    m.movement.style = 0x3D;
    return m;
  }
  msg::UpdatePosition m;
  m.guid = Guid{bench::kFirstObject + i};
  m.position = at(i, n / kSessionObjects + 1);
  m.position_sequence = sequence;
  m.flags = msg::kPositionFlagGrounded;
  if (n % 4 == 0) m.velocity = common::Vector3{1.5F, -0.5F, 0.0F};
  return m;
}

struct Session {
  std::string text;  // all 1,000,000 lines
  std::string tail;  // a header, then the lines after kResumeLine
  std::vector<std::uint8_t> snapshot;  // the world after kResumeLine, with its mark
  snap::SessionMark mark;
};

// Reads a string in place: the replay reads its bytes where they lie, without a copy.
class MemoryBuffer : public std::streambuf {
 public:
  explicit MemoryBuffer(const std::string& s) {
    char* p = const_cast<char*>(s.data());
    setg(p, p, p + s.size());
  }
};

using bench::CountingSink;

replay::ReplayStats replay(const std::string& text, sorrelwick::World& world, const replay::ReplayOptions& options,
                           std::size_t* written = nullptr) {
  MemoryBuffer buffer(text);
  std::istream in(&buffer);
  CountingSink counter;
  std::ostream out(&counter);
  const auto stats = replay::replay_stream(in, world, out, options, [](const replay::ParseError&) { std::abort(); });
  if (written != nullptr) *written = counter.bytes;
  return stats;
}

const Session& session() {
  static const Session* s = [] {
    auto* out = new Session;
    fmt::memory_buffer b;
    const auto line = [&](auto&& write) {
      write();
      b.push_back('\n');
    };
    line([&] { replay::write_line(b, replay::Header{}); });
    line([&] { replay::write_line(b, replay::SeedPlayer{Guid{bench::kPlayerGuid}, "Ann", at(0, 0)}); });
    line([&] { replay::write_line(b, replay::SetClock{100.0}); });
    std::mt19937 rng(5);
    for (std::uint32_t i = 0; i < kSessionObjects; ++i) {
      auto d = description(i, rng);
      d.position = at(i, 0);  // every object of the session on the ground, where the updates move it
      d.public_description.container.reset();
      d.sequences = {};  // so that the updates' teleport and forced-position sequences are current
      line([&] { replay::write_message(b, msg::ObjectCreate{std::move(d)}); });
    }
    std::size_t lines = 3 + kSessionObjects;
    fmt::memory_buffer rest;  // the lines after kResumeLine
    for (std::uint32_t n = 0; lines < kSessionLines; ++n, ++lines) {
      fmt::memory_buffer& to = lines < kResumeLine ? b : rest;
      replay::write_message(to, session_update(n));
      to.push_back('\n');
    }
    out->text.assign(b.data(), b.size());
    out->text.append(rest.data(), rest.size());
    fmt::memory_buffer header;
    replay::write_line(header, replay::Header{});
    header.push_back('\n');
    out->tail.assign(header.data(), header.size());
    out->tail.append(rest.data(), rest.size());

    // The snapshot `sorrelwick snapshot --at N` writes.
    auto world = sorrelwick::World::synthetic();
    const auto head = replay(out->text, world, {.stop_after = kResumeLine});
    if (head.lines != kResumeLine) std::abort();
    out->mark = {kResumeLine, head.lines_digest};
    out->snapshot = snap::save(world.state(), {.session = out->mark});
    return out;
  }();
  return *s;
}

void BM_ReplayFrom(benchmark::State& state) {
  const Session& s = session();
  std::optional<sorrelwick::World> kept;
  std::size_t events = 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    kept.reset();
    state.ResumeTiming();
    auto restored = sorrelwick::World::restore(s.snapshot);
    if (!restored) std::abort();
    kept.emplace(std::move(*restored));
    const auto stats = replay(s.text, *kept, {.resume_after = kResumeLine, .resume_digest = s.mark.lines_digest}, &bytes);
    if (stats.lines != kSessionLines) std::abort();
    events = stats.events;
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * (kSessionLines - kResumeLine)));
  state.counters["events"] = static_cast<double>(events);
  state.counters["output_MB"] = static_cast<double>(bytes) / 1e6;
  state.SetLabel("tail lines");
}
BENCHMARK(BM_ReplayFrom)->Name("snapshot/replay_from")->Unit(benchmark::kMillisecond);

void BM_ReplayTailOnly(benchmark::State& state) {
  const Session& s = session();
  std::optional<sorrelwick::World> world;
  std::size_t events = 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    world.reset();
    auto restored = sorrelwick::World::restore(s.snapshot);
    if (!restored) std::abort();
    world.emplace(std::move(*restored));
    state.ResumeTiming();
    const auto stats = replay(s.tail, *world, {}, &bytes);
    events = stats.events;
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * (kSessionLines - kResumeLine)));
  state.counters["events"] = static_cast<double>(events);
  state.counters["output_MB"] = static_cast<double>(bytes) / 1e6;
  state.SetLabel("tail lines");
}
BENCHMARK(BM_ReplayTailOnly)->Name("snapshot/replay_from/tail_only")->Unit(benchmark::kMillisecond);

void BM_ReplayFromStart(benchmark::State& state) {
  const Session& s = session();
  std::optional<sorrelwick::World> world;
  std::size_t events = 0;
  for (auto _ : state) {
    state.PauseTiming();
    world.reset();
    world.emplace(sorrelwick::World::synthetic());
    state.ResumeTiming();
    const auto stats = replay(s.text, *world, {});
    if (stats.lines != kSessionLines) std::abort();
    events = stats.events;
  }
  // Per tail line, so that the rate compares with the two above.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * (kSessionLines - kResumeLine)));
  state.counters["events"] = static_cast<double>(events);
  state.SetLabel("tail lines");
}
BENCHMARK(BM_ReplayFromStart)->Name("snapshot/replay_from/from_start")->Unit(benchmark::kMillisecond);

}  // namespace
