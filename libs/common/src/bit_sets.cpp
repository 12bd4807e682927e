// SPDX-License-Identifier: MIT
#include <array>
#include <string>

#include "sorrelwick/common/bit_set.hpp"
#include "sorrelwick/common/character_options.hpp"
#include "sorrelwick/common/item_type.hpp"
#include "sorrelwick/common/physics_state.hpp"
#include "sorrelwick/common/usable_flags.hpp"

namespace sorrelwick::common {

// Builds the text in one pass over the table, so the order of names decides both the order of the
// output and which names appear. A name qualifies when all its bits are set and at least one of
// them has not yet been accounted for by an earlier name. What no name explains is added at the
// end as one hex number, so no set bit is lost. With the physics state names, 0x02000404 gives
// "ETHEREAL | GRAVITY | 0x2000000".
std::string bit_set_text(std::uint32_t bits, std::span<const NamedBits> names) {
  std::string text;
  // Union of the bits of the names written so far. It is kept apart from bits, which stays whole,
  // so that a later multi-bit name can still match on bits that an earlier name has used.
  std::uint32_t covered = 0;
  for (const NamedBits& named : names) {
    // A zero-valued name (NONE, UNDEF) never qualifies: it has no bit left to cover.
    if ((bits & named.bits) == named.bits && (named.bits & ~covered) != 0) {
      if (!text.empty()) {
        text += " | ";
      }
      text += named.name;
      // Names may overlap, hence OR and not addition. A combined name listed after its parts is
      // skipped once they cover it, but is still added when it brings in a new bit.
      covered |= named.bits;
    }
  }
  // The bits that are set but belong to no written name, including single bits of a mask that
  // matched only in part.
  const std::uint32_t rest = bits & ~covered;
  // The second condition matters only for bits == 0: nothing matches and nothing is left over, yet
  // the result must not be empty, so it becomes "0x0" even where the table has a name for zero.
  if (rest != 0 || text.empty()) {
    if (!text.empty()) {
      text += " | ";
    }
    // The leftover bits go out as a single number, not one per bit: 0x06000000 in a physics state
    // prints as "0x6000000".
    text += fmt::format("{:#x}", rest);
  }
  return text;
}

namespace {

// The named values of each set in their declared order, which is the text-form order.

constexpr std::array kPhysicsStateNames = {
    NamedBits{"NONE", 0x00000000U},
    NamedBits{"STATIC", 0x00000001U},
    NamedBits{"UNUSED1", 0x00000002U},
    NamedBits{"ETHEREAL", 0x00000004U},
    NamedBits{"REPORT_COLLISIONS", 0x00000008U},
    NamedBits{"IGNORE_COLLISIONS", 0x00000010U},
    NamedBits{"NO_DRAW", 0x00000020U},
    NamedBits{"MISSILE", 0x00000040U},
    NamedBits{"PUSHABLE", 0x00000080U},
    NamedBits{"ALIGN_PATH", 0x00000100U},
    NamedBits{"PATH_CLIPPED", 0x00000200U},
    NamedBits{"GRAVITY", 0x00000400U},
    NamedBits{"LIGHTING_ON", 0x00000800U},
    NamedBits{"PARTICLE_EMITTER", 0x00001000U},
    NamedBits{"UNUSED2", 0x00002000U},
    NamedBits{"HIDDEN", 0x00004000U},
    NamedBits{"SCRIPTED_COLLISION", 0x00008000U},
    NamedBits{"HAS_PHYSICS_BSP", 0x00010000U},
    NamedBits{"INELASTIC", 0x00020000U},
    NamedBits{"HAS_DEFAULT_ANIM", 0x00040000U},
    NamedBits{"HAS_DEFAULT_SCRIPT", 0x00080000U},
    NamedBits{"CLOAKED", 0x00100000U},
    NamedBits{"REPORT_COLLISIONS_AS_ENVIRONMENT", 0x00200000U},
    NamedBits{"EDGE_SLIDE", 0x00400000U},
    NamedBits{"SLEDDING", 0x00800000U},
    NamedBits{"FROZEN", 0x01000000U},
};
}  // namespace

// The span points into a constexpr array at namespace scope, which lives as long as the program,
// so callers may keep it. The same holds for the other named_values below.
std::span<const NamedBits> PhysicsState::named_values() noexcept { return kPhysicsStateNames; }

namespace {

// The low single bits come first, so a combination made only of them is written as its parts: 0x18
// gives "CONTAINED | VIEWED". The bits of the upper half have no names of their own and show up
// through the SOURCE_..._TARGET_... pairs, which need their low bit as well. Thus 0x00080008 gives
// "CONTAINED | SOURCE_CONTAINED_TARGET_CONTAINED", while 0x00080000 alone gives "0x80000".
// Reordering the entries changes these texts.
constexpr std::array kUsableFlagsNames = {
    NamedBits{"UNDEF", 0x00000000U},
    NamedBits{"NO", 0x00000001U},
    NamedBits{"SELF", 0x00000002U},
    NamedBits{"WIELDED", 0x00000004U},
    NamedBits{"CONTAINED", 0x00000008U},
    NamedBits{"VIEWED", 0x00000010U},
    NamedBits{"REMOTE", 0x00000020U},
    NamedBits{"NEVER_WALK", 0x00000040U},
    NamedBits{"OBJ_SELF", 0x00000080U},
    NamedBits{"SOURCE_MASK", 0x0000FFFFU},
    NamedBits{"TARGET_MASK", 0xFFFF0000U},
    NamedBits{"CONTAINED_VIEWED", 0x00000018U},
    NamedBits{"CONTAINED_VIEWED_REMOTE", 0x00000038U},
    NamedBits{"CONTAINED_VIEWED_REMOTE_NEVER_WALK", 0x00000078U},
    NamedBits{"VIEWED_REMOTE", 0x00000030U},
    NamedBits{"VIEWED_REMOTE_NEVER_WALK", 0x00000070U},
    NamedBits{"REMOTE_NEVER_WALK", 0x00000060U},
    NamedBits{"SOURCE_WIELDED_TARGET_WIELDED", 0x00040004U},
    NamedBits{"SOURCE_WIELDED_TARGET_CONTAINED", 0x00080004U},
    NamedBits{"SOURCE_WIELDED_TARGET_VIEWED", 0x00100004U},
    NamedBits{"SOURCE_WIELDED_TARGET_REMOTE", 0x00200004U},
    NamedBits{"SOURCE_WIELDED_TARGET_REMOTE_NEVER_WALK", 0x00600004U},
    NamedBits{"SOURCE_CONTAINED_TARGET_WIELDED", 0x00040008U},
    NamedBits{"SOURCE_CONTAINED_TARGET_CONTAINED", 0x00080008U},
    NamedBits{"SOURCE_CONTAINED_TARGET_OBJSELF_OR_CONTAINED", 0x00880008U},
    NamedBits{"SOURCE_CONTAINED_TARGET_SELF_OR_CONTAINED", 0x000A0008U},
    NamedBits{"SOURCE_CONTAINED_TARGET_VIEWED", 0x00100008U},
    NamedBits{"SOURCE_CONTAINED_TARGET_REMOTE", 0x00200008U},
    NamedBits{"SOURCE_CONTAINED_TARGET_REMOTE_NEVER_WALK", 0x00600008U},
    NamedBits{"SOURCE_CONTAINED_TARGET_REMOTE_OR_SELF", 0x00220008U},
    NamedBits{"SOURCE_VIEWED_TARGET_WIELDED", 0x00040010U},
    NamedBits{"SOURCE_VIEWED_TARGET_CONTAINED", 0x00080010U},
    NamedBits{"SOURCE_VIEWED_TARGET_VIEWED", 0x00100010U},
    NamedBits{"SOURCE_VIEWED_TARGET_REMOTE", 0x00200010U},
    NamedBits{"SOURCE_REMOTE_TARGET_WIELDED", 0x00040020U},
    NamedBits{"SOURCE_REMOTE_TARGET_CONTAINED", 0x00080020U},
    NamedBits{"SOURCE_REMOTE_TARGET_VIEWED", 0x00100020U},
    NamedBits{"SOURCE_REMOTE_TARGET_REMOTE", 0x00200020U},
    NamedBits{"SOURCE_REMOTE_TARGET_REMOTE_NEVER_WALK", 0x00600020U},
};
}  // namespace

std::span<const NamedBits> UsableFlags::named_values() noexcept { return kUsableFlagsNames; }

namespace {

// The single bits come before the weapon mask, which is printed only when all three are set.
constexpr std::array kItemTypeNames = {
    NamedBits{"NONE", 0x00000000U},
    NamedBits{"CREATURE", 0x00000010U},
    NamedBits{"UNRESOLVED", 0x01000000U},
    NamedBits{"SALVAGE", 0x40000000U},
    NamedBits{"WEAPON", 0x00008101U},
};

}  // namespace

// The three bits of WEAPON have no separate names, so a partial match falls through to hex:
// 0x00008111 gives "CREATURE | WEAPON", but 0x00000111 gives "CREATURE | 0x101".
std::span<const NamedBits> ItemType::named_values() noexcept { return kItemTypeNames; }

namespace {

// Each of the 32 bits has its own name, so bit_set_text has a hex part only for the value zero.
// DEFAULT stands last, after all its bits are covered, so the value 0x50C4A54A is written as its
// twelve single options, from AUTO_REPEAT_ATTACK to HEAR_ALLEGIANCE_CHAT.
constexpr std::array kCharacterOptions1Names = {
    NamedBits{"NONE", 0x00000000U},
    NamedBits{"NOT_USED1", 0x00000001U},
    NamedBits{"AUTO_REPEAT_ATTACK", 0x00000002U},
    NamedBits{"IGNORE_ALLEGIANCE_REQUESTS", 0x00000004U},
    NamedBits{"IGNORE_FELLOWSHIP_REQUESTS", 0x00000008U},
    NamedBits{"NOT_USED2", 0x00000010U},
    NamedBits{"NOT_USED3", 0x00000020U},
    NamedBits{"ALLOW_GIVE", 0x00000040U},
    NamedBits{"VIEW_COMBAT_TARGET", 0x00000080U},
    NamedBits{"SHOW_TOOLTIPS", 0x00000100U},
    NamedBits{"USE_DECEPTION", 0x00000200U},
    NamedBits{"TOGGLE_RUN", 0x00000400U},
    NamedBits{"STAY_IN_CHAT_MODE", 0x00000800U},
    NamedBits{"ADVANCED_COMBAT_UI", 0x00001000U},
    NamedBits{"AUTO_TARGET", 0x00002000U},
    NamedBits{"NOT_USED4", 0x00004000U},
    NamedBits{"VIVID_TARGETING_INDICATOR", 0x00008000U},
    NamedBits{"DISABLE_MOST_WEATHER_EFFECTS", 0x00010000U},
    NamedBits{"IGNORE_TRADE_REQUESTS", 0x00020000U},
    NamedBits{"FELLOWSHIP_SHARE_XP", 0x00040000U},
    NamedBits{"ACCEPT_LOOT_PERMITS", 0x00080000U},
    NamedBits{"FELLOWSHIP_SHARE_LOOT", 0x00100000U},
    NamedBits{"SIDE_BY_SIDE_VITALS", 0x00200000U},
    NamedBits{"COORDINATES_ON_RADAR", 0x00400000U},
    NamedBits{"SPELL_DURATION", 0x00800000U},
    NamedBits{"NOT_USED5", 0x01000000U},
    NamedBits{"DISABLE_HOUSE_RESTRICTION_EFFECTS", 0x02000000U},
    NamedBits{"DRAG_ITEM_ON_PLAYER_OPENS_SECURE_TRADE", 0x04000000U},
    NamedBits{"DISPLAY_ALLEGIANCE_LOGON_NOTIFICATIONS", 0x08000000U},
    NamedBits{"USE_CHARGE_ATTACK", 0x10000000U},
    NamedBits{"AUTO_ACCEPT_FELLOW_REQUEST", 0x20000000U},
    NamedBits{"HEAR_ALLEGIANCE_CHAT", 0x40000000U},
    NamedBits{"USE_CRAFT_SUCCESS_DIALOG", 0x80000000U},
    NamedBits{"DEFAULT", 0x50C4A54AU},
};
}  // namespace

std::span<const NamedBits> CharacterOptions1::named_values() noexcept { return kCharacterOptions1Names; }

namespace {

// All 32 bits are named here too, with DEFAULT last: 0x00948700 is written as seven options,
// starting with HEAR_GENERAL_CHAT and ending with SHOW_CLOAK. Moving DEFAULT to the front would
// put that word first and suppress those seven names.
constexpr std::array kCharacterOptions2Names = {
    NamedBits{"NONE", 0x00000000U},
    NamedBits{"PERSISTENT_AT_DAY", 0x00000001U},
    NamedBits{"DISPLAY_DATE_OF_BIRTH", 0x00000002U},
    NamedBits{"DISPLAY_CHESS_RANK", 0x00000004U},
    NamedBits{"DISPLAY_FISHING_SKILL", 0x00000008U},
    NamedBits{"DISPLAY_NUMBER_DEATHS", 0x00000010U},
    NamedBits{"DISPLAY_AGE", 0x00000020U},
    NamedBits{"TIME_STAMP", 0x00000040U},
    NamedBits{"SALVAGE_MULTIPLE", 0x00000080U},
    NamedBits{"HEAR_GENERAL_CHAT", 0x00000100U},
    NamedBits{"HEAR_TRADE_CHAT", 0x00000200U},
    NamedBits{"HEAR_LFG_CHAT", 0x00000400U},
    NamedBits{"HEAR_ROLEPLAY_CHAT", 0x00000800U},
    NamedBits{"APPEAR_OFFLINE", 0x00001000U},
    NamedBits{"DISPLAY_NUMBER_CHARACTER_TITLES", 0x00002000U},
    NamedBits{"MAIN_PACK_PREFERRED", 0x00004000U},
    NamedBits{"LEAD_MISSILE_TARGETS", 0x00008000U},
    NamedBits{"USE_FAST_MISSILES", 0x00010000U},
    NamedBits{"FILTER_LANGUAGE", 0x00020000U},
    NamedBits{"CONFIRM_VOLATILE_RARE_USE", 0x00040000U},
    NamedBits{"HEAR_SOCIETY_CHAT", 0x00080000U},
    NamedBits{"SHOW_HELM", 0x00100000U},
    NamedBits{"DISABLE_DISTANCE_FOG", 0x00200000U},
    NamedBits{"USE_MOUSE_TURNING", 0x00400000U},
    NamedBits{"SHOW_CLOAK", 0x00800000U},
    NamedBits{"LOCK_UI", 0x01000000U},
    NamedBits{"HEAR_PK_DEATH", 0x02000000U},
    NamedBits{"NOT_USED1", 0x04000000U},
    NamedBits{"NOT_USED2", 0x08000000U},
    NamedBits{"NOT_USED3", 0x10000000U},
    NamedBits{"NOT_USED4", 0x20000000U},
    NamedBits{"NOT_USED5", 0x40000000U},
    NamedBits{"NOT_USED6", 0x80000000U},
    NamedBits{"DEFAULT", 0x00948700U},
};
}  // namespace

std::span<const NamedBits> CharacterOptions2::named_values() noexcept { return kCharacterOptions2Names; }

}  // namespace sorrelwick::common
