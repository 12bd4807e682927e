// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// The usable-location bit set, the value of the `ItemUseable` integer property: where an item can be
/// used from (low half) and where its target may be (high half, the same bits shifted by 16). The
/// named combinations are only names for common values; bits no name covers are kept as received.

#include <span>

#include "sorrelwick/common/bit_set.hpp"

namespace sorrelwick::common {

/// Where an item may be used from (low 16 bits, the source) and where its target may be (high 16
/// bits, the same meanings shifted by 16); the value of `PropertyInt::ItemUseable`.
class UsableFlags : public BitSet32<UsableFlags> {
 public:
  using BitSet32::BitSet32;

  // The constants are only declared here and get their values after the class, because a constexpr
  // object of the class's own type needs that type to be complete. A new constant therefore needs
  // a line in both places, and a row in the name table in bit_sets.cpp if the text form is to use
  // its name.
  static const UsableFlags UNDEF;
  // NO is a bit of its own, not the absence of bits: UNDEF is 0 and NO is 1. A test for a non-zero
  // value therefore does not show that an item can be used.
  static const UsableFlags NO;
  // The single-bit constants stand in the source half. The same place as a target is the value
  // shifted left by 16, so SELF (0x2) as a target is 0x20000; no constant holds such a target bit
  // alone.
  static const UsableFlags SELF;
  static const UsableFlags WIELDED;
  static const UsableFlags CONTAINED;
  static const UsableFlags VIEWED;
  static const UsableFlags REMOTE;
  static const UsableFlags NEVER_WALK;
  static const UsableFlags OBJ_SELF;
  // The two masks split a value into its halves. They share no bit and together cover all 32.
  static const UsableFlags SOURCE_MASK;
  static const UsableFlags TARGET_MASK;
  // From here to REMOTE_NEVER_WALK the combinations use source bits only and leave the target half
  // zero.
  static const UsableFlags CONTAINED_VIEWED;
  static const UsableFlags CONTAINED_VIEWED_REMOTE;
  static const UsableFlags CONTAINED_VIEWED_REMOTE_NEVER_WALK;
  static const UsableFlags VIEWED_REMOTE;
  static const UsableFlags VIEWED_REMOTE_NEVER_WALK;
  static const UsableFlags REMOTE_NEVER_WALK;
  // In the SOURCE_x_TARGET_y constants the source is in the low half and the target in the high
  // half, so the digits read in the opposite order to the name.
  static const UsableFlags SOURCE_WIELDED_TARGET_WIELDED;
  static const UsableFlags SOURCE_WIELDED_TARGET_CONTAINED;
  static const UsableFlags SOURCE_WIELDED_TARGET_VIEWED;
  static const UsableFlags SOURCE_WIELDED_TARGET_REMOTE;
  static const UsableFlags SOURCE_WIELDED_TARGET_REMOTE_NEVER_WALK;
  static const UsableFlags SOURCE_CONTAINED_TARGET_WIELDED;
  static const UsableFlags SOURCE_CONTAINED_TARGET_CONTAINED;
  static const UsableFlags SOURCE_CONTAINED_TARGET_OBJSELF_OR_CONTAINED;
  static const UsableFlags SOURCE_CONTAINED_TARGET_SELF_OR_CONTAINED;
  static const UsableFlags SOURCE_CONTAINED_TARGET_VIEWED;
  static const UsableFlags SOURCE_CONTAINED_TARGET_REMOTE;
  static const UsableFlags SOURCE_CONTAINED_TARGET_REMOTE_NEVER_WALK;
  static const UsableFlags SOURCE_CONTAINED_TARGET_REMOTE_OR_SELF;
  static const UsableFlags SOURCE_VIEWED_TARGET_WIELDED;
  static const UsableFlags SOURCE_VIEWED_TARGET_CONTAINED;
  static const UsableFlags SOURCE_VIEWED_TARGET_VIEWED;
  static const UsableFlags SOURCE_VIEWED_TARGET_REMOTE;
  static const UsableFlags SOURCE_REMOTE_TARGET_WIELDED;
  static const UsableFlags SOURCE_REMOTE_TARGET_CONTAINED;
  static const UsableFlags SOURCE_REMOTE_TARGET_VIEWED;
  static const UsableFlags SOURCE_REMOTE_TARGET_REMOTE;
  static const UsableFlags SOURCE_REMOTE_TARGET_REMOTE_NEVER_WALK;

