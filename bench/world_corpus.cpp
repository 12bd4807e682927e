// SPDX-License-Identifier: MIT
#include "world_corpus.hpp"

#include "sorrelwick/common/properties.hpp"
#include "sorrelwick/protocol/movement_data.hpp"

namespace sorrelwick::bench {

namespace msg = protocol::game_messages;
using common::Guid;

// Each run of nine consecutive i covers a 3 × 3 block of landblocks once, then repeats; the low
// half stays 1. For example, i = 5 gives 0x80 and 0x7F in the top two bytes, so 0x807F0001.
std::uint32_t cell_around_centre(std::uint32_t i) {
  return ((0x7EU + i % 3) << 24) | ((0x7EU + (i / 3) % 3) << 16) | 0x0001U;
}

world::entity::Entity object_of_30_properties(std::uint32_t guid, std::uint32_t cell, float x, float y, Guid container) {
  common::WorldPosition pos{cell, {x, y, 0.0F}, {}};
  if (!container.is_null()) {
    // A contained object has no landblock of its own, so the cell argument is dropped; x and y are
    // kept.
    pos.landblock_id = 0;
  }
  auto e = world::entity::Entity::new_(Guid{guid}, "Pyreal Mote of Considerable Value", pos);
  auto& p = e.properties;
  // Keys 11 to 24; a key that is already present is overwritten, not duplicated.
  for (std::uint32_t k = 1; k <= 14; ++k) p.ints().insert_or_assign(static_cast<common::PropertyInt>(k + 10), 7);
  for (std::uint32_t k = 1; k <= 2; ++k) p.int64s().insert_or_assign(static_cast<common::PropertyInt64>(k), 1000);
  for (std::uint32_t k = 1; k <= 6; ++k) p.bools().insert_or_assign(static_cast<common::PropertyBool>(k), true);
  for (std::uint32_t k = 1; k <= 3; ++k) p.floats().insert_or_assign(static_cast<common::PropertyFloat>(k), 0.5);
  p.strings().insert_or_assign(static_cast<common::PropertyString>(16), "A long description of the item");
  for (std::uint32_t k = 1; k <= 2; ++k) p.data_ids().insert_or_assign(static_cast<common::PropertyDataId>(k), 0x0600);
  p.instance_ids().insert_or_assign(common::PropertyInstanceId::Container, container);
  // With no container, the null entry just written is replaced by id 32, so both kinds of object
  // gain one instance id here.
  if (container.is_null()) {
    p.instance_ids().erase(common::PropertyInstanceId::Container);
    p.instance_ids().insert_or_assign(static_cast<common::PropertyInstanceId>(32), Guid{0x50000099});
  }
  return e;
}

// The cell and y depend on i alone, while x moves one unit per sequence and wraps after 189: i = 5
// with sequence 4 gives x = 9, y = 5.
msg::UpdatePosition position_pack(std::uint32_t i, std::uint16_t sequence) {
  msg::UpdatePosition m;
  m.guid = Guid{kFirstObject + i};
  m.position = {cell_around_centre(i),
                {static_cast<float>((i + sequence) % 190), static_cast<float>(i % 170), 0.0F},
                {}};
  m.flags = msg::kPositionFlagGrounded;
  // One sequence in four also carries a velocity.
  if (sequence % 4 == 0) m.velocity = common::Vector3{1.0F, 0.0F, 0.0F};
  m.position_sequence = sequence;
  return m;
}

msg::UpdateMotion motion_update(std::uint32_t i, std::uint16_t sequence) {
  protocol::MovementEventData e;
  protocol::MovementInvalid invalid;
  // Parity picks the command, so consecutive sequences for an object alternate between two
  // motions.
  invalid.state.forward_command = static_cast<std::uint16_t>((sequence % 2 == 0) ? 0x0007U : 0x0003U);
  e.movement = invalid;
  e.guid = Guid{kFirstObject + i};
  e.movement_sequence = sequence;
  e.style = 0x3D;
  return msg::UpdateMotion{e};
}

}  // namespace sorrelwick::bench
