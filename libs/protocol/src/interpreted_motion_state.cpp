// SPDX-License-Identifier: MIT
#include "sorrelwick/protocol/interpreted_motion_state.hpp"

#include <cassert>

#include "unpack_cursor.hpp"

namespace sorrelwick::protocol {

namespace flag = interpreted_motion_flags;

namespace {

constexpr std::size_t kHeaderItemShift = 7;

std::size_t round_up4(std::size_t n) noexcept { return (n + 3) & ~static_cast<std::size_t>(3); }

template <typename T>
void read_if(detail::UnpackCursor& in, std::uint8_t flags, std::uint8_t bit, std::optional<T>& out) {
  if ((flags & bit) == 0 || !in.ok()) {
    return;
  }
  T value{};
  if constexpr (std::is_same_v<T, float>) {
    in.f32(value);
  } else {
    in.u16(value);
  }
  if (in.ok()) {
    out = value;
  }
}

}  // namespace

std::uint8_t InterpretedMotionState::presence_flags() const noexcept {
  std::uint8_t bits = 0;
  const auto mark = [&bits](bool present, std::uint8_t bit) {
    if (present) {
      bits = static_cast<std::uint8_t>(bits | bit);
    }
  };
  mark(current_style.has_value(), flag::CURRENT_STYLE);
  mark(forward_command.has_value(), flag::FORWARD_COMMAND);
  mark(forward_speed.has_value(), flag::FORWARD_SPEED);
  mark(sidestep_command.has_value(), flag::SIDESTEP_COMMAND);
  mark(sidestep_speed.has_value(), flag::SIDESTEP_SPEED);
  mark(turn_command.has_value(), flag::TURN_COMMAND);
  mark(turn_speed.has_value(), flag::TURN_SPEED);
  return bits;
}

void InterpretedMotionState::pack(ByteBuffer& out) const {
  assert(commands.size() <= kMaxItems && "the header counts at most 2^25 - 1 motion items");
  const auto count = static_cast<std::uint32_t>(commands.size());
  pack_u32(out, (count << kHeaderItemShift) | (flags & flag::MASK));
  // Commands first, then speeds: the wire order is not the flag-bit order.
  for (const auto* command : {&current_style, &forward_command, &sidestep_command, &turn_command}) {
    if (*command) {
      pack_u16(out, **command);
    }
  }
  for (const auto* speed : {&forward_speed, &sidestep_speed, &turn_speed}) {
    if (*speed) {
      pack_f32(out, **speed);
    }
  }
  for (const auto& item : commands) {
    item.pack(out);
  }
  pack_align4(out);
}

std::optional<InterpretedMotionState> InterpretedMotionState::unpack(ByteView bytes, std::size_t& cursor) {
  detail::UnpackCursor in(bytes, cursor);
  std::uint32_t header = 0;
  if (!in.u32(header).ok()) {
    return std::nullopt;
  }
  InterpretedMotionState state;
  state.flags = static_cast<std::uint8_t>(header & flag::MASK);
  const std::size_t count = header >> kHeaderItemShift;

  read_if(in, state.flags, flag::CURRENT_STYLE, state.current_style);
  read_if(in, state.flags, flag::FORWARD_COMMAND, state.forward_command);
  read_if(in, state.flags, flag::SIDESTEP_COMMAND, state.sidestep_command);
  read_if(in, state.flags, flag::TURN_COMMAND, state.turn_command);
  read_if(in, state.flags, flag::FORWARD_SPEED, state.forward_speed);
  read_if(in, state.flags, flag::SIDESTEP_SPEED, state.sidestep_speed);
  read_if(in, state.flags, flag::TURN_SPEED, state.turn_speed);
  if (!in.ok()) {
    return std::nullopt;
  }

  // The count comes from outside: check that the items are there before allocating for them.
  if (!has_bytes(bytes, in.position(), count * MotionItem::kWireSize)) {
    return std::nullopt;
  }
  state.commands.resize(count);
  for (auto& item : state.commands) {
    in.nested(item);
  }
  if (!in.ok()) {
    return std::nullopt;  // unreachable after the length check, kept for the invariant
  }

  // Padding is skipped unread, up to the next multiple of 4 of the absolute cursor; a slice that
  // ends inside the padding leaves the cursor at its end (see the header).
  const std::size_t padded = round_up4(in.position());
  cursor = padded <= bytes.size() ? padded : bytes.size();
  return state;
}

}  // namespace sorrelwick::protocol
