// SPDX-License-Identifier: MIT
#include "sorrelwick/world/spell/spell_catalog.hpp"

#include <utility>

namespace sorrelwick::world::spell {

namespace {

// Spell ids travel with bit 31 set in some messages; the catalogue is keyed by the plain id.
constexpr std::uint32_t kSpellIdMask = 0x7FFFFFFFU;

// Schools 0..5 are the game's magic schools; a larger value is not one of them.
constexpr std::uint32_t kSchoolCount = 6;

}  // namespace

SpellInfo SpellInfo::from(dat::SpellBase base) {
  SpellInfo info;
  info.name = std::move(base.name);
  info.description = std::move(base.description);
  info.school = base.school < kSchoolCount ? base.school : 0;
  info.icon_id = base.icon_id;
  info.category = base.category;
  info.bitfield = base.bitfield;
  info.base_mana = base.base_mana;
  info.base_range_constant = base.base_range_constant;
  info.base_range_mod = base.base_range_mod;
  info.power = base.power;
  info.spell_economy_mod = base.spell_economy_mod;
  info.formula_version = base.formula_version;
  info.component_loss = base.component_loss;
  info.meta_spell_type = base.meta_spell_type;
  info.meta_spell_id = base.meta_spell_id;
  info.extras = std::move(base.extras);
  info.components = base.raw_components;
  info.caster_effect = base.caster_effect;
  info.target_effect = base.target_effect;
  info.fizzle_effect = base.fizzle_effect;
  info.recovery_interval = base.recovery_interval;
  info.recovery_amount = base.recovery_amount;
  info.display_order = base.display_order;
  info.non_component_target_type = base.non_component_target_type;
  info.mana_mod = base.mana_mod;
  return info;
}

SpellSetInfo SpellSetInfo::from(dat::SpellSet set) {
  SpellSetInfo info;
  info.tiers.reserve(set.tiers.size());
  for (auto& [tier, spells] : set.tiers) {
    info.tiers.emplace(tier, std::move(spells.spells));
  }
  return info;
}

SpellCatalog SpellCatalog::from(dat::SpellTable table) {
  SpellCatalog catalog;
  catalog.spells.reserve(table.spells.size());
  for (auto& [id, base] : table.spells) {
    catalog.spells.emplace(id, SpellInfo::from(std::move(base)));
  }
  catalog.spell_sets.reserve(table.spell_sets.size());
  for (auto& [id, set] : table.spell_sets) {
    catalog.spell_sets.emplace(id, SpellSetInfo::from(std::move(set)));
  }
  return catalog;
}

const SpellInfo* SpellCatalog::find(std::uint32_t spell_id) const {
  const auto it = spells.find(spell_id & kSpellIdMask);
  return it == spells.end() ? nullptr : &it->second;
}

std::optional<SpellInfo> SpellCatalog::spell_info(std::uint32_t spell_id) const {
  const SpellInfo* info = find(spell_id);
  return info != nullptr ? std::optional<SpellInfo>(*info) : std::nullopt;
}

std::optional<std::string> SpellCatalog::spell_name(std::uint32_t spell_id) const {
  const SpellInfo* info = find(spell_id);
  return info != nullptr ? std::optional<std::string>(info->name) : std::nullopt;
}

}  // namespace sorrelwick::world::spell
