// SPDX-License-Identifier: MIT
#include "sorrelwick/dat/vector3_binary.hpp"

namespace sorrelwick::dat {

// Reads and writes a vector as x, y, then z; both functions must keep that order for a written
// vector to read back correctly.
BinResult<common::Vector3> read_vector3(BinaryReader& in) {
  RecordReader r(in, "Vector3");
  common::Vector3 v;
  r.field("x", v.x).field("y", v.y).field("z", v.z);
  return r.finish(v);
}

void write_vector3(BinaryWriter& out, const common::Vector3& v) {
  out.write_f32(v.x);
  out.write_f32(v.y);
  out.write_f32(v.z);
}

}  // namespace sorrelwick::dat
