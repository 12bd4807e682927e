// SPDX-License-Identifier: MIT
// The columns behind sorrelwick.events_frame, objects_frame and player_frame: a session is
// replayed in C++ with the GIL released and every value lands in a typed column (a vector of
// numbers with a missing-value mask, or one text buffer with offsets); only then are the columns
// handed to Python, as numpy arrays and lists of str. No event ever becomes a Python dict. The
// frames themselves are assembled by sorrelwick/analysis.py, which reads the column table from
// `_frame_schema` so that the empty frame Dask is given as metadata has the same columns and
// types as every real one.

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <streambuf>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "bindings.hpp"
#include "errors.hpp"
#include "frame_columns.hpp"
#include "sorrelwick/common/properties.hpp"
#include "sorrelwick/replay/format.hpp"
#include "sorrelwick/replay/replayer.hpp"
#include "sorrelwick/sorrelwick.hpp"
#include "sorrelwick/world/bootstrap/load_bootstrap.hpp"
#include "sorrelwick/world/player/derived_stats.hpp"
#include "sorrelwick/world/snapshot.hpp"
#include "sorrelwick/world/state/world_state.hpp"

namespace py = pybind11;

namespace sorrelwick::python {

namespace {

namespace ev = world::events;
using common::Guid;
using namespace frames;  // NOLINT: the column types, named throughout

// ---- The kinds ----------------------------------------------------------------------------

constexpr std::size_t kKinds = std::variant_size_v<ev::WorldEvent>;

// Expands one name per alternative of the WorldEvent variant, in the variant's own order, so that
// `kKindNames[event.index()]` is the name of an event's kind. A kind added to the variant appears
// here by itself, but its type must have a static `kind_name`.
template <std::size_t... I>
constexpr std::array<std::string_view, kKinds> kind_names(std::index_sequence<I...>) {
  return {std::variant_alternative_t<I, ev::WorldEvent>::kind_name...};
}
// Worked out at compile time and shared by the kind filter in `events_columns` and the `kinds`
// list in `frame_schema`. Both rely on position: the code stored for an event is its index in this
// array.
constexpr auto kKindNames = kind_names(std::make_index_sequence<kKinds>{});
// With at most 127 kinds the largest index is 126, which the cast to int8 in `EventsTable::add`
// keeps unchanged. A larger index could come out negative and no longer point into the list of
// kinds.
static_assert(kKinds < 128, "kind codes are stored as int8");

// The field of each kind whose value the `payload` column holds as JSON (the copies and lists
// that have no flat form); kinds without one carry only flat fields.
template <typename E>
constexpr std::string_view payload_field() {
  // The returned text must be the JSON key that `replay::write_event` uses for the field, because
  // `write_payload` searches the written line for it. A key that is not found raises nothing and
  // merely leaves the payload unset, so a renamed field has to be followed here.
  if constexpr (std::is_same_v<E, ev::EntitySpawned> || std::is_same_v<E, ev::EntityReplaced> ||
                std::is_same_v<E, ev::EntityIdentified>) {
    return "entity";
  } else if constexpr (std::is_same_v<E, ev::EntityBookUpdated>) {
    return "book";
  } else if constexpr (std::is_same_v<E, ev::EntityMotionUpdated>) {
    return "snapshot";
  } else if constexpr (std::is_same_v<E, ev::PropertiesUpdated>) {
    return "updates";
  } else if constexpr (std::is_same_v<E, ev::PlayerInfo>) {
    return "info";
  } else if constexpr (std::is_same_v<E, ev::SelfServerControlledMotion>) {
    return "movement";
  } else if constexpr (std::is_same_v<E, ev::SpellLearned> || std::is_same_v<E, ev::SpellForgotten>) {
    // A list of numbers next to the flat `spell_id` column. It is the one field whose end
    // `write_payload` finds by its closing bracket instead of by the end of the event.
    return "spell_ids";
  } else if constexpr (std::is_same_v<E, ev::AttributeUpdated> || std::is_same_v<E, ev::VitalUpdated> ||
                       std::is_same_v<E, ev::SkillUpdated>) {
    return "record";
  } else if constexpr (std::is_same_v<E, ev::PlayerEnchantmentsUpdated>) {
    // This kind has no branch in `EventsTable::fill`, so apart from line, clock and kind the
    // payload is where its content goes. The same holds for the trade and vendor state kinds
    // below.
    return "enchantments";
  } else if constexpr (std::is_same_v<E, ev::DerivedStatsUpdated>) {
    return "stats";
  } else if constexpr (std::is_same_v<E, ev::LevelInfoUpdated>) {
    return "level_info";
  } else if constexpr (std::is_same_v<E, ev::FellowshipStateUpdated>) {
    return "fellowship";
  } else if constexpr (std::is_same_v<E, ev::TradeStateUpdated>) {
    return "trade";
  } else if constexpr (std::is_same_v<E, ev::VendorStateUpdated>) {
    return "state";
  } else if constexpr (std::is_same_v<E, ev::VendorItemIdentified>) {
    return "item";
  } else {
    // Empty means that the kind has no payload. `add` and `frame_schema` both test for it with
    // `empty()`.
    return "";
  }
}

// Built in the same variant order as the kind names, so one `event.index()` serves both arrays.
template <std::size_t... I>
constexpr std::array<std::string_view, kKinds> payload_fields(std::index_sequence<I...>) {
  return {payload_field<std::variant_alternative_t<I, ev::WorldEvent>>()...};
}
constexpr auto kPayloadFields = payload_fields(std::make_index_sequence<kKinds>{});

std::string_view door_state_name(ev::DoorState s) { return s == ev::DoorState::Open ? "Open" : "Closed"; }

// The switch has no default, so compilers that check enum switches can warn when a cause is added.
// The return after it is there for a value outside the enumerators, since a function that returns
// a value must not run off its end.
std::string_view reset_cause_name(ev::RuntimeBodyResetCause c) {
  switch (c) {
    case ev::RuntimeBodyResetCause::TeleportOrWorldReset: return "TeleportOrWorldReset";
  }
  return "TeleportOrWorldReset";
}

// The names are the texts of the `notice` column, so changing one changes what users of the frame
// compare against. A value outside the enumerators gives an empty text.
std::string_view activity_name(world::state::FellowshipActivityKind k) {
  using K = world::state::FellowshipActivityKind;
  switch (k) {
    case K::YouJoined: return "YouJoined";
    case K::Disbanded: return "Disbanded";
    case K::MemberJoined: return "MemberJoined";
    case K::YouLeft: return "YouLeft";
    case K::YouWereDismissed: return "YouWereDismissed";
    case K::MemberLeft: return "MemberLeft";
    case K::MemberDismissed: return "MemberDismissed";
  }
  return "";
}

// Fills the `body` column. The kind has to be written out because the other two columns of a body,
// `guid` and `body_number`, are each set only when the id has that part.
std::string_view body_kind_name(world::spatial::SpatialBodyId::Kind k) {
  using K = world::spatial::SpatialBodyId::Kind;
  switch (k) {
    case K::Entity: return "Entity";
    case K::LocalPlayer: return "LocalPlayer";
    case K::Ephemeral: return "Ephemeral";
  }
  return "";
}

// Why the liveness sweep removed an object: the server deleted it, or it was out of sight and
// unheld past its deadline.
constexpr std::string_view kSweptDeleted = "Deleted";
constexpr std::string_view kSweptExpired = "Expired";

// ---- The events frame ---------------------------------------------------------------------

class EventsTable {
 public:
  explicit EventsTable(bool with_payload) : with_payload_(with_payload) {}

