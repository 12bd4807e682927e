// SPDX-License-Identifier: MIT
// Sky evaluation over the sample region's "Sunny" day group (seven sky objects, four lighting
// keyframes with replacements), side by side with its floor: allocating and filling the same
// seven-object result list, which every evaluation must hand back.
//
//   build/release/bench/sorrelwick_bench --benchmark_filter='^sky/'
//
// The instants walk through the day in 97 uneven steps, so every keyframe span, both sides of
// each object's window and the midnight wrap are visited. Two variants of the date: one fixed
// date (the day-group choice comes from the cache, the usual case) and a new date on every call
// (the day-group hash runs each time).

#include <array>
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "sorrelwick/dat/sample_region.hpp"
#include "sorrelwick/world/sky/sky_eval.hpp"

namespace {

using sorrelwick::dat::SkyDesc;
using sorrelwick::world::sky::kGameEpochUnix;
using sorrelwick::world::sky::SkyEvalState;
using sorrelwick::world::sky::SkyObjectSnapshot;

constexpr std::size_t kSteps = 97;

struct Fixture {
  sorrelwick::dat::Region region = sorrelwick::dat::sample_region();
  SkyDesc sunny;
  std::array<double, kSteps> same_day{};
  std::array<double, kSteps> new_day{};

  Fixture() {
    sunny.day_groups = {region.sky_desc->day_groups.at(0)};
    const double day = static_cast<double>(region.game_time.day_length);
    // Day 0 of the calendar starts 3600 ticks before the epoch.
    const double day_start = kGameEpochUnix - region.game_time.start_ticks + 10 * day;
    for (std::size_t i = 0; i < kSteps; ++i) {
      const double fraction = static_cast<double>(i) / kSteps;
      same_day[i] = day_start + fraction * day;
      new_day[i] = day_start + static_cast<double>(i) * day + fraction * day;
    }
  }
};

const Fixture& fixture() {
  static const Fixture f;
  return f;
}

void BM_SkyEvaluate(benchmark::State& state, bool new_date_each_call) {
  const Fixture& f = fixture();
  const auto& instants = new_date_each_call ? f.new_day : f.same_day;
  SkyEvalState sky(kGameEpochUnix);
  std::size_t i = 0;
  for (auto _ : state) {
    auto snapshot = sky.evaluate(f.sunny, f.region.game_time, instants[i]);
    benchmark::DoNotOptimize(snapshot);
    if (++i == kSteps) i = 0;
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK_CAPTURE(BM_SkyEvaluate, cached_day_group, false)->Name("sky/evaluate");
BENCHMARK_CAPTURE(BM_SkyEvaluate, new_date_each_call, true)->Name("sky/evaluate_new_date");

// The floor: the result list alone, seven snapshots copied from the objects' own fields.
void BM_ObjectListFloor(benchmark::State& state) {
  const Fixture& f = fixture();
  const auto& objects = f.sunny.day_groups[0].sky_objects;
  for (auto _ : state) {
    std::vector<SkyObjectSnapshot> out;
    out.reserve(objects.size());
    for (const auto& o : objects) {
      SkyObjectSnapshot s;
      s.gfx_object_id = o.gfx_object_id;
      s.begin_angle_deg = o.begin_angle;
      s.end_angle_deg = o.end_angle;
      s.begin_time = o.begin_time;
      s.end_time = o.end_time;
      s.properties = o.properties;
      s.pes_object_id = o.pes_object_id;
      out.push_back(s);
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_ObjectListFloor)->Name("sky/evaluate/object_list_floor");

}  // namespace
