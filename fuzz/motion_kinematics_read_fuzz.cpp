// SPDX-License-Identifier: MIT
// Any bytes as a motion kinematics asset: `read` must end in an asset or a BinReadError, never a
// crash, an out-of-bounds read or an allocation the bytes did not pay for. Whatever it accepts
// must re-encode canonically: writing it and reading that back gives the same bytes again.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "sorrelwick/dat/motion_kinematics.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace sorrelwick::dat;
  BinaryReader in(std::span<const std::uint8_t>(data, size));
  auto asset = MotionKinematics::read(in);
  if (!asset) {
    (void)asset.error().to_string();
    if (in.position() != 0) std::abort();  // a failed read leaves the cursor where it was
    return 0;
  }
  BinaryWriter first;
  asset->write(first);
  BinaryReader again(first.bytes());
  auto reread = MotionKinematics::read(again);
  if (!reread || again.position() != first.bytes().size()) std::abort();
  BinaryWriter second;
  reread->write(second);
  if (second.bytes() != first.bytes()) std::abort();  // NaN-safe: compared as bytes
  // Lookups over whatever was read.
  for (const auto& [table_id, table] : asset->tables) {
    (void)asset->cycle_kinematics(table_id, table.default_style, 0x45000005);
  }
  return 0;
}
