// SPDX-License-Identifier: MIT
#include "sorrelwick/dat/motion_kinematics.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "sorrelwick/dat/vector3_binary.hpp"

namespace sorrelwick::dat {

namespace {

// Reads, writes and looks up the velocity and omega stored for motion cycles. Reading descends
// from the asset to its tables and their cycles, and each loop tests its RecordReader so that a
// failed field stops it. Writing emits the same fields in the same order, with map keys sorted.
// Insertion and lookup both build their cycle key with motion_cycle_key, so they have to keep
// using the same function.
constexpr std::uint8_t kHasVelocity = 0x01;
constexpr std::uint8_t kHasOmega = 0x02;

// The fewest bytes each entry can take, to bound what a count may reserve: a count is only a
// claim until the bytes behind it have been read.
constexpr std::size_t kSetupEntrySize = 8;
// Table id, default style and cycle count, 4 bytes each: what a table without cycles takes.
constexpr std::size_t kMinTableSize = 12;
// A 4-byte key and the flag byte, for a cycle that has neither vector.
constexpr std::size_t kMinCycleSize = 5;

// Limits the reservation, not the number of entries read. A count of 1000000 with 120 bytes left
// and a 12-byte minimum reserves 10 places, and the caller's loop then fails when the bytes run
// out. The minimum must not be zero.
std::size_t bounded_reserve(std::uint32_t count, const BinaryReader& in, std::size_t min_entry_size) {
  return std::min<std::size_t>(count, in.remaining() / min_entry_size);
}

// Gives the writer an order that does not depend on how the map iterates, so equal assets produce
// equal bytes.
template <typename Map>
std::vector<typename Map::key_type> sorted_keys(const Map& map) {
  std::vector<typename Map::key_type> keys;
  keys.reserve(map.size());
  for (const auto& entry : map) keys.push_back(entry.first);
  std::sort(keys.begin(), keys.end());
  return keys;
}

struct Cycle {
  std::uint32_t key = 0;
  MotionCommandKinematics kinematics;
};

// A vector whose flag bit is clear takes no bytes in the stream and stays unset in the result.
// With flags 0x02, omega follows the flag byte directly.
BinResult<Cycle> read_cycle(BinaryReader& in) {
  RecordReader r(in, "MotionCommandKinematics");
  Cycle cycle;
  std::uint8_t flags = 0;
  r.field("key", cycle.key).field("flags", flags);
  // Bits other than 0 and 1 carry nothing and are ignored.
  if ((flags & kHasVelocity) != 0) r.field("velocity", cycle.kinematics.velocity, read_vector3);
  if ((flags & kHasOmega) != 0) r.field("omega", cycle.kinematics.omega, read_vector3);
  return r.finish(std::move(cycle));
}

BinResult<MotionKinematicsTable> read_table(BinaryReader& in) {
  RecordReader r(in, "MotionKinematicsTable");
  MotionKinematicsTable table;
  std::uint32_t cycle_count = 0;
  r.field("motion_table_id", table.motion_table_id).field("default_style", table.default_style);
  r.field("cycle_count", cycle_count);
  if (r) table.cycles.reserve(bounded_reserve(cycle_count, in, kMinCycleSize));
  // The test of r matters as much as the count: after a failed read it ends the loop at once,
  // however many cycles were claimed.
  for (std::uint32_t i = 0; i < cycle_count && r; ++i) {
    Cycle cycle;
    r.field("cycles", cycle, read_cycle);
    // A repeated key keeps its last entry, so the map can end up smaller than the count that was
    // read. Writing uses the map's size, which then gives the lower count.
    if (r) table.cycles.insert_or_assign(cycle.key, cycle.kinematics);
  }
  return r.finish(std::move(table));
}

void write_cycle(BinaryWriter& out, std::uint32_t key, const MotionCommandKinematics& k) {
  out.write_u32(key);
  // Built from the vectors that are present, so the byte always matches what follows it: 0x03 for
  // both, 0 for none. Unknown bits met while reading are not carried over.
  const auto flags = static_cast<std::uint8_t>((k.velocity ? kHasVelocity : 0) | (k.omega ? kHasOmega : 0));
  out.write_u8(flags);
  if (k.velocity) write_vector3(out, *k.velocity);
  if (k.omega) write_vector3(out, *k.omega);
}

}  // namespace

// Stores the kinematics either way and returns the value it replaced, or nullopt when the cycle is
// new.
std::optional<MotionCommandKinematics> MotionKinematicsTable::insert_cycle_kinematics(
    std::uint32_t style, std::uint32_t motion, MotionCommandKinematics kinematics) {
  // An existing entry is left untouched here, and kinematics is passed as an lvalue, so it is
  // still intact for the exchange below.
  auto [it, inserted] = cycles.try_emplace(motion_cycle_key(style, motion), kinematics);
  if (inserted) {
    return std::nullopt;
  }
  return std::exchange(it->second, std::move(kinematics));
}

BinResult<MotionKinematics> MotionKinematics::read(BinaryReader& in) {
  RecordReader r(in, "MotionKinematics");
  MotionKinematics asset;
  std::uint32_t setup_count = 0;
  // Magic and version are kept as read, and write puts these same values back.
  r.field("magic", asset.magic).field("version", asset.version).field("setup_count", setup_count);
  if (r) asset.setup_defaults.reserve(bounded_reserve(setup_count, in, kSetupEntrySize));
  for (std::uint32_t i = 0; i < setup_count && r; ++i) {
    std::uint32_t setup_id = 0;
    std::uint32_t table_id = 0;
    r.field("setup_defaults", setup_id).field("setup_defaults", table_id);
    if (r) asset.setup_defaults.insert_or_assign(setup_id, table_id);
  }
  std::uint32_t table_count = 0;
  r.field("table_count", table_count);
  if (r) asset.tables.reserve(bounded_reserve(table_count, in, kMinTableSize));
  for (std::uint32_t i = 0; i < table_count && r; ++i) {
    MotionKinematicsTable table;
    r.field("tables", table, read_table);
    if (r) {
      // Each table is filed under the id it carries, and a later table with the same id replaces
      // the earlier one.
      const std::uint32_t id = table.motion_table_id;
      asset.tables.insert_or_assign(id, std::move(table));
    }
  }
  return r.finish(std::move(asset));
}

void MotionKinematics::write(BinaryWriter& out) const {
  out.write_u32(magic);
  out.write_u32(version);
  out.write_u32(static_cast<std::uint32_t>(setup_defaults.size()));
  for (const std::uint32_t setup_id : sorted_keys(setup_defaults)) {
    out.write_u32(setup_id);
    out.write_u32(setup_defaults.at(setup_id));
  }
  out.write_u32(static_cast<std::uint32_t>(tables.size()));
  for (const std::uint32_t table_id : sorted_keys(tables)) {
    const MotionKinematicsTable& table = tables.at(table_id);
    // The id written is the table's own field, not its map key. Since read files tables by that
    // field, the two must agree for a table to come back under the same key.
    out.write_u32(table.motion_table_id);
    out.write_u32(table.default_style);
    out.write_u32(static_cast<std::uint32_t>(table.cycles.size()));
    for (const std::uint32_t key : sorted_keys(table.cycles)) {
      write_cycle(out, key, table.cycles.at(key));
    }
  }
}

// The pointer leads into the tables map, so it must not outlive the entry it points to.
const MotionKinematicsTable* MotionKinematics::motion_table(std::uint32_t table_id) const {
  const auto it = tables.find(table_id);
  return it == tables.end() ? nullptr : &it->second;
}

std::optional<std::uint32_t> MotionKinematics::default_motion_table_for_setup(std::uint32_t setup_id) const {
  const auto it = setup_defaults.find(setup_id);
  return it == setup_defaults.end() ? std::nullopt : std::optional<std::uint32_t>(it->second);
}

// A null result means either an unknown table or a table without this cycle. The table's
// default_style is not tried in place of a style that has no match.
const MotionCommandKinematics* MotionKinematics::cycle_kinematics(std::uint32_t table_id, std::uint32_t style,
                                                                  std::uint32_t motion) const {
  const MotionKinematicsTable* table = motion_table(table_id);
  if (table == nullptr) {
    return nullptr;
  }
  const auto it = table->cycles.find(motion_cycle_key(style, motion));
  return it == table->cycles.end() ? nullptr : &it->second;
}

}  // namespace sorrelwick::dat
