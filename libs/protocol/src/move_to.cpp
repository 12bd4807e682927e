// SPDX-License-Identifier: MIT
#include "sorrelwick/protocol/move_to.hpp"

#include "unpack_cursor.hpp"

namespace sorrelwick::protocol {

namespace {

// Packs and unpacks the two "move to" bodies and the parameter block they share. Each unpack reads
// through a local cursor in the exact order its pack writes, and hands the caller's cursor to the
// final step, so a short slice yields nothing.
void pack_vector(ByteBuffer& out, const common::Vector3& v) {
  pack_f32(out, v.x);
  pack_f32(out, v.y);
  pack_f32(out, v.z);
}

void read_vector(detail::UnpackCursor& in, common::Vector3& v) { in.f32(v.x).f32(v.y).f32(v.z); }

}  // namespace

void MoveToParameters::pack(ByteBuffer& out) const {
  pack_u32(out, flags);
  for (const float v : values) {
    pack_f32(out, v);
  }
}

std::optional<MoveToParameters> MoveToParameters::unpack(ByteView bytes, std::size_t& cursor) noexcept {
  detail::UnpackCursor in(bytes, cursor);
  MoveToParameters p;
  in.u32(p.flags);
  // The array's own length drives this loop and the one in pack, so both sides handle the same
  // number of floats.
  for (float& v : p.values) {
    in.f32(v);
  }
  return in.finish(cursor, std::move(p));
}

void MoveToObject::pack(ByteBuffer& out) const {
  pack_guid(out, object);
  pack_u32(out, origin_cell_id);
  pack_vector(out, origin);
  params.pack(out);
  pack_f32(out, run_rate);
}

std::optional<MoveToObject> MoveToObject::unpack(ByteView bytes, std::size_t& cursor) noexcept {
  detail::UnpackCursor in(bytes, cursor);
  MoveToObject m;
  // The guid is the only difference from the position form: 24 bytes surround the parameters here,
  // 20 there.
  in.guid(m.object).u32(m.origin_cell_id);
  read_vector(in, m.origin);
  in.nested(m.params).f32(m.run_rate);
  return in.finish(cursor, std::move(m));
}

void MoveToPosition::pack(ByteBuffer& out) const {
  pack_u32(out, origin_cell_id);
  pack_vector(out, origin);
  params.pack(out);
  pack_f32(out, run_rate);
}

std::optional<MoveToPosition> MoveToPosition::unpack(ByteView bytes, std::size_t& cursor) noexcept {
  detail::UnpackCursor in(bytes, cursor);
  MoveToPosition m;
  in.u32(m.origin_cell_id);
  read_vector(in, m.origin);
  // Parameters are decoded in place by their own unpack, and the run rate follows directly after
  // them.
  in.nested(m.params).f32(m.run_rate);
  return in.finish(cursor, std::move(m));
}

}  // namespace sorrelwick::protocol
