// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// The player's two character-option words as bit sets, with their named bits and default values, and
/// `CharacterOption`, the few single options the world reads and sets by name; `character_option_bit`
/// says which word and bit each one is. Like every bit set here, a word keeps the bits it does not
/// name exactly as received.

#include <cstdint>
#include <span>
#include <string_view>

#include <fmt/format.h>

#include "sorrelwick/common/bit_set.hpp"

namespace sorrelwick::common {

/// The first character-option word. `DEFAULT` is a composite value, not a bit of its own.
class CharacterOptions1 : public BitSet32<CharacterOptions1> {
 public:
  using BitSet32::BitSet32;

  // The constants are only declared here because the class is still incomplete inside its own
  // body, so no object of it can be initialised yet. The values follow the class as inline
  // constexpr definitions. A new constant needs both lines, and only code after the definition can
  // use it in a constant expression.
  static const CharacterOptions1 NONE;
  static const CharacterOptions1 NOT_USED1;
  static const CharacterOptions1 AUTO_REPEAT_ATTACK;
  static const CharacterOptions1 IGNORE_ALLEGIANCE_REQUESTS;
  static const CharacterOptions1 IGNORE_FELLOWSHIP_REQUESTS;
  static const CharacterOptions1 NOT_USED2;
  static const CharacterOptions1 NOT_USED3;
  static const CharacterOptions1 ALLOW_GIVE;
  static const CharacterOptions1 VIEW_COMBAT_TARGET;
  static const CharacterOptions1 SHOW_TOOLTIPS;
  static const CharacterOptions1 USE_DECEPTION;
  static const CharacterOptions1 TOGGLE_RUN;
  static const CharacterOptions1 STAY_IN_CHAT_MODE;
  static const CharacterOptions1 ADVANCED_COMBAT_UI;
  static const CharacterOptions1 AUTO_TARGET;
  static const CharacterOptions1 NOT_USED4;
  static const CharacterOptions1 VIVID_TARGETING_INDICATOR;
  static const CharacterOptions1 DISABLE_MOST_WEATHER_EFFECTS;
  static const CharacterOptions1 IGNORE_TRADE_REQUESTS;
  static const CharacterOptions1 FELLOWSHIP_SHARE_XP;
  static const CharacterOptions1 ACCEPT_LOOT_PERMITS;
  static const CharacterOptions1 FELLOWSHIP_SHARE_LOOT;
  static const CharacterOptions1 SIDE_BY_SIDE_VITALS;
  static const CharacterOptions1 COORDINATES_ON_RADAR;
  static const CharacterOptions1 SPELL_DURATION;
  static const CharacterOptions1 NOT_USED5;
  static const CharacterOptions1 DISABLE_HOUSE_RESTRICTION_EFFECTS;
  static const CharacterOptions1 DRAG_ITEM_ON_PLAYER_OPENS_SECURE_TRADE;
  static const CharacterOptions1 DISPLAY_ALLEGIANCE_LOGON_NOTIFICATIONS;
  static const CharacterOptions1 USE_CHARGE_ATTACK;
  static const CharacterOptions1 AUTO_ACCEPT_FELLOW_REQUEST;
  static const CharacterOptions1 HEAR_ALLEGIANCE_CHAT;
  static const CharacterOptions1 USE_CRAFT_SUCCESS_DIALOG;
  // Covers several bits, so the test chosen matters: contains(DEFAULT) needs all of them set,
  // while intersects(DEFAULT) is satisfied by a single one.
  static const CharacterOptions1 DEFAULT;

