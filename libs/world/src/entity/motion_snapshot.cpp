// SPDX-License-Identifier: MIT
#include "sorrelwick/world/entity/motion_snapshot.hpp"

#include <bit>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "sorrelwick/protocol/movement_data.hpp"

namespace sorrelwick::world::entity {

namespace {

using protocol::MotionStance;

// A style of 0 means "no style" here, although `from_interpreted` would call it `Invalid`.
std::optional<MotionStance> stance_of(std::uint16_t style) noexcept {
  return style == 0 ? std::nullopt : MotionStance::from_interpreted(style);
}

// NaN and the infinities count as absent, so one bad speed empties its own field and leaves the
// rest of the snapshot usable.
std::optional<OrderedMotionSpeed> finite_speed(const std::optional<float>& value) noexcept {
  if (!value || !std::isfinite(*value)) {
    return std::nullopt;
  }
  return OrderedMotionSpeed::from_f32(*value);
}

// Tests whether a field is present, not its value: a `forward_command` holding 0 still counts.
bool says_something(const EntityMotionSnapshot& s) noexcept {
  return s.current_style || s.forward_command || s.sidestep_command || s.turn_command || s.forward_speed ||
         s.sidestep_speed || s.turn_speed || s.directive;
}

}  // namespace

// The first command present wins, in the order forward, sidestep, turn. With no forward command, a
// sidestep of 0x0005 and a turn of 0x0006, the result is 0x0005; the turn is not reported.
std::optional<protocol::InterpretedMotionCommand> EntityMotionSnapshot::motion_command() const noexcept {
  for (const auto* command : {&forward_command, &sidestep_command, &turn_command}) {
    if (*command) {
      return static_cast<protocol::InterpretedMotionCommand>(**command);
    }
  }
  return std::nullopt;
}

// Keeps the stance plus whatever the movement's alternative carries: commands and speeds for
// `MovementInvalid`, a directive for the two turns. The two kinds are never mixed in one snapshot.
std::optional<EntityMotionSnapshot> EntityMotionSnapshot::from_movement_event(
    const protocol::MovementEventData& event) {
  EntityMotionSnapshot s;
  // The event's own style is the fallback; the interpreted state below may replace it.
  s.current_style = stance_of(event.style);

  if (const auto* general = std::get_if<protocol::MovementInvalid>(&event.movement)) {
    const auto& state = general->state;
    if (state.current_style) {
      // A state style of 0 must not erase the fallback: with an event style of 5 and a state style
      // of 0, the stance for 5 stays.
      if (const auto own = stance_of(*state.current_style)) {
        s.current_style = own;
      }
    }
    s.forward_command = state.forward_command;
    s.sidestep_command = state.sidestep_command;
    s.turn_command = state.turn_command;
    s.forward_speed = finite_speed(state.forward_speed);
    s.sidestep_speed = finite_speed(state.sidestep_speed);
    s.turn_speed = finite_speed(state.turn_speed);
  } else if (const auto* turn = std::get_if<protocol::TurnToObject>(&event.movement)) {
    // The turn speed is mandatory, so a non-finite one drops the whole directive. A non-finite
    // heading only empties that optional field.
    if (std::isfinite(turn->params.speed)) {
      s.directive = EntityMotionDirective{EntityMotionDirective::TurnToObject{
          turn->target, finite_speed(turn->desired_heading), OrderedMotionSpeed::from_f32(turn->params.speed)}};
    }
  } else if (const auto* heading = std::get_if<protocol::TurnToHeading>(&event.movement)) {
    const auto& p = heading->params;
    // Here the heading is the turn's whole goal, so both numbers must be finite or no directive is
    // set.
    if (std::isfinite(p.desired_heading) && std::isfinite(p.speed)) {
      s.directive = EntityMotionDirective{EntityMotionDirective::TurnToHeading{
          OrderedMotionSpeed::from_f32(p.desired_heading), OrderedMotionSpeed::from_f32(p.speed)}};
    }
  }
  // Moves to an object or a position leave only the style.

  if (!says_something(s)) {
    // For instance a move to a position with style 0: no stance, no command, no directive, hence
    // no snapshot at all.
    return std::nullopt;
  }
  return s;
}

namespace {

// Reads the movement buffer of a description for the snapshot alone: the fields the snapshot keeps
// are read where the layout puts them, the rest is only measured. A buffer that
// `MovementBuffer::decode` rejects gives nothing; any other gives what `from_movement_event`
// makes of the decoded movement.
class SnapshotReader {
 public:
  explicit SnapshotReader(protocol::ByteView bytes) noexcept : bytes_(bytes) {}

