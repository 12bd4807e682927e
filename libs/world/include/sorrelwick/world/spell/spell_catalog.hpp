// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// The spell catalogue: the spell table of the game data decoded once into lookups by spell id.
/// Immutable after construction; worlds share one through `std::shared_ptr<const SpellCatalog>`.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "sorrelwick/dat/spell_table.hpp"

namespace sorrelwick::world::spell {

/// One spell in decoded form: the table's record with its school checked (0..5; anything the
/// table holds beyond that reads 0).
struct SpellInfo : dat::SpellBase {
  [[nodiscard]] static SpellInfo from(dat::SpellBase base);
  friend bool operator==(const SpellInfo&, const SpellInfo&) = default;
};

/// The spells of each tier of a spell set, by tier key.
struct SpellSetInfo {
  absl::flat_hash_map<std::uint32_t, std::vector<std::uint32_t>> tiers;

  [[nodiscard]] static SpellSetInfo from(dat::SpellSet set);
  friend bool operator==(const SpellSetInfo&, const SpellSetInfo&) = default;
};

/// Spells and spell sets by id. Shared immutable once built: every lookup returns a copy.
struct SpellCatalog {
  absl::flat_hash_map<std::uint32_t, SpellInfo> spells;
  absl::flat_hash_map<std::uint32_t, SpellSetInfo> spell_sets;

  /// Converts every spell and every set of `table`.
  [[nodiscard]] static SpellCatalog from(dat::SpellTable table);

  /// A copy of the spell's record. Bit 31 of `spell_id` is ignored: the server sets it on some
  /// ids, and 0x80000000 + n names spell n.
  [[nodiscard]] std::optional<SpellInfo> spell_info(std::uint32_t spell_id) const;
  /// A copy of the spell's name, with bit 31 ignored as above.
  [[nodiscard]] std::optional<std::string> spell_name(std::uint32_t spell_id) const;
  /// The record itself, for callers that read one field (bit 31 ignored); null when unknown.
  [[nodiscard]] const SpellInfo* find(std::uint32_t spell_id) const;

  friend bool operator==(const SpellCatalog&, const SpellCatalog&) = default;
};

}  // namespace sorrelwick::world::spell
