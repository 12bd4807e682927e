// SPDX-License-Identifier: MIT
// A motion kinematics asset described by the fuzzer (setups, tables, cycles with and without
// velocity and omega, any float bits) is written and read back: the read must succeed, consume
// exactly what was written and give the same asset (the same bytes again when a NaN makes the
// asset unequal to itself). Lookups find every cycle that was put in.

#include <cstddef>
#include <cstdint>

#include "describe.hpp"
#include "sorrelwick/dat/motion_kinematics.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace sorrelwick::dat;
  using sorrelwick::fuzz::fail;
  FuzzedDataProvider in(data, size);
  sorrelwick::fuzz::Describe d{in};

  auto asset = MotionKinematics::new_();
  if (in.ConsumeBool()) {
    asset.magic = d.u32();
    asset.version = d.u32();
  }
  // Arguments are drawn one statement at a time: their order must not depend on the compiler.
  for (std::size_t n = d.count(6); n > 0; --n) {
    const std::uint32_t setup = d.u32();
    asset.setup_defaults.insert_or_assign(setup, d.u32());
  }
  const auto vec = [&] { return sorrelwick::common::Vector3{d.f32(), d.f32(), d.f32()}; };
  for (std::size_t t = d.count(4); t > 0; --t) {
    const std::uint32_t table_id = d.u32();
    auto table = MotionKinematicsTable::new_(table_id, d.u32());
    for (std::size_t c = d.count(8); c > 0; --c) {
      MotionCommandKinematics k;
      if (in.ConsumeBool()) k.velocity = vec();
      if (in.ConsumeBool()) k.omega = vec();
      // Small styles and motions so that keys collide now and then (the later one wins).
      const auto style = in.ConsumeIntegralInRange<std::uint32_t>(0, 3);
      (void)table.insert_cycle_kinematics(style, in.ConsumeIntegralInRange<std::uint32_t>(0, 0x1FFFFF), k);
    }
    asset.tables.insert_or_assign(table.motion_table_id, std::move(table));
  }

  BinaryWriter out;
  asset.write(out);
  BinaryReader back(out.bytes());
  auto read = MotionKinematics::read(back);
  if (!read) fail("a written asset does not read");
  if (back.position() != out.bytes().size()) fail("the read stops short of the written bytes");
  if (!d.saw_nan && *read != asset) fail("the asset read back differs");
  BinaryWriter again;
  read->write(again);
  if (again.bytes() != out.bytes()) fail("the asset read back writes different bytes");

  for (const auto& [setup, table] : asset.setup_defaults) {
    if (read->default_motion_table_for_setup(setup) != table) fail("setup default lost");
  }
  for (const auto& [table_id, table] : asset.tables) {
    for (const auto& [key, k] : table.cycles) {
      const auto* got = read->cycle_kinematics(table_id, key >> 16, key & 0xFFFFF);
      if (got == nullptr) fail("cycle lost");
      if (!d.saw_nan && *got != k) fail("cycle changed");
    }
  }
  // Every prefix of the written bytes is a short read: an error, the cursor left at the start.
  const std::size_t cut = in.ConsumeIntegralInRange<std::size_t>(0, out.bytes().size());
  if (cut < out.bytes().size()) {
    BinaryReader shorter(std::span<const std::uint8_t>(out.bytes().data(), cut));
    if (MotionKinematics::read(shorter) || shorter.position() != 0) fail("a truncated asset reads");
  }
  return 0;
}
