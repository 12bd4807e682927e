// SPDX-License-Identifier: MIT
#include "sorrelwick/protocol/motion_stance.hpp"

#include <array>
#include <utility>

namespace sorrelwick::protocol {

// Finds a stance's text by a linear search of a fixed table, returning at the first equal entry.
// The views point at string literals, so the result outlives the stance it was asked of.
std::string_view MotionStance::name() const noexcept {
  // Built at compile time and shared by all calls. A new stance needs a row and a larger size: a
  // twentieth row under 19 does not compile.
  static constexpr std::array<std::pair<MotionStance, std::string_view>, 19> kNames = {{
      {Invalid, "Invalid"},
      {HandCombat, "HandCombat"},
      {NonCombat, "NonCombat"},
      {SwordCombat, "SwordCombat"},
      {BowCombat, "BowCombat"},
      {SwordShieldCombat, "SwordShieldCombat"},
      {CrossbowCombat, "CrossbowCombat"},
      {UnusedCombat, "UnusedCombat"},
      {SlingCombat, "SlingCombat"},
      {TwoHandedSwordCombat, "TwoHandedSwordCombat"},
      {TwoHandedStaffCombat, "TwoHandedStaffCombat"},
      {DualWieldCombat, "DualWieldCombat"},
      {ThrownWeaponCombat, "ThrownWeaponCombat"},
      {Graze, "Graze"},
      {Magic, "Magic"},
      {BowNoAmmo, "BowNoAmmo"},
      {CrossBowNoAmmo, "CrossBowNoAmmo"},
      {AtlatlCombat, "AtlatlCombat"},
      {ThrownShieldCombat, "ThrownShieldCombat"},
  }};
  for (const auto& [stance, text] : kNames) {
    if (stance == *this) {
      return text;
    }
  }
  return "Invalid";  // unreachable: every constructible stance is listed
}

}  // namespace sorrelwick::protocol