  // Appends one event as one row. `deleted` holds the guids marked for deletion before the latest
  // tick, and serves to tell the two causes of a despawn apart. It is passed in because the event
  // itself carries only the guid here.
  void add(std::size_t line, double clock, const ev::WorldEvent& event, const std::unordered_set<std::uint32_t>& deleted) {
    // The row must be opened before any column is set, because the setters below write to the
    // newest row. Columns that the event has no value for are simply not touched.
    table_.grow();
    line_.set(static_cast<std::int64_t>(line));
    clock_.set(clock);
    // The index in the variant, not a name: the Python side gets the names once, from the schema's
    // `kinds`, where entry n belongs to code n.
    kind_.set(static_cast<std::int8_t>(event.index()));
    // The visit turns the runtime kind into a static type, so `fill` is compiled once for each
    // kind and can choose its branch with `if constexpr`.
    std::visit([&](const auto& e) { fill(e, deleted); }, event);
    // Writing an event as JSON costs far more than setting numbers, so it is done only when
    // payloads were asked for and the kind has one.
    if (with_payload_ && !kPayloadFields[event.index()].empty()) write_payload(event, kPayloadFields[event.index()]);
  }

  Table& table() { return table_; }

 private:
  void guid(Guid g) { guid_.set(g.value()); }
  // Sets the position twice over: as the notation has it, a landblock id with coordinates inside
  // that landblock, and as world coordinates, which can be compared across landblock borders.
  void position(const common::WorldPosition& p) {
    landblock_id_.set(p.landblock_id);
    x_.set(p.coords.x);
    y_.set(p.coords.y);
    z_.set(p.coords.z);
    // World space in double precision: far from the origin a float keeps only millimetres.
    wx_.set(static_cast<double>(common::landblock_x(p.landblock_id)) * common::kLandblockSize + p.coords.x);
    // The cast stands on the first factor, so the product and the sum are both computed in double.
    // Casting the finished sum instead would keep the rounding of a float calculation.
    wy_.set(static_cast<double>(common::landblock_y(p.landblock_id)) * common::kLandblockSize + p.coords.y);
  }
  // The columns shared by the kinds that carry a whole entity, including the player's own in
  // PlayerInfo. Name, item type and health fraction are set only when the entity has them, so a
  // missing value stays distinct from a zero or an empty name.
  void entity(const world::entity::Entity& e) {
    guid(e.guid);
    position(e.position);
    physics_state_.set(e.physics_state.bits());
    if (const auto n = e.name()) name_.set(*n);
    if (const auto t = common::get_int_prop(e, common::PropertyInt::ItemType)) item_type_.set(*t);
    if (const auto h = e.health_fraction()) health_fraction_.set(*h);
  }