  /// The named values in their text-form order.
  [[nodiscard]] static std::span<const NamedBits> named_values() noexcept;
};

// No bits at all, so contains(NONE) is true for every word and intersects(NONE) is false for every
// word. Use is_empty() to ask whether nothing is set.
inline constexpr CharacterOptions1 CharacterOptions1::NONE{0x00000000U};
// From here to USE_CRAFT_SUCCESS_DIALOG each constant is one bit, doubling from 0x1 to 0x80000000,
// so all 32 positions are taken and no two overlap. The NOT_USED entries hold their positions in
// that run. The bits come from the literals and not from the order of the lines, so moving a line
// changes nothing, but changing a literal gives stored or received words another meaning.
inline constexpr CharacterOptions1 CharacterOptions1::NOT_USED1{0x00000001U};
inline constexpr CharacterOptions1 CharacterOptions1::AUTO_REPEAT_ATTACK{0x00000002U};
inline constexpr CharacterOptions1 CharacterOptions1::IGNORE_ALLEGIANCE_REQUESTS{0x00000004U};
inline constexpr CharacterOptions1 CharacterOptions1::IGNORE_FELLOWSHIP_REQUESTS{0x00000008U};
inline constexpr CharacterOptions1 CharacterOptions1::NOT_USED2{0x00000010U};
inline constexpr CharacterOptions1 CharacterOptions1::NOT_USED3{0x00000020U};
inline constexpr CharacterOptions1 CharacterOptions1::ALLOW_GIVE{0x00000040U};
inline constexpr CharacterOptions1 CharacterOptions1::VIEW_COMBAT_TARGET{0x00000080U};
inline constexpr CharacterOptions1 CharacterOptions1::SHOW_TOOLTIPS{0x00000100U};
inline constexpr CharacterOptions1 CharacterOptions1::USE_DECEPTION{0x00000200U};
inline constexpr CharacterOptions1 CharacterOptions1::TOGGLE_RUN{0x00000400U};
inline constexpr CharacterOptions1 CharacterOptions1::STAY_IN_CHAT_MODE{0x00000800U};
inline constexpr CharacterOptions1 CharacterOptions1::ADVANCED_COMBAT_UI{0x00001000U};
inline constexpr CharacterOptions1 CharacterOptions1::AUTO_TARGET{0x00002000U};
inline constexpr CharacterOptions1 CharacterOptions1::NOT_USED4{0x00004000U};
inline constexpr CharacterOptions1 CharacterOptions1::VIVID_TARGETING_INDICATOR{0x00008000U};
inline constexpr CharacterOptions1 CharacterOptions1::DISABLE_MOST_WEATHER_EFFECTS{0x00010000U};
inline constexpr CharacterOptions1 CharacterOptions1::IGNORE_TRADE_REQUESTS{0x00020000U};
inline constexpr CharacterOptions1 CharacterOptions1::FELLOWSHIP_SHARE_XP{0x00040000U};
inline constexpr CharacterOptions1 CharacterOptions1::ACCEPT_LOOT_PERMITS{0x00080000U};
inline constexpr CharacterOptions1 CharacterOptions1::FELLOWSHIP_SHARE_LOOT{0x00100000U};
inline constexpr CharacterOptions1 CharacterOptions1::SIDE_BY_SIDE_VITALS{0x00200000U};
inline constexpr CharacterOptions1 CharacterOptions1::COORDINATES_ON_RADAR{0x00400000U};
inline constexpr CharacterOptions1 CharacterOptions1::SPELL_DURATION{0x00800000U};
inline constexpr CharacterOptions1 CharacterOptions1::NOT_USED5{0x01000000U};
inline constexpr CharacterOptions1 CharacterOptions1::DISABLE_HOUSE_RESTRICTION_EFFECTS{0x02000000U};
inline constexpr CharacterOptions1 CharacterOptions1::DRAG_ITEM_ON_PLAYER_OPENS_SECURE_TRADE{0x04000000U};
inline constexpr CharacterOptions1 CharacterOptions1::DISPLAY_ALLEGIANCE_LOGON_NOTIFICATIONS{0x08000000U};
inline constexpr CharacterOptions1 CharacterOptions1::USE_CHARGE_ATTACK{0x10000000U};
inline constexpr CharacterOptions1 CharacterOptions1::AUTO_ACCEPT_FELLOW_REQUEST{0x20000000U};
inline constexpr CharacterOptions1 CharacterOptions1::HEAR_ALLEGIANCE_CHAT{0x40000000U};
// The top bit of the word. The word and its literals are unsigned, so this is an ordinary mask
// with no sign to extend.
inline constexpr CharacterOptions1 CharacterOptions1::USE_CRAFT_SUCCESS_DIALOG{0x80000000U};
// Twelve bits, from the top digit down: 0x5 is HEAR_ALLEGIANCE_CHAT and USE_CHARGE_ATTACK; 0xC is
// SPELL_DURATION and COORDINATES_ON_RADAR; 0x4 is FELLOWSHIP_SHARE_XP; 0xA is
// VIVID_TARGETING_INDICATOR and AUTO_TARGET; 0x5 is TOGGLE_RUN and SHOW_TOOLTIPS; 0x4 is
// ALLOW_GIVE; 0xA is IGNORE_FELLOWSHIP_REQUESTS and AUTO_REPEAT_ATTACK. The literal is not built
// from the named constants, so it must be edited by hand if one of them moves.
inline constexpr CharacterOptions1 CharacterOptions1::DEFAULT{0x50C4A54AU};

/// The second character-option word. `DEFAULT` is a composite value, not a bit of its own.
class CharacterOptions2 : public BitSet32<CharacterOptions2> {
 public:
  using BitSet32::BitSet32;

