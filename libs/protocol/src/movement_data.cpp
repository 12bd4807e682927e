// SPDX-License-Identifier: MIT
#include "sorrelwick/protocol/movement_data.hpp"

#include <type_traits>

namespace sorrelwick::protocol {

// Encodes and decodes a whole movement message: a 4-byte header of type, options and style, then a
// body chosen by the type. Packing visits the body held in the variant, while decoding switches on
// the type byte. The options byte also reaches the general body, where one bit announces a
// trailing guid.
void MovementInvalid::pack(ByteBuffer& out) const {
  state.pack(out);
  if (sticky_object) {
    pack_guid(out, *sticky_object);
  }
}

std::optional<MovementInvalid> MovementInvalid::unpack_ext(ByteView bytes, std::size_t& cursor,
                                                           std::uint8_t options) {
  // Works on a copy so that a failed state leaves the caller's cursor untouched. If the state ends
  // at 24 and only 2 bytes remain for the guid, the result is still a movement, with the cursor at
  // 24.
  std::size_t pos = cursor;
  auto state = InterpretedMotionState::unpack(bytes, pos);
  if (!state) {
    return std::nullopt;
  }
  MovementInvalid movement{std::move(*state), std::nullopt};
  if ((options & STICKY_OBJECT) != 0) {
    movement.sticky_object = unpack_guid(bytes, pos);  // missing: no sticky object, not a failure
  }
  cursor = pos;
  return movement;
}

void pack_movement_type_data(ByteBuffer& out, const MovementTypeData& data) {
  std::visit([&out](const auto& body) { body.pack(out); }, data);
}

// Type and options are written as stored, not derived from the body, so they must match it for
// decode to read the same message back.
void MovementBuffer::pack(ByteBuffer& out) const {
  pack_u8(out, movement_type);
  pack_u8(out, options);
  pack_u16(out, style);
  pack_movement_type_data(out, data);
}

namespace {

template <typename T>
std::optional<MovementTypeData> body(ByteView bytes, std::size_t& cursor) {
  auto value = T::unpack(bytes, cursor);
  return value ? std::optional<MovementTypeData>(std::move(*value)) : std::nullopt;
}

}  // namespace

std::optional<MovementBuffer> MovementBuffer::decode(ByteView bytes) {
  // The size test comes first, so an empty slice never has its type byte read.
  if (bytes.size() < 2 || bytes[0] > movement_types::TURN_TO_HEADING) {
    return std::nullopt;
  }
  MovementBuffer buffer;
  buffer.movement_type = bytes[0];
  buffer.options = bytes[1];
  std::size_t cursor = 2;
  const auto style = unpack_u16(bytes, cursor);
  if (!style) {
    return std::nullopt;
  }
  buffer.style = *style;

  std::optional<MovementTypeData> data;
  switch (buffer.movement_type) {
    case movement_types::MOVE_TO_OBJECT:
      data = body<MoveToObject>(bytes, cursor);
      break;
    case movement_types::MOVE_TO_POSITION:
      data = body<MoveToPosition>(bytes, cursor);
      break;
    case movement_types::TURN_TO_OBJECT:
      data = body<TurnToObject>(bytes, cursor);
      break;
    case movement_types::TURN_TO_HEADING:
      data = body<TurnToHeading>(bytes, cursor);
      break;
    default:  // 0..5: general movement
      if (auto general = MovementInvalid::unpack_ext(bytes, cursor, buffer.options)) {
        data = std::move(*general);
      }
      break;
  }
  // Bytes left over after the body are not checked and do not fail the decode.
  if (!data) {
    return std::nullopt;
  }
  buffer.data = std::move(*data);
  return buffer;
}

}  // namespace sorrelwick::protocol