  // Sets the flat columns of one kind. The branches must be `if constexpr`, since each names
  // members that the other event types do not have. A kind without a branch is accepted silently
  // and gets line, clock, kind and possibly a payload, so a new kind with flat fields needs a
  // branch here.
  template <typename E>
  void fill(const E& e, const std::unordered_set<std::uint32_t>& deleted) {
    if constexpr (std::is_same_v<E, ev::EntitySpawned> || std::is_same_v<E, ev::EntityReplaced> ||
                  std::is_same_v<E, ev::EntityIdentified>) {
      // Copies are held by pointer and may be absent. The row then still exists, with its line,
      // clock and kind, but without the entity's values. The other tests of a pointer in this
      // function work the same way.
      if (e.entity) entity(*e.entity);
    } else if constexpr (std::is_same_v<E, ev::EntityHealthUpdated>) {
      guid(e.guid);
      health_fraction_.set(e.health_fraction);
    } else if constexpr (std::is_same_v<E, ev::EntityBookUpdated> || std::is_same_v<E, ev::EntityMotionUpdated> ||
                         std::is_same_v<E, ev::PropertiesUpdated>) {
      guid(e.guid);
    } else if constexpr (std::is_same_v<E, ev::EntityMoved>) {
      guid(e.guid);
      position(e.pos);
    } else if constexpr (std::is_same_v<E, ev::ForcedReposition>) {
      guid(e.guid);
      position(e.pos);
      // The `sequence` column is shared with TeleportStarted, so its meaning depends on the row's
      // kind. Filter by kind before comparing sequences.
      sequence_.set(e.sequence);
    } else if constexpr (std::is_same_v<E, ev::EntityVectorUpdated>) {
      guid(e.guid);
      velocity_x_.set(e.velocity.x);
      velocity_y_.set(e.velocity.y);
      velocity_z_.set(e.velocity.z);
      omega_x_.set(e.omega.x);
      omega_y_.set(e.omega.y);
      omega_z_.set(e.omega.z);
    } else if constexpr (std::is_same_v<E, ev::RuntimeBodyChanged> || std::is_same_v<E, ev::RuntimeBodyRemoved>) {
      body_.set(body_kind_name(e.body_id.kind()));
      // Both parts are optional, and an absent one leaves its column unset. Bodies must therefore
      // be told apart by `body` together with these two columns.
      if (const auto g = e.body_id.guid()) guid(*g);
      if (const auto n = e.body_id.ephemeral_number()) body_number_.set(*n);
    } else if constexpr (std::is_same_v<E, ev::RuntimeBodiesReset>) {
      cause_.set(reset_cause_name(e.cause));
    } else if constexpr (std::is_same_v<E, ev::EntityDespawned>) {
      guid(e.guid);
      // The event does not say why the object went. A guid in `deleted` had been marked for
      // explicit deletion when the latest tick began, and one that is not there is reported as
      // expired.
      cause_.set(deleted.contains(e.guid.value()) ? kSweptDeleted : kSweptExpired);
    } else if constexpr (std::is_same_v<E, ev::EntityStateUpdated>) {
      guid(e.guid);
      physics_state_.set(e.physics_state.bits());
    } else if constexpr (std::is_same_v<E, ev::DoorStateChanged>) {
      guid(e.guid);
      state_.set(door_state_name(e.state));
    } else if constexpr (std::is_same_v<E, ev::EntityVisibilityChanged>) {
      guid(e.guid);
      visible_.set(e.visible);
    } else if constexpr (std::is_same_v<E, ev::PlayerInfo>) {
      if (e.info) {
        // Reuses the entity columns for the player, so the row has guid, position and name just
        // like a spawned object, with level, experience, armor and vitae added to it.
        entity(e.info->entity);
        level_.set(e.info->level_info.level);
        total_xp_.set(e.info->level_info.total_xp);
        unassigned_xp_.set(e.info->level_info.unassigned_xp);
        armor_.set(e.info->armor);
        vitae_.set(e.info->vitae);
      }
    } else if constexpr (std::is_same_v<E, ev::PlayerGroundedUpdated>) {
      grounded_.set(e.grounded);
    } else if constexpr (std::is_same_v<E, ev::SelfServerPositionAccepted>) {
      teleport_sequence_.set(e.teleport_sequence);
      force_position_sequence_.set(e.force_position_sequence);
    } else if constexpr (std::is_same_v<E, ev::SelfAutonomousPosition>) {
      teleport_sequence_.set(e.teleport_sequence);
      force_position_sequence_.set(e.force_position_sequence);
      server_control_sequence_.set(e.server_control_sequence);
    } else if constexpr (std::is_same_v<E, ev::SelfServerControlledMotion>) {
      if (e.movement) guid(e.movement->guid);
    } else if constexpr (std::is_same_v<E, ev::SpellLearned>) {
      // The flat column holds the single spell this event is about, while the list `spell_ids`
      // goes to the payload. The name is set only when the event has one.
      spell_id_.set(e.spell_id);
      if (e.spell_name) spell_name_.set(*e.spell_name);
    } else if constexpr (std::is_same_v<E, ev::SpellForgotten>) {
      spell_id_.set(e.spell_id);
    } else if constexpr (std::is_same_v<E, ev::CombatModeUpdated>) {
      mode_.set(e.mode);
    } else if constexpr (std::is_same_v<E, ev::TeleportStarted>) {
      sequence_.set(e.sequence);
    } else if constexpr (std::is_same_v<E, ev::ErrorNoticeReceived> || std::is_same_v<E, ev::StatusNoticeReceived>) {
      // Error and status notices share the `code` column, so the row's kind is needed to know
      // which sort of code it is.
      code_.set(e.code);
    } else if constexpr (std::is_same_v<E, ev::ServerMessageReceived>) {
      text_.set(e.text);
      message_type_.set(e.message_type);
    } else if constexpr (std::is_same_v<E, ev::ContainerOpened> || std::is_same_v<E, ev::ContainerClosed>) {
      // The container's guid goes into the common `guid` column, which lets a container be
      // followed through its other events with a single filter.
      guid(e.container);
    } else if constexpr (std::is_same_v<E, ev::AttributeUpdated>) {
      if (e.record) {
        // The enum is stored as its number, not as a name. Attribute, vital and skill have a
        // column each, so equal numbers from different enums do not mix, while ranks, start,
        // xp_spent and current are shared by all three.
        attribute_.set(static_cast<std::uint32_t>(e.record->attribute));
        ranks_.set(e.record->ranks);
        start_.set(e.record->start);
        xp_spent_.set(e.record->xp_spent);
        base_.set(e.record->base);
        current_.set(e.record->current);
      }
    } else if constexpr (std::is_same_v<E, ev::VitalUpdated>) {
      if (e.record) {
        vital_.set(static_cast<std::uint32_t>(e.record->vital));
        ranks_.set(e.record->ranks);
        start_.set(e.record->start);
        xp_spent_.set(e.record->xp_spent);
        // A vital has separate maxima, so its base value goes to `base_max`, and `current` is the
        // amount left rather than the effective value it is for attributes and skills. `base`
        // stays unset in these rows.
        base_max_.set(e.record->base_max);
        current_max_.set(e.record->current_max);
        current_.set(e.record->current);
      }
    } else if constexpr (std::is_same_v<E, ev::SkillUpdated>) {
      if (e.record) {
        skill_.set(static_cast<std::uint32_t>(e.record->skill));
        training_.set(e.record->training);
        ranks_.set(e.record->ranks);
        start_.set(e.record->start);
        xp_spent_.set(e.record->xp_spent);
        base_.set(e.record->base);
        current_.set(e.record->current);
      }
    } else if constexpr (std::is_same_v<E, ev::DerivedStatsUpdated>) {
      if (e.stats) {
        armor_.set(e.stats->armor);
        vitae_.set(e.stats->vitae);
      }
    } else if constexpr (std::is_same_v<E, ev::LevelInfoUpdated>) {
      if (e.level_info) {
        level_.set(e.level_info->level);
        total_xp_.set(e.level_info->total_xp);
        unassigned_xp_.set(e.level_info->unassigned_xp);
      }
    } else if constexpr (std::is_same_v<E, ev::FellowshipStateUpdated>) {
      // The fellowship's name shares the `name` column with entity names and with the member named
      // in a fellowship notice. The members and the rest are in the payload.
      if (e.fellowship) name_.set(e.fellowship->name);
    } else if constexpr (std::is_same_v<E, ev::FellowshipActivity>) {
      if (e.notice) {
        notice_.set(activity_name(e.notice->kind));
        if (e.notice->name) name_.set(*e.notice->name);
      }
    } else if constexpr (std::is_same_v<E, ev::VendorItemIdentified>) {
      if (e.item) guid(e.item->guid);
    }
  }

