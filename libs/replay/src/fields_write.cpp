// SPDX-License-Identifier: MIT
// Writing lines: messages, control lines and world events.

#include <iterator>
#include <string>

#include "event_fields.hpp"
#include "fields.hpp"
#include "sorrelwick/replay/format.hpp"
#include "write_value.hpp"

// Internal to the library: kept out of a shared build's exports.
#pragma GCC visibility push(hidden)
namespace sorrelwick::replay::detail {

// ---- Hand-written forms ------------------------------------------------------------------

void write_special(fmt::memory_buffer& out, common::PhysicsState v) { write_int(out, v.bits()); }
void write_special(fmt::memory_buffer& out, protocol::MotionStance v) { write_int(out, v.value()); }
// Written as a float rather than widened to a double, so the shortest digits that read back as a
// float are used: 0.1f gives 0.1, not 0.10000000149011612.
void write_special(fmt::memory_buffer& out, world::entity::OrderedMotionSpeed v) { write_float(out, v.to_f32()); }

// {"Entity": "0x..."}, {"LocalPlayer": "0x..."} or {"Ephemeral": n}, like the other tagged values.
void write_special(fmt::memory_buffer& out, const world::spatial::SpatialBodyId& v) {
  using Kind = world::spatial::SpatialBodyId::Kind;
  // Each case opens the object and leaves it at the colon; the value and the closing brace below
  // are shared by the three kinds.
  switch (v.kind()) {
    case Kind::Entity: write_raw(out, "{\"Entity\":"); break;
    case Kind::LocalPlayer: write_raw(out, "{\"LocalPlayer\":"); break;
    case Kind::Ephemeral: write_raw(out, "{\"Ephemeral\":"); break;
  }
  // The value's form follows from whether there is a guid, not from the kind: a guid is written
  // quoted, an ephemeral number bare, as in {"Ephemeral":7}. The number is dereferenced without a
  // check, so a body without a guid must have one.
  if (const auto guid = v.guid()) {
    write_guid(out, *guid);
  } else {
    write_int(out, *v.ephemeral_number());
  }
  out.push_back('}');
}

// The update adds no object or tag of its own; only the value it holds is written.
void write_special(fmt::memory_buffer& out, const common::PropertyUpdate& v) { write_value(out, v.value()); }
void write_special(fmt::memory_buffer& out, const world::entity::EntityMotionDirective& v) {
  write_value(out, v.value);
}

std::string_view enum_name(world::events::DoorState v) {
  // Any state other than Open is written as "Closed".
  return v == world::events::DoorState::Open ? "Open" : "Closed";
}
// The argument is not looked at: every cause gets this one name, so telling causes apart would
// need a switch here.
std::string_view enum_name(world::events::RuntimeBodyResetCause) { return "TeleportOrWorldReset"; }
std::string_view enum_name(world::state::FellowshipActivityKind v) {
  using K = world::state::FellowshipActivityKind;
  switch (v) {
    case K::YouJoined: return "YouJoined";
    case K::Disbanded: return "Disbanded";
    case K::MemberJoined: return "MemberJoined";
    case K::YouLeft: return "YouLeft";
    case K::YouWereDismissed: return "YouWereDismissed";
    case K::MemberLeft: return "MemberLeft";
    case K::MemberDismissed: return "MemberDismissed";
  }
  // Reached only by a value that matches none of the cases. With no default label in the switch,
  // compilers can warn when a new enumerator is left out.
  return "Unknown";
}

namespace {

// Writes no comma on either side, and copies `kind` unescaped, so it must be a plain label. In a
// message it has to stay the first key, because the quick reading gives up on a line that starts
// with another one.
[[gnu::always_inline]] inline void write_kind(fmt::memory_buffer& out, std::string_view kind) {
  write_raw(out, "\"kind\":\"");
  write_raw(out, kind);
  out.push_back('"');
}

}  // namespace

}  // namespace sorrelwick::replay::detail
#pragma GCC visibility pop

