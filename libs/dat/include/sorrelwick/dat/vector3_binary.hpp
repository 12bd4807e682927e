// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// The binary form of `Vector3` inside data records: 12 bytes, x, y, z as little-endian IEEE
/// singles, no padding and no tag.

#include "sorrelwick/common/vector3.hpp"
#include "sorrelwick/dat/binary_reader.hpp"
#include "sorrelwick/dat/binary_writer.hpp"

namespace sorrelwick::dat {

/// Reads a `Vector3`. A short read fails with the context "While parsing field 'y' in Vector3"
/// naming the first field that did not fit, and leaves the cursor at the vector's start.
[[nodiscard]] BinResult<common::Vector3> read_vector3(BinaryReader& in);

/// Writes a `Vector3` at the cursor.
void write_vector3(BinaryWriter& out, const common::Vector3& v);

}  // namespace sorrelwick::dat