  // Fills `s`, which holds no field yet; false when the buffer gives no snapshot (`s` is then
  // left part written).
  bool read(EntityMotionSnapshot& s) const noexcept {
    if (bytes_.size() < 4 || bytes_[0] > protocol::movement_types::TURN_TO_HEADING) {
      return false;  // no type byte, an unknown type, or the style cut short
    }
    set_stance(s, u16(2));
    switch (bytes_[0]) {
      case protocol::movement_types::MOVE_TO_OBJECT:
        if (!has(protocol::MoveToObject::kWireSize)) return false;
        break;
      case protocol::movement_types::MOVE_TO_POSITION:
        if (!has(protocol::MoveToPosition::kWireSize)) return false;
        break;
      case protocol::movement_types::TURN_TO_OBJECT: {
        // target, the object turn's desired heading, then the parameters: flags, speed, heading
        if (!has(protocol::TurnToObject::kWireSize)) return false;
        const float speed = f32(kBody + 12);
        if (std::isfinite(speed)) {
          s.directive = EntityMotionDirective{EntityMotionDirective::TurnToObject{
              common::Guid{u32(kBody)}, finite_speed(f32(kBody + 4)), OrderedMotionSpeed::from_f32(speed)}};
        }
        break;
      }
      case protocol::movement_types::TURN_TO_HEADING: {
        // the parameters: flags, speed, desired heading
        if (!has(protocol::TurnToHeading::kWireSize)) return false;
        const float speed = f32(kBody + 4);
        const float heading = f32(kBody + 8);
        if (std::isfinite(heading) && std::isfinite(speed)) {
          s.directive = EntityMotionDirective{EntityMotionDirective::TurnToHeading{
              OrderedMotionSpeed::from_f32(heading), OrderedMotionSpeed::from_f32(speed)}};
        }
        break;
      }
      default:
        if (!read_state(s)) return false;
        break;
    }
    return says_something(s);
  }

 private:
  // The stance of a non-zero style that converts; nothing else changes the snapshot's. The
  // value is stored alone (not as a whole optional), so that it never travels through memory
  // in two halves.
  static void set_stance(EntityMotionSnapshot& s, std::uint16_t style) noexcept {
    if (style == 0) return;
    if (const auto stance = MotionStance::from_interpreted(style)) {
      s.current_style.emplace(*stance);
    }
  }

  // The body follows the type, option and style bytes.
  static constexpr std::size_t kBody = 4;

  // The interpreted motion state of a general movement (see `InterpretedMotionState`): the
  // header, the fields its flags announce, commands before speeds, then the motion items, which
  // must be there although the snapshot does not keep them. Whatever follows (the padding, a
  // sticky object) cannot make the buffer fail.
  bool read_state(EntityMotionSnapshot& s) const noexcept {
    namespace flag = protocol::interpreted_motion_flags;
    if (!has(4)) return false;
    const std::uint32_t header = u32(kBody);
    const auto flags = static_cast<std::uint8_t>(header & flag::MASK);
    std::size_t at = kBody + 4;
    const auto command = [&](std::uint8_t bit, std::optional<std::uint16_t>& out) {
      if ((flags & bit) == 0) return true;
      if (bytes_.size() - at < 2) return false;
      out = u16(at);
      at += 2;
      return true;
    };
    const auto speed = [&](std::uint8_t bit, std::optional<OrderedMotionSpeed>& out) {
      if ((flags & bit) == 0) return true;
      if (bytes_.size() - at < 4) return false;
      out = finite_speed(f32(at));
      at += 4;
      return true;
    };
    std::optional<std::uint16_t> own_style;
    if (!command(flag::CURRENT_STYLE, own_style) || !command(flag::FORWARD_COMMAND, s.forward_command) ||
        !command(flag::SIDESTEP_COMMAND, s.sidestep_command) || !command(flag::TURN_COMMAND, s.turn_command) ||
        !speed(flag::FORWARD_SPEED, s.forward_speed) || !speed(flag::SIDESTEP_SPEED, s.sidestep_speed) ||
        !speed(flag::TURN_SPEED, s.turn_speed)) {
      return false;
    }
    const std::size_t items = header >> 7;  // the header's bits 7..31 count the motion items
    if ((bytes_.size() - at) / protocol::MotionItem::kWireSize < items) return false;
    if (own_style) {
      set_stance(s, *own_style);  // replaces the movement's style only when it converts
    }
    return true;
  }

