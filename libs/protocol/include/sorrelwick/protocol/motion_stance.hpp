// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// The named vocabularies of motion: `MotionStance`, the closed set of styles an object can be in, and
/// `InterpretedMotionCommand`, the open 16-bit command code. A stance arrives as its low 16 bits; an
/// unknown style converts to nothing rather than to a made-up stance, and a style of 0 converts to
/// `Invalid`, which callers that read 0 as "no style" must check first.

#include <cstdint>
#include <optional>
#include <string_view>

#include <fmt/format.h>

namespace sorrelwick::protocol {

/// The stance (motion style) an object is in, as its full 32-bit value.
///
/// On the wire a style travels as its low 16 bits; `from_interpreted` restores the value. Only the
/// named stances exist: there is no way to make a `MotionStance` of any other value.
class MotionStance {
 public:
  static const MotionStance Invalid;
  static const MotionStance HandCombat;
  static const MotionStance NonCombat;
  static const MotionStance SwordCombat;
  static const MotionStance BowCombat;
  static const MotionStance SwordShieldCombat;
  static const MotionStance CrossbowCombat;
  static const MotionStance UnusedCombat;
  static const MotionStance SlingCombat;
  static const MotionStance TwoHandedSwordCombat;
  static const MotionStance TwoHandedStaffCombat;
  static const MotionStance DualWieldCombat;
  static const MotionStance ThrownWeaponCombat;
  static const MotionStance Graze;
  static const MotionStance Magic;
  static const MotionStance BowNoAmmo;
  static const MotionStance CrossBowNoAmmo;
  static const MotionStance AtlatlCombat;
  static const MotionStance ThrownShieldCombat;

  /// The stance 0x80000000 | `style` when `style` is 0, 0x3C..0x49, 0xE8..0xE9 or 0x13B..0x13C;
  /// nothing for any other value. Note that 0 gives `Invalid`: callers that treat a style of 0 as
  /// "no style" check for it before converting.
  [[nodiscard]] static constexpr std::optional<MotionStance> from_interpreted(std::uint16_t style) noexcept {
    const bool known = style == 0 || (style >= 0x3C && style <= 0x49) || (style >= 0xE8 && style <= 0xE9) ||
                       (style >= 0x13B && style <= 0x13C);
    if (!known) {
      return std::nullopt;
    }
    return MotionStance(0x8000'0000U | style);
  }

  /// The stance with this full 32-bit value, whatever it is (for readers of the system's own
  /// stored forms, which keep the value exactly as it was).
  [[nodiscard]] static constexpr MotionStance from_value(std::uint32_t value) noexcept { return MotionStance(value); }

  [[nodiscard]] constexpr std::uint32_t value() const noexcept { return value_; }
  /// The low 16 bits, the form the wire carries.
  [[nodiscard]] constexpr std::uint16_t interpreted() const noexcept { return static_cast<std::uint16_t>(value_); }
  /// The stance's name ("NonCombat").
  [[nodiscard]] std::string_view name() const noexcept;

  friend constexpr bool operator==(MotionStance, MotionStance) = default;

 private:
  constexpr explicit MotionStance(std::uint32_t value) noexcept : value_(value) {}
  std::uint32_t value_;
};

inline constexpr MotionStance MotionStance::Invalid{0x8000'0000U};
inline constexpr MotionStance MotionStance::HandCombat{0x8000'003CU};
inline constexpr MotionStance MotionStance::NonCombat{0x8000'003DU};
inline constexpr MotionStance MotionStance::SwordCombat{0x8000'003EU};
inline constexpr MotionStance MotionStance::BowCombat{0x8000'003FU};
inline constexpr MotionStance MotionStance::SwordShieldCombat{0x8000'0040U};
inline constexpr MotionStance MotionStance::CrossbowCombat{0x8000'0041U};
inline constexpr MotionStance MotionStance::UnusedCombat{0x8000'0042U};
inline constexpr MotionStance MotionStance::SlingCombat{0x8000'0043U};
inline constexpr MotionStance MotionStance::TwoHandedSwordCombat{0x8000'0044U};
inline constexpr MotionStance MotionStance::TwoHandedStaffCombat{0x8000'0045U};
inline constexpr MotionStance MotionStance::DualWieldCombat{0x8000'0046U};
inline constexpr MotionStance MotionStance::ThrownWeaponCombat{0x8000'0047U};
inline constexpr MotionStance MotionStance::Graze{0x8000'0048U};
inline constexpr MotionStance MotionStance::Magic{0x8000'0049U};
inline constexpr MotionStance MotionStance::BowNoAmmo{0x8000'00E8U};
inline constexpr MotionStance MotionStance::CrossBowNoAmmo{0x8000'00E9U};
inline constexpr MotionStance MotionStance::AtlatlCombat{0x8000'013BU};
inline constexpr MotionStance MotionStance::ThrownShieldCombat{0x8000'013CU};

/// A 16-bit motion command code, as carried in the commands of an interpreted motion state and
/// in `MotionItem::command`. Any code is a valid value; the world gives exactly one a meaning.
enum class InterpretedMotionCommand : std::uint16_t {
  DEAD = 0x11,  ///< the object is dead
};

}  // namespace sorrelwick::protocol

/// The stance's name.
template <>
struct fmt::formatter<sorrelwick::protocol::MotionStance> : fmt::formatter<std::string_view> {
  template <typename Ctx>
  auto format(sorrelwick::protocol::MotionStance stance, Ctx& ctx) const {
    return fmt::formatter<std::string_view>::format(stance.name(), ctx);
  }
};

/// "DEAD" for the named command, otherwise the code in hex ("0x0007").
template <>
struct fmt::formatter<sorrelwick::protocol::InterpretedMotionCommand> : fmt::formatter<std::string_view> {
  template <typename Ctx>
  auto format(sorrelwick::protocol::InterpretedMotionCommand command, Ctx& ctx) const {
    const auto code = static_cast<std::uint16_t>(command);
    return fmt::formatter<std::string_view>::format(
        command == sorrelwick::protocol::InterpretedMotionCommand::DEAD ? std::string("DEAD")
                                                                         : fmt::format("{:#06x}", code),
        ctx);
  }
};