  // Declared here and defined after the class, as in the first word. This is a separate type, so
  // the set operations do not accept a constant of the other word, even where both use the same
  // bit.
  static const CharacterOptions2 NONE;
  static const CharacterOptions2 PERSISTENT_AT_DAY;
  static const CharacterOptions2 DISPLAY_DATE_OF_BIRTH;
  static const CharacterOptions2 DISPLAY_CHESS_RANK;
  static const CharacterOptions2 DISPLAY_FISHING_SKILL;
  static const CharacterOptions2 DISPLAY_NUMBER_DEATHS;
  static const CharacterOptions2 DISPLAY_AGE;
  static const CharacterOptions2 TIME_STAMP;
  static const CharacterOptions2 SALVAGE_MULTIPLE;
  static const CharacterOptions2 HEAR_GENERAL_CHAT;
  static const CharacterOptions2 HEAR_TRADE_CHAT;
  static const CharacterOptions2 HEAR_LFG_CHAT;
  static const CharacterOptions2 HEAR_ROLEPLAY_CHAT;
  static const CharacterOptions2 APPEAR_OFFLINE;
  static const CharacterOptions2 DISPLAY_NUMBER_CHARACTER_TITLES;
  static const CharacterOptions2 MAIN_PACK_PREFERRED;
  static const CharacterOptions2 LEAD_MISSILE_TARGETS;
  static const CharacterOptions2 USE_FAST_MISSILES;
  static const CharacterOptions2 FILTER_LANGUAGE;
  static const CharacterOptions2 CONFIRM_VOLATILE_RARE_USE;
  static const CharacterOptions2 HEAR_SOCIETY_CHAT;
  static const CharacterOptions2 SHOW_HELM;
  static const CharacterOptions2 DISABLE_DISTANCE_FOG;
  static const CharacterOptions2 USE_MOUSE_TURNING;
  static const CharacterOptions2 SHOW_CLOAK;
  static const CharacterOptions2 LOCK_UI;
  static const CharacterOptions2 HEAR_PK_DEATH;
  // The NOT_USED names are numbered afresh in this word: NOT_USED1 is 0x04000000 here but
  // 0x00000001 in CharacterOptions1. Always qualify them with the class.
  static const CharacterOptions2 NOT_USED1;
  static const CharacterOptions2 NOT_USED2;
  static const CharacterOptions2 NOT_USED3;
  static const CharacterOptions2 NOT_USED4;
  static const CharacterOptions2 NOT_USED5;
  static const CharacterOptions2 NOT_USED6;
  static const CharacterOptions2 DEFAULT;

