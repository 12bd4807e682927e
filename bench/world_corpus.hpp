// SPDX-License-Identifier: MIT
#pragma once

// The objects and messages that several benchmarks feed the world: objects spread over the 3x3
// landblocks around the player's (0x7F7F), an object of 30 properties, and the position packs
// and motion updates of the routing and farm streams. One definition, so that the figures of
// different benchmarks describe the same objects.

#include <cstdint>

#include "sorrelwick/common/guid.hpp"
#include "sorrelwick/protocol/game_message.hpp"
#include "sorrelwick/world/entity/entity.hpp"

namespace sorrelwick::bench {

inline constexpr std::uint32_t kPlayerGuid = 0x50000001;
/// The guid of object 0; object i is kFirstObject + i.
inline constexpr std::uint32_t kFirstObject = 0x80000000;
/// The player's cell: landblock 0x7F7F, outdoor cell 1.
inline constexpr std::uint32_t kCentreCell = 0x7F7F0001;

/// Outdoor cell 1 of one of the 3x3 landblocks around 0x7F7F, chosen by i.
[[nodiscard]] std::uint32_t cell_around_centre(std::uint32_t i);

/// An object of 30 properties: 14 ints, 2 int64s, 6 bools, 3 floats, 2 strings (its name and a
/// description), 2 data ids and its container link (or, outside a container, a wielder-less
/// placeholder instance id). Inside a container (`container` not null) it is off-world.
[[nodiscard]] world::entity::Entity object_of_30_properties(std::uint32_t guid, std::uint32_t cell, float x, float y,
                                                            common::Guid container);

/// The position pack of object i with this sequence: on the ground, moved along x with the
/// sequence, with a velocity every fourth sequence.
[[nodiscard]] protocol::game_messages::UpdatePosition position_pack(std::uint32_t i, std::uint16_t sequence);

/// A motion update of object i: an interpreted state whose forward command alternates between two
/// commands with the sequence, so that half of them change the cached snapshot.
[[nodiscard]] protocol::game_messages::UpdateMotion motion_update(std::uint32_t i, std::uint16_t sequence);

}  // namespace sorrelwick::bench
