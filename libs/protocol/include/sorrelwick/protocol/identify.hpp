// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// The payload of an identify (appraisal) response and its optional blocks. The `flags` word says which
/// blocks the response carries, and the world trusts it: a block is copied only when its bit is set, and
/// a response whose `success` is false changes nothing. Values marked unread are carried for callers.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "sorrelwick/common/guid.hpp"
#include "sorrelwick/common/properties.hpp"

namespace sorrelwick::protocol {

/// The weapon block of an identify response.
struct WeaponProfile {
  std::uint32_t damage_type = 0;  ///< damage-type bits
  std::uint32_t speed = 0;
  std::uint32_t skill = 0;   ///< skill id
  std::uint32_t damage = 0;  ///< maximum damage
  double variance = 0.0;
  double offense = 0.0;  ///< attack modifier, 1.0 neutral
  // Carried unread.
  std::array<double, 3> other_values{};
  std::uint32_t other_word = 0;

  friend bool operator==(const WeaponProfile&, const WeaponProfile&) = default;
};

/// The creature block of an identify response. The meaning of the values is the server's; they
/// are copied unchanged.
struct CreatureProfile {
  std::array<std::uint32_t, 2> values{};                 ///< always present
  std::optional<std::array<std::uint32_t, 10>> group;    ///< present for some creatures
  std::vector<std::uint32_t> further_values;             ///< carried unread

  friend bool operator==(const CreatureProfile&, const CreatureProfile&) = default;
};

/// Two 32-bit values an identify response carries unread.
using IdentifyPair = std::array<std::uint32_t, 2>;

/// The flag bits of an identify response: which blocks it carries.
namespace identify_flags {
inline constexpr std::uint32_t SPELL_IDS = 0x10;
inline constexpr std::uint32_t WEAPON_PROFILE = 0x20;
inline constexpr std::uint32_t EXTRA_PROFILE_A = 0x40;
inline constexpr std::uint32_t FLOAT_PROFILE = 0x80;
inline constexpr std::uint32_t CREATURE_PROFILE = 0x100;
inline constexpr std::uint32_t PAIR_0200 = 0x200;
inline constexpr std::uint32_t PAIR_0400 = 0x400;
inline constexpr std::uint32_t PAIR_0800 = 0x800;
inline constexpr std::uint32_t EXTRA_PROFILE_B = 0x4000;
}  // namespace identify_flags

/// Payload of `IdentifyObjectResponse`: the appraisal of one object.
struct IdentifyObjectResponseEventData {
  common::Guid guid;
  bool success = false;
  std::uint32_t flags = 0;  ///< see `identify_flags`
  common::WorldObjectProperties properties;
  std::optional<WeaponProfile> weapon_profile;
  std::optional<CreatureProfile> creature_profile;
  std::optional<std::array<float, 8>> float_profile;
  std::optional<std::array<std::uint8_t, 16>> extra_profile_a;
  std::optional<std::array<std::uint8_t, 40>> extra_profile_b;
  std::vector<std::uint32_t> spell_ids;
  std::optional<IdentifyPair> pair_0200;
  std::optional<IdentifyPair> pair_0800;
  std::optional<IdentifyPair> pair_0400;

  friend bool operator==(const IdentifyObjectResponseEventData&, const IdentifyObjectResponseEventData&) = default;
};

}  // namespace sorrelwick::protocol