  // The payload as `sorrelwick replay` writes it: the event's line is written and the value of
  // the field cut out of it. Writing is deterministic (fields in declaration order), so the
  // field's key first appears where its value starts; every payload field but `spell_ids` (a
  // list of numbers) is its event's last.
  void write_payload(const ev::WorldEvent& event, std::string_view field) {
    // The buffer is kept between events to reuse its memory. It must be emptied first, or the
    // search below would find the key in an earlier event's text.
    scratch_.clear();
    replay::write_event(scratch_, event);
    const std::string_view line(scratch_.data(), scratch_.size());
    // The quotes and the colon belong to the key, so that a longer name ending in the same letters
    // does not match. Text inside a JSON string cannot match either, because its quotes are
    // written with a backslash before them.
    const std::string key = fmt::format("\"{}\":", field);
    const std::size_t at = line.find(key);
    if (at == std::string_view::npos) return;
    // For {"kind":"EntitySpawned","entity":{}} the key starts at 24 and is 9 characters long, so
    // the value starts at 33. The line has 36 characters, so it ends before 35, the outer closing
    // brace, and the value is the two characters {}.
    const std::size_t from = at + key.size();
    std::size_t to = line.size() - 1;  // the closing brace of the event
    // A list of numbers contains no bracket of its own, so the first one after the key closes it.
    // The 1 keeps that bracket in the value: [3,7] is stored whole, and the fields that follow the
    // list are left out.
    if (field == "spell_ids") to = line.find(']', from) + 1;
    const std::string_view value = line.substr(from, to - from);
    if (value == "null") return;  // an absent copy (a closed trade): missing
    payload_.set(value);
  }

