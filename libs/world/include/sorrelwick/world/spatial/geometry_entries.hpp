// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// The box records of the scene's static geometry, as their producers hand them in.

#include <cstdint>

#include "sorrelwick/common/aabb.hpp"

namespace sorrelwick::world::spatial {

/// A box of static outdoor geometry, world space.
struct StaticAabbEntry {
  common::Aabb aabb;
  /// Carried for the producer; the scene never reads it.
  std::uint32_t tag = 0;

  friend bool operator==(const StaticAabbEntry&, const StaticAabbEntry&) = default;
};

/// A box of a building, world space, with where it came from.
struct BuildingAabbEntry {
  common::Aabb aabb;
  /// The owning landblock, low 16 bits clear (e.g. 0x01020000); clearing a landblock removes the
  /// entries it owns wherever they are stored.
  std::uint32_t landblock_id = 0;
  /// The data-file object the box was built from (e.g. 0x02001234).
  std::uint32_t source_id = 0;
  /// Producer details, carried unchanged.
  std::uint32_t source_detail = 0;
  std::uint8_t source_part = 0;
  /// Only collidable entries are ever returned or collided with.
  bool collidable = true;

  friend bool operator==(const BuildingAabbEntry&, const BuildingAabbEntry&) = default;
};

}  // namespace sorrelwick::world::spatial