  /// The named values in their text-form order.
  [[nodiscard]] static std::span<const NamedBits> named_values() noexcept;
};

// `inline` lets every source file that includes this header share one definition, and `constexpr`
// fixes the value at compile time, so the constants do not depend on the order in which static
// objects are initialised.
inline constexpr UsableFlags UsableFlags::UNDEF{0x00000000U};
inline constexpr UsableFlags UsableFlags::NO{0x00000001U};
inline constexpr UsableFlags UsableFlags::SELF{0x00000002U};
inline constexpr UsableFlags UsableFlags::WIELDED{0x00000004U};
inline constexpr UsableFlags UsableFlags::CONTAINED{0x00000008U};
inline constexpr UsableFlags UsableFlags::VIEWED{0x00000010U};
inline constexpr UsableFlags UsableFlags::REMOTE{0x00000020U};
inline constexpr UsableFlags UsableFlags::NEVER_WALK{0x00000040U};
inline constexpr UsableFlags UsableFlags::OBJ_SELF{0x00000080U};
inline constexpr UsableFlags UsableFlags::SOURCE_MASK{0x0000FFFFU};
inline constexpr UsableFlags UsableFlags::TARGET_MASK{0xFFFF0000U};
// CONTAINED (0x08) with VIEWED (0x10) gives 0x18; adding REMOTE (0x20) gives 0x38, and NEVER_WALK
// (0x40) makes 0x78.
inline constexpr UsableFlags UsableFlags::CONTAINED_VIEWED{0x00000018U};
inline constexpr UsableFlags UsableFlags::CONTAINED_VIEWED_REMOTE{0x00000038U};
inline constexpr UsableFlags UsableFlags::CONTAINED_VIEWED_REMOTE_NEVER_WALK{0x00000078U};
inline constexpr UsableFlags UsableFlags::VIEWED_REMOTE{0x00000030U};
inline constexpr UsableFlags UsableFlags::VIEWED_REMOTE_NEVER_WALK{0x00000070U};
inline constexpr UsableFlags UsableFlags::REMOTE_NEVER_WALK{0x00000060U};
inline constexpr UsableFlags UsableFlags::SOURCE_WIELDED_TARGET_WIELDED{0x00040004U};
// Target CONTAINED is 0x8 << 16 = 0x00080000, and source WIELDED is 0x4, which gives 0x00080004.
// Swapping the halves gives 0x00040008, the different constant SOURCE_CONTAINED_TARGET_WIELDED.
inline constexpr UsableFlags UsableFlags::SOURCE_WIELDED_TARGET_CONTAINED{0x00080004U};
inline constexpr UsableFlags UsableFlags::SOURCE_WIELDED_TARGET_VIEWED{0x00100004U};
inline constexpr UsableFlags UsableFlags::SOURCE_WIELDED_TARGET_REMOTE{0x00200004U};
// NEVER_WALK is set in the target half here: (0x20 | 0x40) << 16 is 0x00600000, and the source
// half stays plain WIELDED.
inline constexpr UsableFlags UsableFlags::SOURCE_WIELDED_TARGET_REMOTE_NEVER_WALK{0x00600004U};
inline constexpr UsableFlags UsableFlags::SOURCE_CONTAINED_TARGET_WIELDED{0x00040008U};
inline constexpr UsableFlags UsableFlags::SOURCE_CONTAINED_TARGET_CONTAINED{0x00080008U};
// Two target bits are alternatives: OBJ_SELF (0x80) and CONTAINED (0x08) make 0x88 in the high
// half. The next constant uses SELF (0x02) instead, giving 0x0A.
inline constexpr UsableFlags UsableFlags::SOURCE_CONTAINED_TARGET_OBJSELF_OR_CONTAINED{0x00880008U};
inline constexpr UsableFlags UsableFlags::SOURCE_CONTAINED_TARGET_SELF_OR_CONTAINED{0x000A0008U};
inline constexpr UsableFlags UsableFlags::SOURCE_CONTAINED_TARGET_VIEWED{0x00100008U};
inline constexpr UsableFlags UsableFlags::SOURCE_CONTAINED_TARGET_REMOTE{0x00200008U};
inline constexpr UsableFlags UsableFlags::SOURCE_CONTAINED_TARGET_REMOTE_NEVER_WALK{0x00600008U};
// This holds every bit of SOURCE_CONTAINED_TARGET_REMOTE plus target SELF (0x00020000), so a
// subset test for the narrower constant also succeeds on this one.
inline constexpr UsableFlags UsableFlags::SOURCE_CONTAINED_TARGET_REMOTE_OR_SELF{0x00220008U};
inline constexpr UsableFlags UsableFlags::SOURCE_VIEWED_TARGET_WIELDED{0x00040010U};
inline constexpr UsableFlags UsableFlags::SOURCE_VIEWED_TARGET_CONTAINED{0x00080010U};
inline constexpr UsableFlags UsableFlags::SOURCE_VIEWED_TARGET_VIEWED{0x00100010U};
inline constexpr UsableFlags UsableFlags::SOURCE_VIEWED_TARGET_REMOTE{0x00200010U};
inline constexpr UsableFlags UsableFlags::SOURCE_REMOTE_TARGET_WIELDED{0x00040020U};
inline constexpr UsableFlags UsableFlags::SOURCE_REMOTE_TARGET_CONTAINED{0x00080020U};
inline constexpr UsableFlags UsableFlags::SOURCE_REMOTE_TARGET_VIEWED{0x00100020U};
inline constexpr UsableFlags UsableFlags::SOURCE_REMOTE_TARGET_REMOTE{0x00200020U};
inline constexpr UsableFlags UsableFlags::SOURCE_REMOTE_TARGET_REMOTE_NEVER_WALK{0x00600020U};

}  // namespace sorrelwick::common
