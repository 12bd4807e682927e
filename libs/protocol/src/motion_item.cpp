// SPDX-License-Identifier: MIT
#include "sorrelwick/protocol/motion_item.hpp"

#include "unpack_cursor.hpp"

namespace sorrelwick::protocol {

// Converts one motion item to and from 8 bytes: command, packed sequence, then speed. Both methods
// must keep this order, and the cursor moves only on full success.
void MotionItem::pack(ByteBuffer& out) const {
  pack_u16(out, command);
  pack_u16(out, packed_sequence);
  pack_f32(out, speed);
}

std::optional<MotionItem> MotionItem::unpack(ByteView bytes, std::size_t& cursor) noexcept {
  detail::UnpackCursor in(bytes, cursor);
  MotionItem item;
  in.u16(item.command).u16(item.packed_sequence).f32(item.speed);
  return in.finish(cursor, std::move(item));
}

}  // namespace sorrelwick::protocol
