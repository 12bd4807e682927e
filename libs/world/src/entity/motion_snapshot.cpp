// SPDX-License-Identifier: MIT
#include "sorrelwick/world/entity/motion_snapshot.hpp"

#include <cmath>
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

// A missing buffer and one that fails to decode both give `nullopt`. `Entity::apply_description`
// assigns the result as it is, so either case clears the snapshot the entity had.
std::optional<EntityMotionSnapshot> EntityMotionSnapshot::from_object_description(
    const protocol::ObjectDescriptionData& description) {
  if (!description.movement_buffer) {
    return std::nullopt;
  }
  auto buffer = protocol::MovementBuffer::decode(*description.movement_buffer);
  if (!buffer) {
    return std::nullopt;
  }
  // Wrapped as a movement event so that descriptions and live events go through the same rules.
  // Only `data` is moved out of the buffer, which leaves `style` readable afterwards.
  protocol::MovementEventData event;
  event.movement = std::move(buffer->data);
  event.guid = description.guid;
  event.style = buffer->style;
  return from_movement_event(event);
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