  /// The named values in their text-form order.
  [[nodiscard]] static std::span<const NamedBits> named_values() noexcept;
};

inline constexpr CharacterOptions2 CharacterOptions2::NONE{0x00000000U};
// Again one bit per constant, doubling from 0x1 up to 0x80000000 at NOT_USED6, which fills the
// word. Here the unused positions are the top six bits together and not scattered through the run.
inline constexpr CharacterOptions2 CharacterOptions2::PERSISTENT_AT_DAY{0x00000001U};
inline constexpr CharacterOptions2 CharacterOptions2::DISPLAY_DATE_OF_BIRTH{0x00000002U};
inline constexpr CharacterOptions2 CharacterOptions2::DISPLAY_CHESS_RANK{0x00000004U};
inline constexpr CharacterOptions2 CharacterOptions2::DISPLAY_FISHING_SKILL{0x00000008U};
inline constexpr CharacterOptions2 CharacterOptions2::DISPLAY_NUMBER_DEATHS{0x00000010U};
inline constexpr CharacterOptions2 CharacterOptions2::DISPLAY_AGE{0x00000020U};
inline constexpr CharacterOptions2 CharacterOptions2::TIME_STAMP{0x00000040U};
inline constexpr CharacterOptions2 CharacterOptions2::SALVAGE_MULTIPLE{0x00000080U};
// The chat options are split between the words: this one and the other HEAR_ constants of this
// class are here, while HEAR_ALLEGIANCE_CHAT is in CharacterOptions1.
inline constexpr CharacterOptions2 CharacterOptions2::HEAR_GENERAL_CHAT{0x00000100U};
inline constexpr CharacterOptions2 CharacterOptions2::HEAR_TRADE_CHAT{0x00000200U};
inline constexpr CharacterOptions2 CharacterOptions2::HEAR_LFG_CHAT{0x00000400U};
inline constexpr CharacterOptions2 CharacterOptions2::HEAR_ROLEPLAY_CHAT{0x00000800U};
inline constexpr CharacterOptions2 CharacterOptions2::APPEAR_OFFLINE{0x00001000U};
inline constexpr CharacterOptions2 CharacterOptions2::DISPLAY_NUMBER_CHARACTER_TITLES{0x00002000U};
inline constexpr CharacterOptions2 CharacterOptions2::MAIN_PACK_PREFERRED{0x00004000U};
inline constexpr CharacterOptions2 CharacterOptions2::LEAD_MISSILE_TARGETS{0x00008000U};
inline constexpr CharacterOptions2 CharacterOptions2::USE_FAST_MISSILES{0x00010000U};
inline constexpr CharacterOptions2 CharacterOptions2::FILTER_LANGUAGE{0x00020000U};
inline constexpr CharacterOptions2 CharacterOptions2::CONFIRM_VOLATILE_RARE_USE{0x00040000U};
inline constexpr CharacterOptions2 CharacterOptions2::HEAR_SOCIETY_CHAT{0x00080000U};
inline constexpr CharacterOptions2 CharacterOptions2::SHOW_HELM{0x00100000U};
inline constexpr CharacterOptions2 CharacterOptions2::DISABLE_DISTANCE_FOG{0x00200000U};
inline constexpr CharacterOptions2 CharacterOptions2::USE_MOUSE_TURNING{0x00400000U};
inline constexpr CharacterOptions2 CharacterOptions2::SHOW_CLOAK{0x00800000U};
inline constexpr CharacterOptions2 CharacterOptions2::LOCK_UI{0x01000000U};
inline constexpr CharacterOptions2 CharacterOptions2::HEAR_PK_DEATH{0x02000000U};
inline constexpr CharacterOptions2 CharacterOptions2::NOT_USED1{0x04000000U};
inline constexpr CharacterOptions2 CharacterOptions2::NOT_USED2{0x08000000U};
inline constexpr CharacterOptions2 CharacterOptions2::NOT_USED3{0x10000000U};
inline constexpr CharacterOptions2 CharacterOptions2::NOT_USED4{0x20000000U};
inline constexpr CharacterOptions2 CharacterOptions2::NOT_USED5{0x40000000U};
inline constexpr CharacterOptions2 CharacterOptions2::NOT_USED6{0x80000000U};
// Seven bits: 0x9 is SHOW_CLOAK and SHOW_HELM, 0x4 is CONFIRM_VOLATILE_RARE_USE, 0x8 is
// LEAD_MISSILE_TARGETS, and 0x7 is HEAR_LFG_CHAT, HEAR_TRADE_CHAT and HEAR_GENERAL_CHAT. Roleplay
// and society chat stay off. As with the first word, the literal does not follow changes to the
// constants.
inline constexpr CharacterOptions2 CharacterOptions2::DEFAULT{0x00948700U};

/// Which of the two option words a `CharacterOption` lives in. The text form is the word's type
/// name.
enum class CharacterOptionSet : std::uint8_t {
  // The enumerators share their spelling with the two classes but are scoped, so
  // CharacterOptionSet::CharacterOptions1 is a plain tag and not a set of options.
  CharacterOptions1,
  CharacterOptions2,
};

/// One character option: a single bit of one of the two words.
enum class CharacterOption : std::uint32_t {
  // The enumerators number 0, 1 and 2 and are neither masks nor bit positions. Casting one to an
  // integer does not give its bit; go through character_option_bit. A new option needs a case
  // there as well.
  UseCraftingChanceOfSuccessDialog,  ///< CharacterOptions1::USE_CRAFT_SUCCESS_DIALOG
  ShowYourHelmOrHeadGear,            ///< CharacterOptions2::SHOW_HELM
  ListenToTradeChat,                 ///< CharacterOptions2::HEAR_TRADE_CHAT
};

/// The word and the bit of an option.
struct CharacterOptionBit {
  // Must be read together with `bit`, since the same mask means different options in the two
  // words: 0x00000200 is USE_DECEPTION in the first and HEAR_TRADE_CHAT in the second.
  CharacterOptionSet set;
  // A mask ready to combine with the raw word, not an index to shift by: SHOW_HELM is 0x00100000,
  // not 20. It is a plain integer because one field has to serve two unrelated word types;
  // from_bits_retain turns it back into the type that `set` names.
  std::uint32_t bit;

