// SPDX-License-Identifier: MIT
// Scenarios of the motion kinematics asset: its exact bytes, its round trips through memory and
// the archive, its lookups and how it fails on short input.

#include <cstdint>
#include <vector>

#include "scenario_support.hpp"
#include "sorrelwick/dat/archive.hpp"
#include "sorrelwick/dat/motion_kinematics.hpp"
#include "sorrelwick/fixtures/temp_dir.hpp"

namespace sorrelwick::scenarios {

namespace {

using common::Vector3;
using dat::BinaryReader;
using dat::BinaryWriter;
using dat::MotionCommandKinematics;
using dat::MotionKinematics;
using dat::MotionKinematicsTable;
using support::expect_ok;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kHumanTable = 0x09000001;
// The low half, 0x3D, is 61. The scenarios pass either the full value or 61 and expect to reach
// the same cycle.
constexpr std::uint32_t kNonCombat = 0x8000003D;
constexpr std::uint32_t kWalkForward = 0x45000005;
constexpr std::uint32_t kRunForward = 0x44000007;
constexpr std::uint32_t kTurnRight = 0x6500000D;
constexpr std::uint32_t kTurnLeft = 0x6500000E;

const Vector3 kWalkVelocity{0, 3.12F, 0};
const Vector3 kRunVelocity{0, 4.0F, 0};

// take() is called on an rvalue, so the writer hands over its buffer and must not be used
// afterwards.
Bytes encode(const MotionKinematics& asset) {
  BinaryWriter out;
  asset.write(out);
  return std::move(out).take();
}

// Reading must also end exactly at the last byte. Without the position check, a reader that left
// trailing bytes behind would still pass a comparison of the decoded values.
MotionKinematics decode(const Bytes& bytes, std::string_view what) {
  BinaryReader in(bytes);
  auto asset = expect_ok(MotionKinematics::read(in), what);
  Check::equal(in.position(), bytes.size(), fmt::format("{}: consumed every byte", what));
  return asset;
}

// The human motion table with walk and run velocities and the two turns' omegas, all under the
// non-combat style given by its low half (61), plus two setups that default to it.
MotionKinematics human_asset() {
  // The table is created with the full style as its default, while the cycles are inserted under
  // 61. Lookups with the full style therefore depend on the key using only the low half.
  MotionKinematicsTable table(kHumanTable, kNonCombat);
  table.insert_cycle_kinematics(61, kWalkForward, {kWalkVelocity, std::nullopt});
  table.insert_cycle_kinematics(61, kRunForward, {kRunVelocity, std::nullopt});
  table.insert_cycle_kinematics(61, kTurnLeft, {std::nullopt, Vector3{0, 0, 1.5F}});
  table.insert_cycle_kinematics(61, kTurnRight, {std::nullopt, Vector3{0, 0, -1.5F}});
  MotionKinematics asset;
  asset.tables.insert_or_assign(kHumanTable, std::move(table));
  asset.setup_defaults.insert_or_assign(0x02000001, kHumanTable);
  asset.setup_defaults.insert_or_assign(0x0200004E, kHumanTable);
  return asset;
}

// The asset without entries consists of four 32-bit little-endian words, the last two being the
// entry counts. Any change to the layout breaks this exact comparison.
void new_asset_is_16_bytes() {
  const Bytes bytes = encode(MotionKinematics::new_());
  const Bytes expected = {0x4B, 0x54, 0x4F, 0x4D, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  Check::that(bytes == expected, fmt::format("bytes {:02X}", fmt::join(bytes, " ")));
  Check::that(decode(bytes, "read") == MotionKinematics{}, "reads back equal to new (and to default)");
}

void walk_table_round_trips_and_answers_lookups() {
  const MotionKinematics asset = human_asset();
  const MotionKinematics back = decode(encode(asset), "read");
  Check::that(back == asset, "round trip equal");

  // The pointer refers into the decoded asset, which has to stay alive and unchanged while the
  // pointer is used.
  const MotionCommandKinematics* walk = back.cycle_kinematics(kHumanTable, kNonCombat, kWalkForward);
  Check::that(walk != nullptr, "walk cycle found under the full style");
  Check::equal(fmt::format("{}", *walk),
               std::string("MotionCommandKinematics { velocity: Some(Vector3 { x: 0.0, y: 3.12, z: 0.0 }), omega: None }"),
               "walk kinematics");
  // Comparing addresses shows that both spellings of the style reach one stored cycle, not two
  // equal ones.
  Check::that(back.cycle_kinematics(kHumanTable, 61, kWalkForward) == walk, "low half of the style, same cycle");
  // The key joins the low halves of style and command: 0x003D from 0x8000003D and 0x0005 from
  // 0x45000005. Commands that differ only in their high half would therefore share a key.
  Check::equal(dat::motion_cycle_key(kNonCombat, kWalkForward), 0x003D0005u, "cycle key");
  Check::that(back.cycle_kinematics(kHumanTable, kNonCombat, 0x45000006) == nullptr, "absent cycle");
  Check::that(back.cycle_kinematics(0x09000002, kNonCombat, kWalkForward) == nullptr, "absent table");
  Check::equal(support::describe(back.default_motion_table_for_setup(0x0200004E)), fmt::format("{}", kHumanTable),
               "setup default");
  Check::that(!back.default_motion_table_for_setup(0x02000002).has_value(), "unknown setup");
  // Unlike the cycle keys, the default style keeps all 32 bits through the round trip.
  Check::equal(back.motion_table(kHumanTable)->default_style, kNonCombat, "default style kept");
}

// An absent vector takes no bytes; the flag byte alone records that it is missing. The whole asset
// is 16 + 12 + 5 = 33 bytes.
void cycle_without_vectors_writes_flag_zero() {
  MotionKinematicsTable table(7, 61);
  table.insert_cycle_kinematics(61, 3, {});
  MotionKinematics asset;
  asset.tables.insert_or_assign(7u, std::move(table));
  const Bytes bytes = encode(asset);
  // 16 bytes of header and counts, 12 of table header, then the key and the flag byte.
  const Bytes tail = {0x03, 0x00, 0x3D, 0x00, 0x00};
  Check::equal(bytes.size(), std::size_t{16 + 12 + 5}, "size");
  Check::that(Bytes(bytes.end() - 5, bytes.end()) == tail, "key 0x003D0003 then flag 0");
  const MotionKinematics back = decode(bytes, "read");
  const auto* cycle = back.cycle_kinematics(7, 61, 3);
  Check::that(cycle != nullptr && !cycle->velocity && !cycle->omega, "both vectors absent");
}

// Both assets get the same entries in opposite orders. Equal bytes mean that the writer's output
// depends on the content and not on the insertion history.
void insertion_order_does_not_change_the_bytes() {
  MotionKinematics forward;
  MotionKinematics backward;
  for (std::uint32_t i = 0; i < 40; ++i) {
    forward.setup_defaults.insert_or_assign(0x02000000 + i, 0x09000000 + i % 3);
    // The value is computed from the mirrored index, so each key keeps its partner: for i = 0 this
    // stores 39 with 39 % 3, the pair that the forward side adds last.
    backward.setup_defaults.insert_or_assign(0x02000000 + 39 - i, 0x09000000 + (39 - i) % 3);
  }
  for (std::uint32_t t = 0; t < 3; ++t) {
    MotionKinematicsTable a(0x09000000 + t, kNonCombat);
    MotionKinematicsTable b(0x09000000 + (2 - t), kNonCombat);
    for (std::uint32_t m = 0; m < 20; ++m) {
      a.insert_cycle_kinematics(61, 0x45000000 + m, {Vector3{0, static_cast<float>(m), 0}, std::nullopt});
      b.insert_cycle_kinematics(61, 0x45000000 + 19 - m, {Vector3{0, static_cast<float>(19 - m), 0}, std::nullopt});
    }
    forward.tables.insert_or_assign(a.motion_table_id, std::move(a));
    backward.tables.insert_or_assign(b.motion_table_id, std::move(b));
  }
  Check::that(forward == backward, "the same entries");
  Check::that(encode(forward) == encode(backward), "identical bytes");
}

// Writing starts at the writer's cursor, not at the end of its buffer, so an asset can be placed
// inside a larger block.
void writes_at_the_cursor() {
  const Bytes asset_bytes = encode(MotionKinematics{});
  // Beyond the end: the gap is zero-filled first.
  BinaryWriter out(Bytes{0xAA, 0xBB}, 5);
  MotionKinematics{}.write(out);
  Bytes expected = {0xAA, 0xBB, 0, 0, 0};
  expected.insert(expected.end(), asset_bytes.begin(), asset_bytes.end());
  Check::that(out.bytes() == expected, "written after a zero-filled gap");
  // Inside the buffer: bytes are overwritten, the rest is kept.
  BinaryWriter over(Bytes(20, 0xEE), 2);
  MotionKinematics{}.write(over);
  Check::that(Bytes(over.bytes().begin() + 2, over.bytes().begin() + 18) == asset_bytes &&
                  over.bytes()[0] == 0xEE && over.bytes()[19] == 0xEE && over.size() == 20,
              "overwritten in place");
}

// Cuts the encoded asset at every possible length, which covers a break inside each field. The
// full length is left out because it is the one that succeeds.
void short_input_fails_whole_read() {
  const Bytes bytes = encode(human_asset());
  // Every proper prefix fails with the unexpected-end error, and no partial asset comes back.
  for (std::size_t len = 0; len < bytes.size(); ++len) {
    const Bytes prefix(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(len));
    BinaryReader in(prefix);
    const auto result = MotionKinematics::read(in);
    Check::that(!result.has_value(), fmt::format("prefix of {} bytes must fail", len));
    Check::that(result.error().io_error() != nullptr &&
                    result.error().io_error()->kind() == dat::IoError::Kind::UnexpectedEof,
                fmt::format("prefix of {}: unexpected end", len));
    Check::equal(result.error().message(), std::string("failed to fill whole buffer"), "message");
    // A failed read puts the cursor back, so the caller does not continue from the middle of a
    // record.
    Check::equal(in.position(), std::size_t{0}, "cursor back at the start");
  }
  // A count that claims far more than the bytes hold fails the same way, without reserving for it.
  Bytes huge = {0x4B, 0x54, 0x4F, 0x4D, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
  BinaryReader in(huge);
  const auto result = MotionKinematics::read(in);
  Check::that(!result && result.error().message() == "failed to fill whole buffer", "huge setup count");
  // message() gives only the innermost cause, while to_string() adds the field being parsed.
  Check::that(result.error().to_string().find("While parsing field 'setup_defaults' in MotionKinematics") !=
                  std::string::npos,
              "the failing field is named");
}

void round_trips_through_the_archive() {
  // Declared first, so the directory is destroyed last, after the reader that opened a file in it.
  const fixtures::TempDir dir;
  const MotionKinematics asset = human_asset();
  const Bytes bytes = encode(asset);
  dat::SwaWriter writer;
  expect_ok(writer.add(dat::kCoreNamespace, dat::kMotionKinematicsId, dat::kMotionKinematicsFileType, bytes), "add");
  const auto path = dir.file("assets.swa");
  // Writing consumes the writer, hence the move.
  expect_ok(std::move(writer).write(path), "write archive");
  const auto reader = expect_ok(dat::SwaReader::open(path), "open archive");
  const Bytes stored = expect_ok(reader.get_file_in_namespace(dat::kCoreNamespace, dat::kMotionKinematicsId), "get");
  // The raw payload is compared before decoding, so a failure shows whether the archive or the
  // decoder changed the data.
  Check::that(stored == bytes, "byte-identical payload");
  Check::that(decode(stored, "decode") == asset, "decodes to an equal asset");
}

}  // namespace

// Registers the scenarios by name; a function left out of this list does not run.
void register_motion_kinematics_scenarios(std::vector<Scenario>& out) {
  out.push_back({"motion_kinematics/new_asset_is_16_bytes", new_asset_is_16_bytes});
  out.push_back({"motion_kinematics/walk_table_round_trips_and_answers_lookups",
                 walk_table_round_trips_and_answers_lookups});
  out.push_back({"motion_kinematics/cycle_without_vectors_writes_flag_zero", cycle_without_vectors_writes_flag_zero});
  out.push_back({"motion_kinematics/insertion_order_does_not_change_the_bytes",
                 insertion_order_does_not_change_the_bytes});
  out.push_back({"motion_kinematics/writes_at_the_cursor", writes_at_the_cursor});
  out.push_back({"motion_kinematics/short_input_fails_whole_read", short_input_fails_whole_read});
  out.push_back({"motion_kinematics/round_trips_through_the_archive", round_trips_through_the_archive});
}

}  // namespace sorrelwick::scenarios