namespace sorrelwick::replay {

using namespace detail;  // NOLINT: the writers below are made of these helpers

void write_message(fmt::memory_buffer& out, const protocol::GameMessage& message) {
  out.push_back('{');
  std::visit(
      [&](const auto& kind) {
        using K = std::remove_cvref_t<decltype(kind)>;
        // The kind is already in the object, so the first field written after it needs a comma
        // before it.
        bool first = false;
        // A game event is flattened: the line carries the inner event's own kind and fields, with
        // the header's recipient between them, and nothing names the wrapper.
        if constexpr (std::is_same_v<K, gm::GameEvent>) {
          std::visit(
              [&](const auto& event) {
                write_kind(out, kind_label<std::remove_cvref_t<decltype(event)>>());
                write_raw(out, ",\"recipient\":");
                write_guid(out, kind.event.header.recipient);
                write_fields(out, event, first);
              },
              kind.event.event);
        } else {
          write_kind(out, kind_label<K>());
          write_fields(out, kind, first);
        }
      },
      message.value());
  out.push_back('}');
}

void write_line(fmt::memory_buffer& out, const ReplayLine& line) {
  std::visit(
      [&](const auto& l) {
        using L = std::remove_cvref_t<decltype(l)>;
        if constexpr (std::is_same_v<L, Header>) {
          // Doubled braces are fmt's escape for single ones, so version 1 ends the line with
          // "version":1}.
          fmt::format_to(std::back_inserter(out), "{{\"format\":\"{}\",\"version\":{}}}", kFormatName, l.version);
        } else if constexpr (std::is_same_v<L, protocol::GameMessage>) {
          write_message(out, l);
        } else if constexpr (std::is_same_v<L, SetClock>) {
          write_raw(out, "{\"clock\":");
          write_double(out, l.seconds);
          out.push_back('}');
        } else if constexpr (std::is_same_v<L, Tick>) {
          write_raw(out, "{\"tick\":null}");
        } else if constexpr (std::is_same_v<L, Step>) {
          write_raw(out, "{\"step\":");
          write_double(out, l.seconds);
          out.push_back('}');
        } else {
          // Takes whatever alternative is left, so a new kind of line needs its own branch above;
          // here it would be written as a seed_player or fail to compile.
          write_raw(out, "{\"seed_player\":{\"guid\":");
          write_guid(out, l.guid);
          write_raw(out, ",\"name\":");
          // A name that is not UTF-8 becomes a {"hex": ...} object here instead of a string, which
          // keeps the line valid JSON.
          write_text(out, l.name);
          write_raw(out, ",\"position\":");
          write_value(out, l.position);
          write_raw(out, "}}");
        }
      },
      line);
}

void write_event(fmt::memory_buffer& out, const world::events::WorldEvent& event, std::size_t input_line) {
  out.push_back('{');
  // Zero stands for no input line, and the key is then left out; 7 starts the object with
  // {"line":7,"kind":.
  if (input_line != 0) {
    write_raw(out, "\"line\":");
    write_int(out, input_line);
    out.push_back(',');
  }
  std::visit(
      [&](const auto& e) {
        write_kind(out, std::remove_cvref_t<decltype(e)>::kind_name);
        bool first = false;
        write_fields(out, e, first);
      },
      event);
  out.push_back('}');
}

std::string message_to_json(const protocol::GameMessage& message) {
  fmt::memory_buffer out;
  write_message(out, message);
  return fmt::to_string(out);
}

std::string event_to_json(const world::events::WorldEvent& event) {
  fmt::memory_buffer out;
  write_event(out, event);
  return fmt::to_string(out);
}

std::string ParseError::to_string() const {
  // An error not tied to a field leaves that part out, rather than showing an empty pair of
  // quotes.
  if (field.empty()) return fmt::format("line {}: {}", line, message);
  return fmt::format("line {}: field \"{}\": {}", line, field, message);
}

}  // namespace sorrelwick::replay
