// SPDX-License-Identifier: MIT
#include "sorrelwick/protocol/turn_to.hpp"

#include "unpack_cursor.hpp"

namespace sorrelwick::protocol {

// Packs and unpacks three turn records, where each pack appends its fields in the same order in
// which the matching unpack reads them, so the two must change together. TurnToObject and
// TurnToHeading leave flags, speed and a heading to TurnToParameters, which comes last in both.
void TurnToParameters::pack(ByteBuffer& out) const {
  pack_u32(out, flags);
  pack_f32(out, speed);
  pack_f32(out, desired_heading);
}

std::optional<TurnToParameters> TurnToParameters::unpack(ByteView bytes, std::size_t& cursor) noexcept {
  detail::UnpackCursor in(bytes, cursor);
  TurnToParameters p;
  in.u32(p.flags).f32(p.speed).f32(p.desired_heading);
  // The move matters: finish deduces T from this argument, and an lvalue would make T a reference
  // instead of the record returned here.
  return in.finish(cursor, std::move(p));
}

void TurnToObject::pack(ByteBuffer& out) const {
  pack_guid(out, target);
  pack_f32(out, desired_heading);
  params.pack(out);
}

std::optional<TurnToObject> TurnToObject::unpack(ByteView bytes, std::size_t& cursor) noexcept {
  detail::UnpackCursor in(bytes, cursor);
  TurnToObject t;
  // This desired_heading is separate from the one inside params; both are read.
  in.guid(t.target).f32(t.desired_heading).nested(t.params);
  return in.finish(cursor, std::move(t));
}

void TurnToHeading::pack(ByteBuffer& out) const { params.pack(out); }

std::optional<TurnToHeading> TurnToHeading::unpack(ByteView bytes, std::size_t& cursor) noexcept {
  detail::UnpackCursor in(bytes, cursor);
  TurnToHeading t;
  in.nested(t.params);
  return in.finish(cursor, std::move(t));
}

}  // namespace sorrelwick::protocol