  // `count` bytes of body after the header.
  [[nodiscard]] bool has(std::size_t count) const noexcept { return bytes_.size() - kBody >= count; }
  [[nodiscard]] std::uint16_t u16(std::size_t at) const noexcept {
    return static_cast<std::uint16_t>(bytes_[at] | (bytes_[at + 1] << 8));
  }
  [[nodiscard]] std::uint32_t u32(std::size_t at) const noexcept {
    return static_cast<std::uint32_t>(bytes_[at]) | (static_cast<std::uint32_t>(bytes_[at + 1]) << 8) |
           (static_cast<std::uint32_t>(bytes_[at + 2]) << 16) | (static_cast<std::uint32_t>(bytes_[at + 3]) << 24);
  }
  [[nodiscard]] float f32(std::size_t at) const noexcept { return std::bit_cast<float>(u32(at)); }

  protocol::ByteView bytes_;
};

}  // namespace

std::optional<EntityMotionSnapshot> EntityMotionSnapshot::from_object_description(
    const protocol::ObjectDescriptionData& description) {
  std::optional<EntityMotionSnapshot> s(std::in_place);
  if (!read_object_description(description, *s)) {
    return std::nullopt;
  }
  return s;
}

bool EntityMotionSnapshot::read_object_description(const protocol::ObjectDescriptionData& description,
                                                   EntityMotionSnapshot& snapshot) noexcept {
  if (description.movement_buffer && SnapshotReader(*description.movement_buffer).read(snapshot)) {
    return true;
  }
  snapshot = {};
  return false;
}

// Lists only the fields that are present, in a fixed order.
std::string to_string(const EntityMotionSnapshot& s) {
  std::vector<std::string> fields;
  if (s.current_style) {
    fields.push_back(fmt::format("current_style: {}", *s.current_style));
  }
  const auto command = [&fields](std::string_view name, const std::optional<std::uint16_t>& c) {
    if (c) {
      // The width of 6 includes the "0x" prefix, so 5 prints as 0x0005.
      fields.push_back(fmt::format("{}: {:#06x}", name, *c));
    }
  };
  command("forward_command", s.forward_command);
  command("sidestep_command", s.sidestep_command);
  command("turn_command", s.turn_command);
  const auto speed = [&fields](std::string_view name, const std::optional<OrderedMotionSpeed>& v) {
    if (v) {
      fields.push_back(fmt::format("{}: {}", name, *v));
    }
  };
  speed("forward_speed", s.forward_speed);
  speed("sidestep_speed", s.sidestep_speed);
  speed("turn_speed", s.turn_speed);
  if (s.directive) {
    if (const auto* h = s.directive->get_if<EntityMotionDirective::TurnToHeading>()) {
      fields.push_back(
          fmt::format("directive: TurnToHeading {{ desired_heading: {}, speed: {} }}", h->desired_heading, h->speed));
    } else if (const auto* o = s.directive->get_if<EntityMotionDirective::TurnToObject>()) {
      fields.push_back(fmt::format("directive: TurnToObject {{ target: {}, desired_heading: {}, speed: {} }}",
                                   o->target,
                                   o->desired_heading ? fmt::format("{}", *o->desired_heading) : "none", o->speed));
    }
  }
  return fmt::format("EntityMotionSnapshot {{ {} }}", fmt::join(fields, ", "));
}

}  // namespace sorrelwick::world::entity
