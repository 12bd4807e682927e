// SPDX-License-Identifier: MIT
#include "sorrelwick/world/identify/identify_response.hpp"

namespace sorrelwick::world::identify {

namespace flags = protocol::identify_flags;

// Folds a successful identify response into its target. Properties are merged first, then each
// appraisal section whose flag bit is set replaces the stored one. An unsuccessful response
// returns false before anything in the target changes.
bool apply_identify_response(IdentifyTarget target, const IdentifyObjectResponseEventData& response) {
  if (!response.success) {
    return false;
  }
  target.properties.merge(response.properties);

  AppraisalData& a = target.appraisal;
  const auto has = [&](std::uint32_t bit) { return (response.flags & bit) != 0; };
  // A section whose bit is clear keeps the value already in the appraisal: a response flagged only
  // with SPELL_IDS replaces the spell list and leaves the weapon profile as it was.
  if (has(flags::FLOAT_PROFILE)) {
    a.float_profile = response.float_profile;
  }
  if (has(flags::CREATURE_PROFILE)) {
    a.creature_profile = response.creature_profile;
  }
  if (has(flags::WEAPON_PROFILE)) {
    a.weapon_profile = response.weapon_profile;
  }
  if (has(flags::EXTRA_PROFILE_A)) {
    a.extra_profile_a = response.extra_profile_a;
  }
  if (has(flags::EXTRA_PROFILE_B)) {
    a.extra_profile_b = response.extra_profile_b;
  }
  if (has(flags::SPELL_IDS)) {
    a.spell_ids = response.spell_ids;
  }
  if (has(flags::PAIR_0200)) {
    a.pair_0200 = response.pair_0200;
  }
  if (has(flags::PAIR_0800)) {
    a.pair_0800 = response.pair_0800;
  }
  if (has(flags::PAIR_0400)) {
    a.pair_0400 = response.pair_0400;
  }
  return true;
}

}  // namespace sorrelwick::world::identify
