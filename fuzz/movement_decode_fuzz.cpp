// SPDX-License-Identifier: MIT
// Any bytes as the movement buffer of an object description, and as an interpreted motion state.
//
// As a movement buffer: the motion snapshot and the entity built from the description must come
// out without a crash, an out-of-bounds read or an allocation the bytes did not pay for; the
// snapshot holds only finite speeds and never a style of 0, and is the snapshot of the movement
// the buffer decodes to (nothing when it does not decode); whatever decodes re-encodes
// canonically (packing it, decoding that and packing again gives the same bytes).
//
// As an interpreted motion state, starting at an offset of 0 to 3 chosen by the first byte (the
// padding is measured on the absolute cursor, so the start matters): a failed unpack leaves the
// cursor alone; a successful one stops on a multiple of 4 or at the end of the slice, and packing
// the state after the same number of bytes reproduces the input's bytes up to the padding.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "sorrelwick/protocol/interpreted_motion_state.hpp"
#include "sorrelwick/protocol/movement_data.hpp"
#include "sorrelwick/world/entity/entity.hpp"

namespace {

using namespace sorrelwick;

void check_finite(const std::optional<world::entity::OrderedMotionSpeed>& speed) {
  if (speed && !std::isfinite(speed->to_f32())) std::abort();
}

void as_movement_buffer(protocol::ByteView bytes) {
  auto description = protocol::ObjectDescriptionData::with_guid(common::Guid{0x80000001});
  description.movement_buffer.emplace(bytes.begin(), bytes.end());
  const auto snapshot = world::entity::EntityMotionSnapshot::from_object_description(description);
  auto entity = world::entity::Entity::new_(description.guid, "Fuzz", {});
  entity.apply_description(description);
  if (entity.motion_snapshot != snapshot) std::abort();
  if (snapshot) {
    if (snapshot->current_style && snapshot->current_style->interpreted() == 0) std::abort();
    check_finite(snapshot->forward_speed);
    check_finite(snapshot->sidestep_speed);
    check_finite(snapshot->turn_speed);
    (void)snapshot->motion_command();
    (void)world::entity::to_string(*snapshot);
  }

  const auto decoded = protocol::MovementBuffer::decode(bytes);
  if (decoded && (bytes.size() < 4 || bytes[0] > 9)) std::abort();  // header checks come first
  // The snapshot is that of the decoded movement, and nothing when the buffer does not decode.
  std::optional<world::entity::EntityMotionSnapshot> of_decoded;
  if (decoded) {
    protocol::MovementEventData event;
    event.movement = decoded->data;
    event.guid = description.guid;
    event.style = decoded->style;
    of_decoded = world::entity::EntityMotionSnapshot::from_movement_event(event);
  }
  if (snapshot != of_decoded) std::abort();
  if (!decoded) return;
  protocol::ByteBuffer first;
  decoded->pack(first);
  const auto again = protocol::MovementBuffer::decode(first);
  if (!again) std::abort();
  protocol::ByteBuffer second;
  again->pack(second);
  if (second != first) std::abort();  // compared as bytes: NaN speeds compare equal here
}

std::size_t unpadded_size(const protocol::InterpretedMotionState& s) {
  std::size_t n = 4 + 8 * s.commands.size();
  for (const auto* c : {&s.current_style, &s.forward_command, &s.sidestep_command, &s.turn_command}) {
    if (*c) n += 2;
  }
  for (const auto* v : {&s.forward_speed, &s.sidestep_speed, &s.turn_speed}) {
    if (*v) n += 4;
  }
  return n;
}

void as_interpreted_motion_state(protocol::ByteView bytes) {
  const std::size_t start = bytes.empty() ? 0 : bytes[0] % 4;
  std::size_t cursor = start;
  const auto state = protocol::InterpretedMotionState::unpack(bytes, cursor);
  if (!state) {
    if (cursor != start) std::abort();
    return;
  }
  if (cursor <= start || cursor > bytes.size()) std::abort();
  if (cursor % 4 != 0 && cursor != bytes.size()) std::abort();
  if (state->flags != state->presence_flags()) std::abort();  // unpack reads exactly what the flags say

  protocol::ByteBuffer packed(start, 0);
  state->pack(packed);
  const std::size_t body = unpadded_size(*state);
  if (packed.size() % 4 != 0 || packed.size() < start + body || packed.size() - (start + body) > 3) std::abort();
  if (start + body > bytes.size()) std::abort();
  if (std::memcmp(packed.data() + start, bytes.data() + start, body) != 0) std::abort();
  if (cursor != std::min(packed.size(), bytes.size())) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const protocol::ByteView bytes(data, size);
  as_movement_buffer(bytes);
  as_interpreted_motion_state(bytes);
  return 0;
}