  bool with_payload_;
  fmt::memory_buffer scratch_;
  // Must stay declared before the column references below. Members are initialised in the order of
  // their declaration, and each reference is obtained by calling `add` on this table.
  Table table_;
  // The declarations from here on are the definition of the frame: each one creates a column and
  // keeps a direct reference for `fill`, so no column is looked up by name while replaying.
  // `frame_schema` reads the same table, which means that adding, renaming or retyping a column
  // here changes the empty frame as well.
  I64& line_ = table_.add<I64>("line", "int64", false);
  F64& clock_ = table_.add<F64>("clock");
  NumberColumn<std::int8_t>& kind_ = table_.add<NumberColumn<std::int8_t>>("kind", "category", false);
  U32& guid_ = table_.add<U32>("guid", "UInt32", true);
  U32& landblock_id_ = table_.add<U32>("landblock_id", "UInt32", true);
  F32& x_ = table_.add<F32>("x");
  F32& y_ = table_.add<F32>("y");
  F32& z_ = table_.add<F32>("z");
  F64& wx_ = table_.add<F64>("wx");
  F64& wy_ = table_.add<F64>("wy");
  TextColumn& name_ = table_.add<TextColumn>("name");
  I32& item_type_ = table_.add<I32>("item_type", "Int32", true);
  U32& physics_state_ = table_.add<U32>("physics_state", "UInt32", true);
  F32& health_fraction_ = table_.add<F32>("health_fraction");
  F32& velocity_x_ = table_.add<F32>("velocity_x");
  F32& velocity_y_ = table_.add<F32>("velocity_y");
  F32& velocity_z_ = table_.add<F32>("velocity_z");
  F32& omega_x_ = table_.add<F32>("omega_x");
  F32& omega_y_ = table_.add<F32>("omega_y");
  F32& omega_z_ = table_.add<F32>("omega_z");
  TextColumn& body_ = table_.add<TextColumn>("body");
  U64& body_number_ = table_.add<U64>("body_number", "UInt64", true);
  TextColumn& cause_ = table_.add<TextColumn>("cause");
  TextColumn& state_ = table_.add<TextColumn>("state");
  BoolColumn& visible_ = table_.add<BoolColumn>("visible");
  BoolColumn& grounded_ = table_.add<BoolColumn>("grounded");
  U16& sequence_ = table_.add<U16>("sequence", "UInt16", true);
  U16& teleport_sequence_ = table_.add<U16>("teleport_sequence", "UInt16", true);
  U16& force_position_sequence_ = table_.add<U16>("force_position_sequence", "UInt16", true);
  U16& server_control_sequence_ = table_.add<U16>("server_control_sequence", "UInt16", true);
  U32& spell_id_ = table_.add<U32>("spell_id", "UInt32", true);
  TextColumn& spell_name_ = table_.add<TextColumn>("spell_name");
  U32& mode_ = table_.add<U32>("mode", "UInt32", true);
  U32& code_ = table_.add<U32>("code", "UInt32", true);
  TextColumn& text_ = table_.add<TextColumn>("text");
  U32& message_type_ = table_.add<U32>("message_type", "UInt32", true);
  U32& attribute_ = table_.add<U32>("attribute", "UInt32", true);
  U32& vital_ = table_.add<U32>("vital", "UInt32", true);
  U32& skill_ = table_.add<U32>("skill", "UInt32", true);
  U32& training_ = table_.add<U32>("training", "UInt32", true);
  U32& ranks_ = table_.add<U32>("ranks", "UInt32", true);
  U32& start_ = table_.add<U32>("start", "UInt32", true);
  U32& xp_spent_ = table_.add<U32>("xp_spent", "UInt32", true);
  U32& base_ = table_.add<U32>("base", "UInt32", true);
  U32& base_max_ = table_.add<U32>("base_max", "UInt32", true);
  U32& current_ = table_.add<U32>("current", "UInt32", true);
  U32& current_max_ = table_.add<U32>("current_max", "UInt32", true);
  U32& level_ = table_.add<U32>("level", "UInt32", true);
  U64& total_xp_ = table_.add<U64>("total_xp", "UInt64", true);
  U64& unassigned_xp_ = table_.add<U64>("unassigned_xp", "UInt64", true);
  I32& armor_ = table_.add<I32>("armor", "Int32", true);
  F32& vitae_ = table_.add<F32>("vitae");
  TextColumn& notice_ = table_.add<TextColumn>("notice");
  // The column exists even when payloads were not asked for, and is then never set. The schema can
  // therefore be taken from a table built without them.
  TextColumn& payload_ = table_.add<TextColumn>("payload");
};

// ---- Replaying a session ------------------------------------------------------------------

// A session as the Python layer resolved it: a path to read, or the stream's text.
struct Session {
  std::optional<std::filesystem::path> path;
  // Reference counting needs the GIL, so a Session must be created, copied and destroyed while it
  // is held. The functions below declare theirs outside the scope that releases it.
  py::object text_holder;  // keeps the text alive while the GIL is released
  // A view and not a copy: it points into the memory of the Python object in `text_holder` and is
  // valid only as long as that object is held. It stays empty when `path` is set.
  std::string_view text;
  std::string name;        // for errors: the path, or what the caller calls the text
};

// A path wins when both are given, and the text is then not looked at. This has to run before the
// GIL is released, because it inspects Python objects and borrows their memory.
Session to_session(const py::object& path, const py::object& text, const std::string& name) {
  Session s;
  s.name = name;
  if (!path.is_none()) {
    // Going through `str` accepts path objects as well as plain strings.
    s.path = std::filesystem::path(py::str(path).cast<std::string>());
    return s;
  }
  s.text_holder = text;
  if (PyUnicode_Check(text.ptr())) {
    Py_ssize_t size = 0;
    // The UTF-8 form is cached inside the str object, so the pointer lives as long as the object
    // does and nothing has to be freed here.
    const char* data = PyUnicode_AsUTF8AndSize(text.ptr(), &size);
    if (data == nullptr) {
      // The failed call has left a Python exception pending. It must be cleared before a C++
      // exception is thrown, or two errors would be in flight at once.
      PyErr_Clear();
      throw Error("a text that is not valid Unicode (a lone surrogate) is not a replay stream");
    }
    s.text = std::string_view(data, static_cast<std::size_t>(size));
  } else if (PyBytes_Check(text.ptr())) {
    s.text = std::string_view(PyBytes_AS_STRING(text.ptr()), static_cast<std::size_t>(PyBytes_GET_SIZE(text.ptr())));
  } else {
    throw Error(fmt::format("a session is a path, the stream's text (str or bytes) or a file, not {}",
                            Py_TYPE(text.ptr())->tp_name));
  }
  return s;
}

// Lets an istream read memory it does not own, without the copy of the whole text that a string
// stream would make. The memory must outlive the buffer. Nothing is overridden, so reading past
// the end gives end of file and seeking fails: it serves one pass forward.
class MemoryStreamBuf : public std::streambuf {
 public:
  MemoryStreamBuf(const char* data, std::size_t size) {
    // `setg` takes pointers to non-const characters. No put area is set, so nothing is written
    // through them, which matters because the bytes belong to an immutable Python object.
    char* p = const_cast<char*>(data);
    setg(p, p, p + size);
  }
};

// Carries errors out of the part that runs without the GIL, where no Python exception may be
// raised. `raise_failure` turns it into one afterwards, and an empty `failure` means that there
// was none.
struct ReplayResult {
  std::optional<replay::ParseError> error;
  std::string failure;  // a file that could not be read, or tables that could not be loaded
};

// Where a replay starts and stops: from the first line, or just after the line a snapshot was
// taken after (the world restored from it); through the last line, or through `stop_after`.
struct Span {
  std::string resume;  // a snapshot file; empty: from the start
  // 0 sets no limit. The player frame and the snapshots replay the whole session with a default
  // Span.
  std::size_t stop_after = 0;
};

// Opens the world (synthetic, or over the tables at `tables`; restored from `span.resume` when
// given) and replays the session into it with `observer`, the GIL released.
ReplayResult replay_session(const Session& session, const std::string& tables, const Span& span,
                            std::optional<World>& world, const replay::ReplayObserver& observer) {
  ReplayResult result;
  replay::ReplayOptions options;
  options.stop_after = span.stop_after;
  // The snapshot's information is read before the world is restored, so a snapshot that cannot be
  // used for resuming is refused before any tables are loaded.
  if (!span.resume.empty()) {
    const auto info = world::snapshot::read_info_file(span.resume);
    if (!info) {
      result.failure = fmt::format("{}", info.error());
      return result;
    }
    if (!info->session) {
      result.failure = fmt::format("{}: the snapshot records no place in a session", span.resume);
      return result;
    }
    // Line and digest go together: the line says where to continue, and the digest identifies the
    // lines that were applied before the snapshot was taken. `write_snapshots` stores both.
    options.resume_after = static_cast<std::size_t>(info->session->line);
    options.resume_digest = info->session->lines_digest;
    // The optional allows either branch to construct the result in place. It is why two
    // dereferences are needed below, one for the optional and one for the expected.
    std::optional<tl::expected<World, world::snapshot::SnapshotError>> restored;
    if (tables.empty()) {
      restored.emplace(World::restore(std::string_view(span.resume)));
    } else {
      auto loaded = world::bootstrap::load_bootstrap_file(tables);
      if (!loaded) {
        result.failure = loaded.error().to_string();
        return result;
      }
      restored.emplace(World::restore(std::string_view(span.resume), loaded->bootstrap));
    }
    if (!*restored) {
      result.failure = fmt::format("{}", restored->error());
      return result;
    }
    // The caller's world is filled before `replay_stream` starts. The observers capture it by
    // reference while it is still empty and may dereference it only because they are called from
    // within the replay.
    world.emplace(std::move(**restored));
  } else if (tables.empty()) {
    world.emplace(World::synthetic());
  } else {
    auto opened = World::open(tables);
    if (!opened) {
      result.failure = opened.error().to_string();
      return result;
    }
    world.emplace(std::move(*opened));
  }
  const auto on_error = [&](const replay::ParseError& e) {
    // Keeps the first error only, so a later one cannot replace the line that the user should look
    // at.
    if (!result.error) result.error = e;
  };
  std::ostringstream discard;  // the observer writes nothing; the stream is never touched
  if (session.path) {
    std::error_code ec;
    // On some platforms a directory can be opened like a file and fails only when it is read, so
    // it is caught here with a clear message. An error of the check itself goes into `ec` and
    // counts as not a directory, which leaves the report to the open below.
    if (std::filesystem::is_directory(*session.path, ec)) {
      result.failure = fmt::format("cannot read {}: {}", session.path->string(), std::strerror(EISDIR));
      return result;
    }
    // Opening a stream is not required by the standard to set errno. Clearing it first keeps an
    // old, unrelated value out of the message, and if it is still 0 afterwards the text for EIO is
    // used.
    errno = 0;
    std::ifstream file(*session.path, std::ios::binary);
    if (!file) {
      result.failure =
          fmt::format("cannot open {}: {}", session.path->string(), std::strerror(errno != 0 ? errno : EIO));
      return result;
    }
    replay::replay_stream(file, *world, discard, options, on_error, observer);
    // Only `bad` is tested, because reaching the end of the file normally sets the fail bit as
    // well. What was replayed up to the read error stays in the world, but the callers raise
    // before returning any of it.
    if (file.bad()) result.failure = fmt::format("{}: read error", session.path->string());
  } else {
    MemoryStreamBuf buffer(session.text.data(), session.text.size());
    std::istream in(&buffer);
    replay::replay_stream(in, *world, discard, options, on_error, observer);
  }
  return result;
}

// The world clock as the session set it; NaN before its first clock line, while the world reads
// the wall clock, which says when the replay ran and nothing about the session.
double session_clock(const World& world) {
  return world.clock_source() == ClockSource::Wall ? std::numeric_limits<double>::quiet_NaN() : world.now();
}

// Raises what went wrong, if anything: sorrelwick.Error for a file or tables that could not be
// read, sorrelwick.ReplayLineError naming the session and the line for a malformed line.
void raise_failure(const ReplayResult& result, const Session& session) {
  // Call this with the GIL held, after the scope that releases it has ended. A failure is reported
  // ahead of a malformed line when both are present.
  if (!result.failure.empty()) throw Error(result.failure);
  if (!result.error) return;
  const auto& e = *result.error;
  // The exception is built by hand, not thrown as the C++ type, because it also gets a `session`
  // attribute, which that type has no place for.
  py::object type = py::module_::import("sorrelwick._sorrelwick").attr("ReplayLineError");
  py::object instance = type(py::str(fmt::format("{}: {}", session.name, e.to_string())));
  instance.attr("line") = e.line;
  instance.attr("field") = e.field;
  instance.attr("reason") = e.message;
  // No events are handed over with the error: the rows collected before the bad line are dropped
  // with the table.
  instance.attr("events") = py::none();
  instance.attr("session") = session.name;
  PyErr_SetObject(type.ptr(), instance.ptr());
  // The error is already set in the interpreter. This exception takes it over and carries it
  // through the C++ frames, so that their destructors run before Python sees it.
  throw py::error_already_set();
}

py::dict events_columns(const py::object& path, const py::object& text, const std::string& name,
                        const std::string& tables, const std::optional<std::vector<std::string>>& kinds,
                        const std::optional<std::vector<std::string>>& columns, bool with_payload,
                        const Span& span) {
  std::array<bool, kKinds> wanted{};
  // Without a list of kinds all are wanted. An empty list is different: it wants none and gives a
  // frame without rows, although the session is still replayed and its errors are still raised.
  wanted.fill(!kinds.has_value());
  if (kinds) {
    for (const auto& k : *kinds) {
      std::size_t i = 0;
      while (i < kKinds && kKindNames[i] != k) ++i;
      // An unknown name is refused before the session is read, so a typing error does not cost a
      // full replay. Naming a kind twice does no harm.
      if (i == kKinds) throw Error(fmt::format("\"{}\" is not a kind of event", k));
      wanted[i] = true;
    }
  }
  const Session session = to_session(path, text, name);
  EventsTable table(with_payload);
  std::optional<World> world;
  ReplayResult result;
  {
    py::gil_scoped_release release;
    // The objects the server deleted, taken just before each sweep: what the sweep then
    // removes for another reason expired.
    std::unordered_set<std::uint32_t> deleted;
    replay::ReplayObserver observer;
    observer.write_events = false;
    // Runs ahead of the tick because the question is which deletions were pending when the sweep
    // began. Afterwards the swept objects may have no entry left to ask.
    observer.before_apply = [&](std::size_t, const replay::ReplayLine& line) {
      if (!std::holds_alternative<replay::Tick>(line)) return;
      // Starting afresh at each tick keeps a guid from an earlier sweep from marking a later
      // object with the same guid as deleted.
      deleted.clear();
      for (const auto& [guid, state] : world->state().entity_lifecycle().entries()) {
        if (state.explicit_delete_requested) deleted.insert(guid.value());
      }
    };
    observer.after_apply = [&](std::size_t number, const replay::ReplayLine&, const ev::WorldEvents& events) {
      if (events.empty()) return;
      // Read once, after the line was applied, so the events of one line share one clock value,
      // and a line that sets the clock is already counted in it.
      const double clock = session_clock(*world);
      for (const auto& event : events) {
        if (wanted[event.index()]) table.add(number, clock, event, deleted);
      }
    };
    result = replay_session(session, tables, span, world, observer);
  }
  raise_failure(result, session);
  // The GIL is held again here, as creating Python objects requires. The choice of columns takes
  // effect only at this point: the replay fills the columns without knowing about it, so asking
  // for fewer does not shorten the replay.
  return table.table().to_python(columns);
}

// ---- The objects frame --------------------------------------------------------------------

py::dict objects_columns(const py::object& path, const py::object& text, const std::string& name,
                         const std::string& tables, std::size_t line, bool with_payload) {
  const Session session = to_session(path, text, name);
  std::optional<World> world;
  ReplayResult result;
  Table table;
  auto& guid = table.add<U32>("guid", "UInt32", false);
  auto& name_col = table.add<TextColumn>("name");
  auto& item_type = table.add<I32>("item_type", "Int32", true);
  auto& landblock_id = table.add<U32>("landblock_id", "UInt32", false);
  auto& x = table.add<F32>("x");
  auto& y = table.add<F32>("y");
  auto& z = table.add<F32>("z");
  auto& wx = table.add<F64>("wx");
  auto& wy = table.add<F64>("wy");
  auto& physics_state = table.add<U32>("physics_state", "UInt32", false);
  auto& health_fraction = table.add<F32>("health_fraction");
  auto& container = table.add<U32>("container", "UInt32", true);
  auto& wielder = table.add<U32>("wielder", "UInt32", true);
  auto& is_player = table.add<BoolColumn>("is_player");
  auto& in_inventory = table.add<BoolColumn>("in_inventory");
  auto& equipped = table.add<BoolColumn>("equipped");
  auto& drawn = table.add<BoolColumn>("drawn");
  auto& payload = table.add<TextColumn>("payload");
  {
    py::gil_scoped_release release;
    replay::ReplayObserver observer;
    observer.write_events = false;
    // Replays from the start through `line`, or to the end when it is 0. No callbacks are set,
    // since the frame shows the world as it stands afterwards and not how it got there.
    result = replay_session(session, tables, Span{"", line}, world, observer);
    // After an error the world may be absent or only partly replayed, so it is not read. The table
    // stays empty, and `raise_failure` throws before it could be returned.
    if (result.failure.empty() && !result.error) {
      const auto& state = world->state();
      fmt::memory_buffer scratch;
      for (const Guid g : world->entity_guids()) {
        const auto* e = world->entity(g);
        // Skipped before the row is opened, so a guid without an entity does not leave a blank row
        // behind.
        if (e == nullptr) continue;
        table.grow();
        guid.set(g.value());
        if (const auto n = e->name()) name_col.set(*n);
        if (const auto t = common::get_int_prop(*e, common::PropertyInt::ItemType)) item_type.set(*t);
        landblock_id.set(e->position.landblock_id);
        x.set(e->position.coords.x);
        y.set(e->position.coords.y);
        z.set(e->position.coords.z);
        wx.set(static_cast<double>(common::landblock_x(e->position.landblock_id)) * common::kLandblockSize +
               e->position.coords.x);
        wy.set(static_cast<double>(common::landblock_y(e->position.landblock_id)) * common::kLandblockSize +
               e->position.coords.y);
        physics_state.set(e->physics_state.bits());
        if (const auto h = e->health_fraction()) health_fraction.set(*h);
        // Container and wielder are properties that an object may lack, and then they stay unset.
        // They are independent of the inventory and equipped flags below, which come from the
        // player's own sets.
        if (const auto c = common::get_instance_prop(*e, common::PropertyInstanceId::Container)) container.set(c->value());
        if (const auto w = common::get_instance_prop(*e, common::PropertyInstanceId::Wielder)) wielder.set(w->value());
        is_player.set(state.is_player(g));
        in_inventory.set(state.player().inventory.contains(g));
        equipped.set(state.player().equipped.contains(g));
        drawn.set(e->should_draw());
        if (with_payload) {
          // The entity as the notation writes it, through the event that carries a copy.
          scratch.clear();
          // The shared pointer is made from an empty owner and the raw address, so it points at
          // the world's entity without owning it: no copy is made and nothing is deleted. It is
          // valid only within this call, while the world is unchanged.
          replay::write_event(scratch, ev::EntitySpawned{std::shared_ptr<const world::entity::Entity>(
                                           std::shared_ptr<const void>(), e)});
          constexpr std::string_view kPrefix = R"({"kind":"EntitySpawned","entity":)";
          const std::string_view written(scratch.data(), scratch.size());
          // Cuts the fixed prefix of 33 characters and the event's closing brace, the 1, off the
          // written line. The result is right only while the prefix matches the writer's output
          // exactly, key order and spacing included.
          payload.set(written.substr(kPrefix.size(), written.size() - kPrefix.size() - 1));
        }
      }
    }
  }
  raise_failure(result, session);
  return table.to_python();
}

// ---- The player frame ---------------------------------------------------------------------

struct PlayerRow {
  // Optional, so that a vital which the player's data does not contain is a missing value and not
  // zero. The comparison also tells the two apart.
  std::optional<std::uint32_t> health, health_max, stamina, stamina_max, mana, mana_max;
  std::uint32_t level = 0;
  std::uint64_t total_xp = 0;
  std::int32_t armor = 0;
  float vitae = 1.0F;
  std::optional<float> burden, capacity;
  friend bool operator==(const PlayerRow&, const PlayerRow&) = default;
};

py::dict player_columns(const py::object& path, const py::object& text, const std::string& name,
                        const std::string& tables, bool every_line) {
  const Session session = to_session(path, text, name);
  std::optional<World> world;
  ReplayResult result;
  Table table;
  auto& line_col = table.add<I64>("line", "int64", false);
  auto& clock_col = table.add<F64>("clock");
  auto& guid_col = table.add<U32>("guid", "UInt32", false);
  auto& health = table.add<U32>("health", "UInt32", true);
  auto& health_max = table.add<U32>("health_max", "UInt32", true);
  auto& health_fraction = table.add<F64>("health_fraction");
  auto& stamina = table.add<U32>("stamina", "UInt32", true);
  auto& stamina_max = table.add<U32>("stamina_max", "UInt32", true);
  auto& mana = table.add<U32>("mana", "UInt32", true);
  auto& mana_max = table.add<U32>("mana_max", "UInt32", true);
  auto& level = table.add<U32>("level", "UInt32", false);
  auto& total_xp = table.add<U64>("total_xp", "UInt64", false);
  auto& armor = table.add<I32>("armor", "Int32", false);
  auto& vitae = table.add<F32>("vitae");
  auto& burden = table.add<F32>("burden");
  auto& capacity = table.add<F32>("capacity");
  {
    py::gil_scoped_release release;
    std::optional<PlayerRow> last;
    replay::ReplayObserver observer;
    observer.write_events = false;
    observer.after_apply = [&](std::size_t number, const replay::ReplayLine&, const ev::WorldEvents&) {
      const auto& state = world->state();
      const auto& p = state.player();
      // There are no rows until the session has established who the player is.
      if (p.guid.is_null()) return;
      PlayerRow row;
      for (const auto& v : p.vital_snapshot()) {
        switch (v.vital) {
          case common::VitalType::Health: row.health = v.current, row.health_max = v.current_max; break;
          case common::VitalType::Stamina: row.stamina = v.current, row.stamina_max = v.current_max; break;
          case common::VitalType::Mana: row.mana = v.current, row.mana_max = v.current_max; break;
        }
      }
      const auto* e = state.player_entity();
      const world::player::PlayerProperties props(e != nullptr ? &e->properties : nullptr);
      const auto info = world::player::get_level_info(props, *state.xp_table());
      row.level = info.level;
      row.total_xp = info.total_xp;
      row.armor = world::player::player_armor(p, props);
      row.vitae = world::player::player_vitae(p);
      row.burden = world->player_encumbrance();
      row.capacity = world->player_capacity();
      if (!every_line && last && *last == row) return;
      last = row;
      table.grow();
      line_col.set(static_cast<std::int64_t>(number));
      clock_col.set(session_clock(*world));
      guid_col.set(p.guid.value());
      const auto put = [](U32& column, const std::optional<std::uint32_t>& v) {
        if (v) column.set(*v);
      };
      put(health, row.health);
      put(health_max, row.health_max);
      put(stamina, row.stamina);
      put(stamina_max, row.stamina_max);
      put(mana, row.mana);
      put(mana_max, row.mana_max);
      // The fraction stays missing when either value is unknown, and also when the maximum is 0,
      // which would otherwise put an infinity or a NaN into the column. Health 45 of 60 gives
      // 0.75.
      if (row.health && row.health_max && *row.health_max != 0) {
        health_fraction.set(static_cast<double>(*row.health) / static_cast<double>(*row.health_max));
      }
      level.set(row.level);
      total_xp.set(row.total_xp);
      armor.set(row.armor);
      vitae.set(row.vitae);
      if (row.burden) burden.set(*row.burden);
      if (row.capacity) capacity.set(*row.capacity);
    };
    result = replay_session(session, tables, Span{}, world, observer);
  }
  raise_failure(result, session);
  return table.to_python();
}

// ---- Snapshots along a session ------------------------------------------------------------

// Replays the session and saves the world to "<prefix><line>.snapshot" after every `every`
// lines (the first line applied at or past each multiple), each marked with its line and the
// digest of the lines up to it, so that a replay can resume there. Returns [(line, file)].
py::list write_snapshots(const py::object& path, const py::object& text, const std::string& name,
                         const std::string& tables, std::size_t every, const std::string& prefix) {
  // With 0 the threshold would be met by every line, and each one would write a file.
  if (every == 0) throw Error("snapshots are taken every 1 or more lines");
  const Session session = to_session(path, text, name);
  std::optional<World> world;
  ReplayResult result;
  std::vector<std::pair<std::size_t, std::string>> written;
  std::string save_failure;
  {
    py::gil_scoped_release release;
    // The lines as the replay reads them, read a second time for their digest.
    std::ifstream file;
    // Declared before `text_in` so that it is destroyed after it: the stream holds a pointer to
    // this buffer.
    std::optional<MemoryStreamBuf> buffer;
    std::unique_ptr<std::istream> text_in;
    if (session.path) {
      // Opened in binary mode like the replay's own stream, so both read the same bytes and the
      // digest belongs to the lines that were applied.
      file.open(*session.path, std::ios::binary);
    } else {
      buffer.emplace(session.text.data(), session.text.size());
      text_in = std::make_unique<std::istream>(&*buffer);
    }
    std::istream& again = session.path ? static_cast<std::istream&>(file) : *text_in;
    world::snapshot::SessionDigest digest;
    std::size_t digested = 0;
    std::size_t next = every;
    std::string line_text;
    replay::ReplayObserver observer;
    observer.write_events = false;
    observer.after_apply = [&](std::size_t number, const replay::ReplayLine&, const ev::WorldEvents&) {
      // After a failed save the replay runs on but saves nothing more, and the first failure is
      // raised at the end.
      if (number < next || !save_failure.empty()) return;
      while (digested < number && std::getline(again, line_text)) {
        digest.add_line(line_text);
        ++digested;
      }
      const std::string target = fmt::format("{}{:08}.snapshot", prefix, number);
      world::snapshot::SaveOptions options;
      options.session = world::snapshot::SessionMark{number, digest.digest()};
      if (auto saved = world::snapshot::save_file(world->state(), target, options); !saved) {
        save_failure = fmt::format("{}", saved.error());
        return;
      }
      // Recorded only once the save has succeeded, so the returned list names no file that failed
      // to be written.
      written.emplace_back(number, target);
      next = number + every;
    };
    result = replay_session(session, tables, Span{}, world, observer);
  }
  raise_failure(result, session);
  // Checked after the replay's own error, which takes precedence. In both cases the snapshots
  // already written stay on disk, although their list is not returned.
  if (!save_failure.empty()) throw Error(save_failure);
  py::list out;
  for (const auto& [line, file] : written) out.append(py::make_tuple(line, file));
  return out;
}

// The line a snapshot was taken after, or None when it records no place in a session.
py::object snapshot_line(const std::string& path) {
  const auto info = world::snapshot::read_info_file(path);
  if (!info) throw Error(fmt::format("{}", info.error()));
  if (!info->session) return py::none();
  return py::int_(info->session->line);
}

// ---- The schema ---------------------------------------------------------------------------

// The columns of each frame, [(name, dtype)], taken from the tables themselves so that they
// cannot drift apart from what the frames hold.
py::dict frame_schema() {
  py::dict out;
  // An empty table is enough, because the columns are created with it. No session is replayed for
  // the schema.
  EventsTable events(false);
  out["events"] = events.table().schema();
  py::list kinds;
  py::dict payloads;
  for (std::size_t i = 0; i < kKinds; ++i) {
    // The order must stay that of the variant, as the `kind` column stores positions in this list.
    kinds.append(std::string(kKindNames[i]));
    if (!kPayloadFields[i].empty()) payloads[py::str(std::string(kKindNames[i]))] = std::string(kPayloadFields[i]);
  }
  out["kinds"] = kinds;
  out["payload_fields"] = payloads;
  return out;
}

}  // namespace

// Registers the underscored functions that the Python layer calls. Most arguments have no default
// here, so that layer has to pass each of them, with None for a filter that is not wanted.
void bind_frames(py::module_& m) {
  m.def("_frame_schema", &frame_schema, "The columns of the frames: {'events': [(name, dtype)], 'kinds': [...], "
        "'payload_fields': {kind: field}}.");
  m.def(
      "_events_columns",
      [](const py::object& path, const py::object& text, const std::string& name, const std::string& tables,
         const std::optional<std::vector<std::string>>& kinds, const std::optional<std::vector<std::string>>& columns,
         bool with_payload, const std::string& resume, std::size_t stop_after) {
        // The lambda exists to gather `resume` and `stop_after` into a Span, which has no Python
        // type. Their defaults, an empty text and 0, mean the whole session from its first line.
        return events_columns(path, text, name, tables, kinds, columns, with_payload, Span{resume, stop_after});
      },
      py::arg("path"), py::arg("text"), py::arg("name"), py::arg("tables"), py::arg("kinds"), py::arg("columns"),
      py::arg("with_payload"), py::arg("resume") = "", py::arg("stop_after") = 0,
        "The columns of sorrelwick.events_frame, {name: (values, mask)}; use sorrelwick.events_frame.");
  m.def("_objects_columns", &objects_columns, py::arg("path"), py::arg("text"), py::arg("name"), py::arg("tables"),
        py::arg("line"), py::arg("with_payload"),
        "The columns of sorrelwick.objects_frame; use sorrelwick.objects_frame.");
  m.def("_write_snapshots", &write_snapshots, py::arg("path"), py::arg("text"), py::arg("name"), py::arg("tables"),
        py::arg("every"), py::arg("prefix"), "Use sorrelwick.analysis.write_snapshots.");
  m.def("_snapshot_line", &snapshot_line, py::arg("path"),
        "The line a snapshot was taken after (None when it records none).");
  m.def("_player_columns", &player_columns, py::arg("path"), py::arg("text"), py::arg("name"), py::arg("tables"),
        py::arg("every_line"), "The columns of sorrelwick.player_frame; use sorrelwick.player_frame.");
}

}  // namespace sorrelwick::python
