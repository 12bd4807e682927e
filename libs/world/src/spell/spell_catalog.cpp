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
  SpellInfo info{std::move(base)};
  if (info.school >= kSchoolCount) {
    info.school = 0;
  }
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
