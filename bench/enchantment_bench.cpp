// SPDX-License-Identifier: MIT
// Selecting the top enchantment per category: the linear scan of candidates the player model
// uses, against a baseline that keys the candidates by category in a hash map. Lists run from a
// lightly buffed character to a heavily buffed one; categories are spread so roughly a quarter
// of the records share a category with another.

#include <cstdint>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <benchmark/benchmark.h>

#include "sorrelwick/world/magic/enchantment.hpp"
#include "sorrelwick/world/player/derived_stats.hpp"

namespace {

using sorrelwick::world::magic::Enchantment;
namespace magic = sorrelwick::world::magic;

std::vector<Enchantment> sample_list(std::size_t n) {
  std::vector<Enchantment> list;
  list.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    Enchantment e;
    e.spell_id = static_cast<std::uint16_t>(1000 + i);
    e.spell_category = static_cast<std::uint16_t>(i * 3 / 4);
    e.power_level = static_cast<std::uint32_t>(i % 7);
    e.start_time = static_cast<double>(i);
    // Every record is a multiplicative float-property effect; the key spreads them over the
    // eight resistances.
    e.stat_mod_type = magic::selection::kResistanceMultiplier;
    e.stat_mod_key = 64 + static_cast<std::uint32_t>(i % 8);
    e.stat_mod_value = 0.9F;
    list.push_back(e);
  }
  return list;
}

// Baseline: the same rules with the candidates in a hash map by category.
float hashed_multiplier(const std::vector<Enchantment>& list, std::uint32_t mask, std::uint32_t key) {
  absl::flat_hash_map<std::uint16_t, const Enchantment*> top;
  for (const Enchantment& r : list) {
    if ((r.stat_mod_type & mask) != mask || r.stat_mod_key != key) {
      continue;
    }
    auto [it, inserted] = top.try_emplace(r.spell_category, &r);
    if (inserted) {
      continue;
    }
    const Enchantment& c = *it->second;
    bool wins = false;
    if (r.power_level != c.power_level) {
      wins = r.power_level > c.power_level;
    } else if (r.set_id && c.set_id) {
      wins = r.spell_id > c.spell_id;
    } else if (r.set_id.has_value() != c.set_id.has_value()) {
      wins = r.set_id.has_value();
    } else {
      wins = r.start_time > c.start_time;
    }
    if (wins) {
      it->second = &r;
    }
  }
  float m = 1.0F;
  for (const auto& [category, r] : top) {
    m *= r->stat_mod_value;
  }
  return m;
}

void BM_TopEnchantmentsLinear(benchmark::State& state) {
  const auto list = sample_list(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(magic::enchantment_multiplier(list, magic::selection::kResistanceMultiplier, 67));
  }
}

void BM_TopEnchantmentsHashedBaseline(benchmark::State& state) {
  const auto list = sample_list(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(hashed_multiplier(list, magic::selection::kResistanceMultiplier, 67));
  }
}

// The whole change-detected report for a full character whose stats did not change (the common
// case after every message that touches the player).
void BM_UnchangedDerivedStatsReport(benchmark::State& state) {
  sorrelwick::world::player::PlayerState p;
  sorrelwick::world::events::WorldEvents events;
  const std::vector<std::uint32_t> xp{0, 10, 20};
  for (std::uint32_t id = 1; id <= 6; ++id) {
    p.update_attribute(id, 50, 50, 0, xp, events);
  }
  for (std::uint32_t id : {1U, 3U, 5U}) {
    p.update_vital(id, 20, 0, 50, 0, xp, events);
  }
  for (std::uint32_t id = 1; id <= 54; ++id) {
    p.update_skill(id, 10, 2, 5, 0, sorrelwick::dat::SkillTable::default_(), sorrelwick::dat::XpTable::default_(),
                   events);
  }
  p.enchantments = sample_list(static_cast<std::size_t>(state.range(0)));
  const sorrelwick::world::player::PlayerProperties none;
  sorrelwick::world::player::report_player_derived_stats(p, none, events);
  for (auto _ : state) {
    benchmark::DoNotOptimize(sorrelwick::world::player::report_player_derived_stats(p, none, events));
  }
}

}  // namespace

BENCHMARK(BM_TopEnchantmentsLinear)->Name("player/top_enchantments")->Arg(8)->Arg(64)->Arg(256);
BENCHMARK(BM_TopEnchantmentsHashedBaseline)->Name("player/top_enchantments/hash_map")->Arg(8)->Arg(64)->Arg(256);
BENCHMARK(BM_UnchangedDerivedStatsReport)->Name("player/derived_stats_unchanged")->Arg(8)->Arg(64);
