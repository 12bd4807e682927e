// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// What an identify response taught the client about an object beyond its properties. World
/// entities and vendor items both keep one; everything is empty until a response supplies it, and
/// each block is replaced only when a response carries it.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "sorrelwick/protocol/identify.hpp"

namespace sorrelwick::world::identify {

struct AppraisalData {
  std::optional<protocol::WeaponProfile> weapon_profile;      ///< response flag 0x20
  std::optional<protocol::CreatureProfile> creature_profile;  ///< 0x100
  std::optional<std::array<float, 8>> float_profile;          ///< 0x80, in the order received
  std::optional<std::array<std::uint8_t, 16>> extra_profile_a;  ///< 0x40, kept unread
  std::optional<std::array<std::uint8_t, 40>> extra_profile_b;  ///< 0x4000, kept unread
  std::vector<std::uint32_t> spell_ids;                       ///< 0x10
  std::optional<protocol::IdentifyPair> pair_0200;            ///< 0x200, kept unread
  std::optional<protocol::IdentifyPair> pair_0800;            ///< 0x800, kept unread
  std::optional<protocol::IdentifyPair> pair_0400;            ///< 0x400, kept unread

  friend bool operator==(const AppraisalData&, const AppraisalData&) = default;
};

}  // namespace sorrelwick::world::identify
