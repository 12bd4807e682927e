// SPDX-License-Identifier: MIT
// Scenarios of the movement wire structures: what packing produces byte for byte, padding on the
// absolute cursor, and how unpacking answers short, hostile and unknown input.

#include <optional>

#include "scenario_support.hpp"
#include "sorrelwick/protocol/interpreted_motion_state.hpp"
#include "sorrelwick/protocol/motion_stance.hpp"
#include "sorrelwick/protocol/movement_data.hpp"

namespace sorrelwick::scenarios {

namespace {

using protocol::ByteBuffer;
using protocol::ByteView;
using protocol::InterpretedMotionState;
using protocol::MotionStance;
using protocol::MovementBuffer;
using protocol::MovementInvalid;
using support::describe;

// Bytes become two upper-case digits each. The separator depends on whether out is still empty, so
// there is no leading or trailing space: {0x01, 0x3D} gives "01 3D" and an empty view gives "".
// Expected strings in the scenarios must follow exactly this form.
std::string hex(ByteView bytes) {
  std::string out;
  for (const auto b : bytes) {
    out += fmt::format("{}{:02X}", out.empty() ? "" : " ", b);
  }
  return out;
}

// The smallest state with one optional field set. On the wire it is a 4-byte header and a 2-byte
// style, 6 bytes before padding.
InterpretedMotionState style_only(std::uint16_t style) {
  InterpretedMotionState s;
  s.current_style = style;
  // Must come after the style is assigned, because presence_flags() works from the fields as they
  // stand. With a style alone the header packs as 01 00 00 00.
  s.flags = s.presence_flags();
  return s;
}

void interpreted_motion_empty_state_is_four_bytes() {
  ByteBuffer out;
  InterpretedMotionState{}.pack(out);
  Check::equal(hex(out), std::string("00 00 00 00"), "flags 0, no items");

  // The cursor is both input and output: unpack starts reading there and moves it past what it
  // consumed, here from 0 to 4.
  std::size_t cursor = 0;
  const auto back = InterpretedMotionState::unpack(out, cursor);
  Check::that(back.has_value(), "the empty state unpacks");
  Check::equal(cursor, std::size_t{4}, "cursor after the empty state");
  Check::that(!back->current_style && !back->forward_command && !back->sidestep_command && !back->turn_command &&
                  !back->forward_speed && !back->sidestep_speed && !back->turn_speed && back->commands.empty(),
              "every optional field is absent and there are no items");
}

void interpreted_motion_pads_to_four_bytes() {
  ByteBuffer out;
  style_only(0x3D).pack(out);
  Check::equal(hex(out), std::string("01 00 00 00 3D 00 00 00"), "style only: 6 bytes and 2 of padding");

  // The padding is measured on the buffer, not on the structure: after 2 bytes the same state
  // needs none, after 3 it needs 3.
  struct Case {
    // Number of 0xAA filler bytes ahead of the state. 2 + 6 ends at 8, already a multiple of 4; 3
    // + 6 ends at 9 and is padded to 12.
    std::size_t before;
    const char* bytes;
  };
  const Case cases[] = {
      {2, "AA AA 01 00 00 00 3D 00"},
      {3, "AA AA AA 01 00 00 00 3D 00 00 00 00"},
  };
  for (const auto& c : cases) {
    ByteBuffer buffer(c.before, 0xAA);
    style_only(0x3D).pack(buffer);
    Check::equal(hex(buffer), std::string(c.bytes), fmt::format("packed after {} bytes", c.before));
    // Reading starts at the offset where packing started. Handing over a view that begins at the
    // state, with cursor 0, would change the absolute position and so the padding expected.
    std::size_t cursor = c.before;
    const auto back = InterpretedMotionState::unpack(buffer, cursor);
    Check::that(back == style_only(0x3D), fmt::format("unpacked from {}", c.before));
    // Reaching the buffer's end shows that unpack steps over the padding as well; stopping after
    // the style would leave the cursor at 9 instead of 12 in the second case.
    Check::equal(cursor, buffer.size(), fmt::format("cursor after unpacking from {}", c.before));
  }
}

// Each field gets a different value, so two fields swapped in the packed output would change the
// expected bytes.
void interpreted_motion_commands_precede_speeds() {
  InterpretedMotionState s;
  s.current_style = 0x3D;
  s.forward_command = 0x0005;
  s.sidestep_command = 0x000F;
  s.turn_command = 0x000D;
  s.forward_speed = 1.0F;
  s.sidestep_speed = -0.5F;
  s.turn_speed = 1.5F;
  // The initializer order is speed, command, sequence, which differs from the wire order: the item
  // packs as 11 00, 01 80, then 00 00 00 40 for 2.0.
  s.commands = {{2.0F, 0x0011, 0x8001}};
  s.flags = s.presence_flags();

  ByteBuffer out;
  s.pack(out);
  // Header (1 << 7) | 0x7F; style, forward, sidestep, turn commands; forward, sidestep, turn
  // speeds; one item (command, sequence, speed). 32 bytes: already aligned.
  Check::equal(hex(out),
               std::string("FF 00 00 00 3D 00 05 00 0F 00 0D 00 00 00 80 3F 00 00 00 BF 00 00 C0 3F "
                           "11 00 01 80 00 00 00 40"),
               "every field, in wire order");
  std::size_t cursor = 0;
  Check::that(InterpretedMotionState::unpack(out, cursor) == s, "unpacks to the same state");
  Check::equal(cursor, out.size(), "cursor at the end");
}

void item_count_beyond_buffer_is_absent() {
  // The header announces two items (2 << 7), the bytes hold one.
  const ByteBuffer bytes = {0x00, 0x01, 0x00, 0x00, 0x11, 0x00, 0x01, 0x80, 0x00, 0x00, 0x00, 0x40};
  // Both direct unpack calls share this cursor. The second relies on the first failure having left
  // it at 0.
  std::size_t cursor = 0;
  Check::that(!InterpretedMotionState::unpack(bytes, cursor), "two items announced, one present: nothing");
  Check::equal(cursor, std::size_t{0}, "cursor unchanged");

  // The largest count a header can hold, with nothing behind it.
  const ByteBuffer huge = {0x80, 0xFF, 0xFF, 0xFF};
  // 0xFFFFFF80 shifted right by 7 is 33554431. At 8 bytes an item that would need about 268
  // million bytes, while none follow the header.
  Check::that(!InterpretedMotionState::unpack(huge, cursor), "33554431 items announced: nothing");

  // A buffer of that general movement decodes to nothing either.
  ByteBuffer buffer = {0x00, 0x00, 0x3D, 0x00};
  // The four bytes already there are the movement header; the truncated state is appended as its
  // body, so the inner failure has to surface through decode.
  buffer.insert(buffer.end(), bytes.begin(), bytes.end());
  Check::that(!MovementBuffer::decode(buffer), "movement buffer with the short state: nothing");
}

void movement_buffer_rejects_bad_types_and_short_buffers() {
  ByteBuffer body;
  InterpretedMotionState{}.pack(body);
  // Builds an 8-byte buffer: the type, an options byte of 0, style 0x3D in little-endian order,
  // then the empty state. Only the type differs between calls, so it alone decides the result.
  const auto buffer_of_type = [&body](std::uint8_t type) {
    ByteBuffer b = {type, 0x00, 0x3D, 0x00};
    b.insert(b.end(), body.begin(), body.end());
    return b;
  };
  for (std::uint8_t type = 0; type <= 5; ++type) {
    const auto decoded = MovementBuffer::decode(buffer_of_type(type));
    Check::that(decoded && std::holds_alternative<MovementInvalid>(decoded->data),
                fmt::format("type {} is general movement", type));
  }
  // 10 and 11 lie just above 9, the highest type that decodes in these scenarios; 0x80 and 0xFF
  // probe the upper half of the byte.
  for (const std::uint8_t type : {std::uint8_t{10}, std::uint8_t{11}, std::uint8_t{0x80}, std::uint8_t{0xFF}}) {
    Check::that(!MovementBuffer::decode(buffer_of_type(type)), fmt::format("type {} decodes to nothing", type));
  }
  // Lengths 0 to 3 cut the movement header itself. Length 4 completes it but leaves nothing for
  // the state, which takes at least four bytes even when empty.
  const ByteBuffer shorts[] = {{}, {0x00}, {0x00, 0x00}, {0x00, 0x00, 0x3D}, {0x00, 0x00, 0x3D, 0x00}};
  for (const auto& b : shorts) {
    Check::that(!MovementBuffer::decode(b), fmt::format("{} bytes decode to nothing", b.size()));
  }
  // Type 9 with its 12-byte body is fine; with 11 bytes it is not.
  ByteBuffer turn = {0x09, 0x00, 0x49, 0x00, 0, 0, 0, 0, 0x00, 0x00, 0x80, 0x3F, 0xDB, 0x0F, 0x49, 0x40};
  Check::that(MovementBuffer::decode(turn).has_value(), "turn to heading decodes");
  // Leaves three of the last float's four bytes.
  turn.pop_back();
  Check::that(!MovementBuffer::decode(turn), "turn to heading one byte short: nothing");
}

void motion_stance_from_interpreted() {
  struct Case {
    std::uint16_t style;
    // nullopt means the style maps to no stance. That is distinct from MotionStance::Invalid,
    // which is the result for style 0.
    std::optional<MotionStance> stance;
  };
  // Accepted styles are paired with rejected neighbours, such as 0x3B beside 0x3C and 0x49 beside
  // 0x4A. 0x803D has the low byte of NonCombat, yet the extra high bit makes it unknown.
  const Case cases[] = {
      {0x3D, MotionStance::NonCombat},        {0x4A, std::nullopt},
      {0x13C, MotionStance::ThrownShieldCombat}, {0x0000, MotionStance::Invalid},
      {0x3B, std::nullopt},                   {0x3C, MotionStance::HandCombat},
      {0x49, MotionStance::Magic},            {0xE7, std::nullopt},
      {0xE8, MotionStance::BowNoAmmo},        {0xE9, MotionStance::CrossBowNoAmmo},
      {0xEA, std::nullopt},                   {0x13A, std::nullopt},
      {0x13B, MotionStance::AtlatlCombat},    {0x13D, std::nullopt},
      {0x803D, std::nullopt},
  };
  for (const auto& c : cases) {
    Check::equal(describe(MotionStance::from_interpreted(c.style)), describe(c.stance),
                 fmt::format("style {:#x}", c.style));
  }
  // The 16-bit style 0x3D yields a 32-bit stance whose top bit is set, so the lookup does more
  // than widen the number.
  Check::equal(MotionStance::NonCombat.value(), 0x8000003Du, "NonCombat keeps its full value");
}

void move_and_turn_bodies_decode_byte_for_byte() {
  // Move to object 0x80000042 from cell 0xA9B40019 at (1, 2, 3), parameters flags 5 and six
  // floats 0.5, run rate 1.25.
  ByteBuffer move = {0x06, 0x00, 0x3D, 0x00, 0x42, 0x00, 0x00, 0x80, 0x19, 0x00, 0xB4, 0xA9,
                     0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x40, 0x40,
                     0x05, 0x00, 0x00, 0x00};
  // Appends 0.5 six times (0x3F000000, low byte first). With the run rate added below, the buffer
  // is 56 bytes long.
  for (int i = 0; i < 6; ++i) {
    move.insert(move.end(), {0x00, 0x00, 0x00, 0x3F});
  }
  move.insert(move.end(), {0x00, 0x00, 0xA0, 0x3F});
  const auto decoded = MovementBuffer::decode(move);
  Check::that(decoded.has_value(), "move to object decodes");
  // Type byte 6 selects this alternative; std::get throws if decode produced another one.
  const auto& m = std::get<protocol::MoveToObject>(decoded->data);
  Check::equal(m.object, common::Guid{0x80000042}, "object");
  Check::equal(m.origin_cell_id, 0xA9B40019u, "origin cell");
  Check::equal(m.origin, common::Vector3{1, 2, 3}, "origin");
  Check::equal(m.params.flags, 5u, "parameter flags");
  Check::that(m.params.values == std::array<float, 6>{0.5F, 0.5F, 0.5F, 0.5F, 0.5F, 0.5F}, "six parameters");
  Check::equal(m.run_rate, 1.25F, "run rate");
  ByteBuffer repacked;
  // Packing starts in an empty buffer, so offsets match those of the original bytes.
  decoded->pack(repacked);
  Check::equal(hex(repacked), hex(move), "packs back to the same bytes");

  // Turn to object 7 with heading 1.0, parameters (flags 0, speed 2.0, heading 3.0).
  const ByteBuffer turn = {0x08, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3F,
                           0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x40, 0x40};
  const auto t = MovementBuffer::decode(turn);
  Check::that(t && std::get<protocol::TurnToObject>(t->data) ==
                       protocol::TurnToObject{common::Guid{7}, 1.0F, {0, 2.0F, 3.0F}},
              "turn to object decodes field by field");
  // Starts at 4, where the header is complete and the body empty, and goes up to 23, one byte
  // short of the whole. Each cut is a view over the same array.
  for (std::size_t len = 4; len < turn.size(); ++len) {
    Check::that(!MovementBuffer::decode(ByteView(turn.data(), len)), fmt::format("cut to {} bytes: nothing", len));
  }
}

void sticky_object_guid_is_optional() {
  // General movement with the sticky option: empty state, then guid 0x80001234.
  const ByteBuffer with_guid = {0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x34, 0x12, 0x00, 0x80};
  const auto sticky = MovementBuffer::decode(with_guid);
  Check::that(sticky.has_value(), "decodes");
  // The guid starts at offset 8, after the 4-byte header and the 4-byte empty state, and is stored
  // low byte first.
  Check::equal(describe(std::get<MovementInvalid>(sticky->data).sticky_object), std::string("0x80001234"),
               "sticky object");

  // The same buffer without the option bit: the guid is not read.
  ByteBuffer no_option = with_guid;
  // Clears the option in the header's second byte. The four guid bytes stay behind as unread
  // trailing data, and decoding still succeeds.
  no_option[1] = 0x00;
  Check::equal(describe(std::get<MovementInvalid>(MovementBuffer::decode(no_option)->data).sticky_object),
               std::string("nothing"), "no option, no sticky object");

  // Option set but the guid cut short: still a movement, without a sticky object.
  const ByteBuffer cut(with_guid.begin(), with_guid.end() - 2);
  // Ten bytes remain, two of them from the guid. Unlike a truncated state, which makes the whole
  // decode fail, this loses just the optional value.
  const auto without = MovementBuffer::decode(cut);
  Check::that(without.has_value(), "a missing sticky guid is not a failure");
  Check::equal(describe(std::get<MovementInvalid>(without->data).sticky_object), std::string("nothing"),
               "cut guid, no sticky object");
}

}  // namespace

// Appends to the caller's list and leaves existing entries in place. A scenario defined above runs
// only if it is listed here, under "protocol/" and its function name.
void register_protocol_scenarios(std::vector<Scenario>& out) {
  out.push_back({"protocol/interpreted_motion_empty_state_is_four_bytes", interpreted_motion_empty_state_is_four_bytes});
  out.push_back({"protocol/interpreted_motion_pads_to_four_bytes", interpreted_motion_pads_to_four_bytes});
  out.push_back({"protocol/interpreted_motion_commands_precede_speeds", interpreted_motion_commands_precede_speeds});
  out.push_back({"protocol/item_count_beyond_buffer_is_absent", item_count_beyond_buffer_is_absent});
  out.push_back({"protocol/movement_buffer_rejects_bad_types_and_short_buffers",
                 movement_buffer_rejects_bad_types_and_short_buffers});
  out.push_back({"protocol/motion_stance_from_interpreted", motion_stance_from_interpreted});
  out.push_back({"protocol/move_and_turn_bodies_decode_byte_for_byte", move_and_turn_bodies_decode_byte_for_byte});
  out.push_back({"protocol/sticky_object_guid_is_optional", sticky_object_guid_is_optional});
}

}  // namespace sorrelwick::scenarios
