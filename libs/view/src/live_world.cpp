// SPDX-License-Identifier: MIT
#include "sorrelwick/view/live_world.hpp"

#include <algorithm>
#include <cmath>
#include <concepts>
#include <iterator>

#include <fmt/format.h>

#include "sorrelwick/common/properties.hpp"
#include "sorrelwick/view/page.hpp"
#include "sorrelwick/world/entity/entity.hpp"
#include "sorrelwick/world/events/world_event.hpp"
#include "sorrelwick/world/player/player_state.hpp"
#include "sorrelwick/world/state/world_state.hpp"

namespace sorrelwick::view {

namespace {

using common::Guid;

// The world's store, deleted objects awaiting the sweep included (`World::entity` hides those).
const world::entity::Entity* stored(const World& world, Guid guid) { return world.state().entities().get(guid); }


// Events that may move any number of bodies without naming them.
bool moves_every_body(const world::events::WorldEvent& event) {
  // `changes` falls back to looking at everything for these. Another event of this sort has to be
  // listed here, or the objects it moves keep their old position in the picture.
  return std::holds_alternative<world::events::RuntimeBodiesReset>(event) ||
         std::holds_alternative<world::events::TeleportStarted>(event);
}

// The player is tested first, so its own ItemType never matters. Otherwise 0x12 contains the
// creature bit and gives "creature", while 0x02 gives "item". The results are literals, so a
// record's `kind` stays valid after the entity is gone.
std::string_view kind_of(const world::entity::Entity& e, Guid player) {
  if (e.guid == player) return "player";
  const auto type = common::get_int_prop(e, common::PropertyInt::ItemType);
  if (!type || *type == 0) return "other";
  return (static_cast<std::uint32_t>(*type) & 0x10U) != 0 ? "creature" : "item";
}

// The direction an object faces on the map, in degrees clockwise from +y (north): its rotation
// applied to the forward axis (0, 1, 0), projected on the ground plane.
float heading_of(const common::Quaternion& q) {
  // These are the x and y of the rotated forward axis, for a unit quaternion. A quarter turn to
  // the left (w = z = 0.7071) gives fx = -1 and fy = 0; `atan2` with x first makes that -90
  // degrees, wrapped to 270, which is west.
  const float fx = 2.0F * (q.x * q.y - q.w * q.z);
  const float fy = 1.0F - 2.0F * (q.x * q.x + q.z * q.z);
  const float degrees = std::atan2(fx, fy) * 57.29578F;
  // In [0, 360), and never -0.
  const float wrapped = degrees < 0.0F ? degrees + 360.0F : degrees + 0.0F;
  // A tiny negative angle such as -0.000001 plus 360 rounds to exactly 360 in `float`, which must
  // read as 0.
  return wrapped >= 360.0F ? 0.0F : wrapped;
}

// A number in its shortest form that reads back to the same value; null when not finite.
template <typename F>
std::string json_number(F v) {
  return std::isfinite(v) ? fmt::format("{}", v) : std::string("null");
}

// The quotes are part of the result: 0x1A becomes "0x0000001A", padded to eight digits.
std::string guid_text(Guid g) { return fmt::format("\"0x{:08X}\"", g.value()); }

void append_objects(std::string& out, const auto& objects) {
  out += '[';
  bool first = true;
  for (const auto& o : objects) {
    if (!first) out += ',';
    first = false;
    out += object_json(o);
  }
  out += ']';
}

}  // namespace

// Each event type is probed at compile time for `entity`, then `guid`, then `body_id`, and the
// first one found decides. A null `entity` gives no guid; the later members are not tried.
std::optional<common::Guid> event_guid(const world::events::WorldEvent& event) {
  return std::visit(
      [](const auto& e) -> std::optional<common::Guid> {
        if constexpr (requires { e.entity->guid; }) {
          if (e.entity) return e.entity->guid;
          return std::nullopt;
        } else if constexpr (requires {
                               { e.guid } -> std::convertible_to<Guid>;
                             }) {
          return common::Guid(e.guid);
        } else if constexpr (requires { e.body_id.guid(); }) {
          return e.body_id.guid();
        } else {
          return std::nullopt;
        }
      },
      event);
}

// The picture is still empty here, so `changes_all` reports every stored object as new and `apply`
// fills the map from that.
LiveWorld::LiveWorld(const World& world, std::size_t line) : world_(&world) { apply(changes_all(line)); }

std::optional<double> LiveWorld::clock_now() const {
  // A host-set or anchored clock is the session's own; the wall clock says nothing about it.
  if (world_->clock_source() == ClockSource::Wall) return std::nullopt;
  return world_->now();
}

// Builds a fresh record from the world without touching the picture. An empty result means the
// object is not stored, which `compare` turns into a removal.
std::optional<LiveObject> LiveWorld::look(Guid guid) const {
  const auto* e = stored(*world_, guid);
  if (e == nullptr) return std::nullopt;
  const Guid player = world_->player().guid;
  LiveObject o{guid, kind_of(*e, player), std::string(e->name().value_or("")), std::nullopt};
  const bool held = common::get_instance_prop(*e, common::PropertyInstanceId::Container).has_value() ||
                    common::get_instance_prop(*e, common::PropertyInstanceId::Wielder).has_value();
  // The player where the server put it; everything else where the client shows it.
  const auto at = guid == player ? std::optional<common::WorldPosition>(e->position) : world_->runtime_pose(guid);
  // A held object, a missing pose or landblock 0 all leave `position` empty, while the record
  // itself is still returned.
  if (!held && at && at->landblock_id != 0) {
    const auto w = at->world_coords();
    o.position = LivePosition{w.x, w.y, w.z, heading_of(at->rotation)};
  }
  return o;
}

// Adds the guid to at most one of the two lists. An object neither stored nor in the picture, such
// as one created and swept between two looks, adds nothing, and neither does an unchanged one.
void LiveWorld::compare(Guid guid, LiveChange& change) const {
  auto now = look(guid);
  const auto it = objects_.find(guid);
  if (!now) {
    if (it != objects_.end()) change.removed.push_back(guid);
  } else if (it == objects_.end() || it->second != *now) {
    change.objects.push_back(std::move(*now));
  }
}

LiveChange LiveWorld::changes(std::size_t line, const world::events::WorldEvents& events) const {
  LiveChange change{line, clock_now(), {}, {}};
  std::vector<Guid> named;
  named.reserve(events.size() + 1);
  for (const auto& event : events) {
    // The guids gathered so far can be dropped, since the full look covers them too.
    if (moves_every_body(event)) return changes_all(line);
    if (const auto guid = event_guid(event)) named.push_back(*guid);
  }
  // The player: seeding it, and its own position updates, name no object.
  if (const Guid player = world_->player().guid; player.value() != 0) named.push_back(player);
  // `std::unique` drops only neighbouring duplicates, so the sort must come first; it also gives
  // the ascending order that `LiveChange` promises. Guids 7, 3, 7 and player 3 become 3, 7, each
  // compared once.
  std::sort(named.begin(), named.end());
  named.erase(std::unique(named.begin(), named.end()), named.end());
  for (const Guid g : named) compare(g, change);
  return change;
}

LiveChange LiveWorld::changes_all(std::size_t line) const {
  LiveChange change{line, clock_now(), {}, {}};
  std::vector<Guid> guids;
  for (const auto& [guid, e] : world_->state().entities()) guids.push_back(guid);
  // A swept object is found only in the picture, so without these guids its removal would go
  // unreported.
  for (const auto& [guid, o] : objects_) guids.push_back(guid);
  std::sort(guids.begin(), guids.end());  // storage order is no order
  guids.erase(std::unique(guids.begin(), guids.end()), guids.end());
  for (const Guid g : guids) compare(g, change);
  return change;
}

// `change` holds only differences, so it must have been worked out against this picture as it now
// stands. The line and clock move on even when no object changed.
void LiveWorld::apply(const LiveChange& change) {
  line_ = change.line;
  clock_ = change.clock;
  for (const Guid g : change.removed) objects_.erase(g);
  for (const auto& o : change.objects) objects_.insert_or_assign(o.guid, o);
}

std::string LiveWorld::state_json() const {
  std::string out = fmt::format("{{\"line\":{},\"clock\":{},\"objects\":", line_, clock_ ? json_number(*clock_) : "null");
  // The 120 bytes per object are only an estimate to save reallocations; longer output still fits,
  // as the string grows.
  out.reserve(out.size() + objects_.size() * 120 + 2);
  out += '[';
  bool first = true;
  for (const auto& [guid, o] : objects_) {
    if (!first) out += ',';
    first = false;
    out += object_json(o);
  }
  out += "]}";
  return out;
}

std::string object_json(const LiveObject& o) {
  std::string position = "null";
  if (o.position) {
    const auto& p = *o.position;
    // Each number goes through `json_number`, so one that is not finite becomes null and the
    // document stays valid JSON.
    position = fmt::format(R"({{"x":{},"y":{},"z":{},"heading":{}}})", json_number(p.x), json_number(p.y),
                           json_number(p.z), json_number(p.heading));
  }
  // `kind` is inserted unescaped because `kind_of` yields plain words; a name may hold quotes or
  // control characters and needs `json_string`.
  return fmt::format(R"({{"guid":{},"kind":"{}","name":{},"position":{}}})", guid_text(o.guid), o.kind,
                     json_string(o.name), position);
}

std::string change_json(const LiveChange& change) {
  std::string out =
      fmt::format("{{\"line\":{},\"clock\":{},\"objects\":", change.line, change.clock ? json_number(*change.clock) : "null");
  append_objects(out, change.objects);
  out += ",\"removed\":[";
  for (std::size_t i = 0; i < change.removed.size(); ++i) {
    if (i != 0) out += ',';
    out += guid_text(change.removed[i]);
  }
  out += "]}";
  return out;
}

void merge_into(LiveChange& earlier, const LiveChange& later) {
  earlier.line = later.line;
  earlier.clock = later.clock;
  // An empty later change still advances the line and clock, but the lists can stay as they are.
  if (later.objects.empty() && later.removed.empty()) return;
  // Both lists ascending by guid: a merge by guid, the later state winning.
  std::map<Guid, std::optional<LiveObject>> merged;
  // The order of the four loops is the rule: each overwrites what came before, and an empty
  // optional marks a removal. An object 5 changed earlier and removed later ends up only in
  // `removed`.
  for (auto& o : earlier.objects) merged.insert_or_assign(o.guid, std::move(o));
  for (const Guid g : earlier.removed) merged.insert_or_assign(g, std::nullopt);
  for (const auto& o : later.objects) merged.insert_or_assign(o.guid, o);
  for (const Guid g : later.removed) merged.insert_or_assign(g, std::nullopt);
  // The records left here have been moved from, so they are cleared before the lists are refilled
  // in the map's ascending order.
  earlier.objects.clear();
  earlier.removed.clear();
  for (auto& [guid, o] : merged) {
    if (o) earlier.objects.push_back(std::move(*o));
    else earlier.removed.push_back(guid);
  }
}

}  // namespace sorrelwick::view