  // Compares both the word and the mask, so equal masks in different words are unequal.
  friend constexpr bool operator==(const CharacterOptionBit&, const CharacterOptionBit&) = default;
};

// Takes each mask from the named constants, so this mapping cannot drift from their definitions.
// It has to come after those definitions to be usable at compile time.
[[nodiscard]] constexpr CharacterOptionBit character_option_bit(CharacterOption option) noexcept {
  // There is no default case, which lets a compiler with switch warnings enabled point out an
  // enumerator that was added without a mapping.
  switch (option) {
    case CharacterOption::UseCraftingChanceOfSuccessDialog:
      return {CharacterOptionSet::CharacterOptions1, CharacterOptions1::USE_CRAFT_SUCCESS_DIALOG.bits()};
    case CharacterOption::ShowYourHelmOrHeadGear:
      return {CharacterOptionSet::CharacterOptions2, CharacterOptions2::SHOW_HELM.bits()};
    case CharacterOption::ListenToTradeChat:
      return {CharacterOptionSet::CharacterOptions2, CharacterOptions2::HEAR_TRADE_CHAT.bits()};
  }
  // Reached when an integer outside the enumerators was cast to CharacterOption. Setting or
  // clearing a zero mask leaves the word unchanged, and an `intersects` test gives false, but a
  // `contains` test gives true. The word named here carries no meaning in that case.
  return {CharacterOptionSet::CharacterOptions1, 0};  // not a member: no bit
}

/// "CharacterOptions1" or "CharacterOptions2".
[[nodiscard]] constexpr std::string_view name_of(CharacterOptionSet set) noexcept {
  // Anything other than the first enumerator gets the second name, so a third word would need a
  // change here. The views point at string literals and stay valid for the whole program.
  return set == CharacterOptionSet::CharacterOptions1 ? "CharacterOptions1" : "CharacterOptions2";
}

}  // namespace sorrelwick::common

// An enum does not satisfy BitSetType, so the bit-set formatter does not apply and this type needs
// its own. The inherited string_view formatter parses the format spec, so width and alignment
// work: "{:>20}" puts three spaces before the 17-character name.
template <>
struct fmt::formatter<sorrelwick::common::CharacterOptionSet> : fmt::formatter<std::string_view> {
  template <typename Ctx>
  auto format(sorrelwick::common::CharacterOptionSet set, Ctx& ctx) const {
    // Passes the view straight to the base, which applies the parsed spec, so no temporary string
    // is built.
    return fmt::formatter<std::string_view>::format(sorrelwick::common::name_of(set), ctx);
  }
};
