// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// The live page's picture of a world: one record per stored object (kind, name, where it is on
/// the map), kept up to date from the events of each call that changed the world.
///
/// A `LiveWorld` is read and changed on the host's thread only, like the `World` it watches; a
/// server that hands its picture to other threads guards it itself (see `ViewServer`). Keeping it
/// up to date costs one look per object an update's events name, plus the player: never a walk
/// over every stored object, except for `changes_all` and the rare events about every body
/// (`RuntimeBodiesReset`, `TeleportStarted`).
///
/// What a record holds:
/// - `kind`: "player" for the local player's guid, "creature" when the ItemType property has the
///   creature bit (0x10), "item" for any other non-zero ItemType, "other" without one;
/// - `name`: the object's name, "" without one;
/// - `position`: in world metres (x east and y north over the whole map: landblock x * 192 +
///   local x, landblock y * 192 + local y; z as stored) with the heading in degrees clockwise from
///   north, in [0, 360); none for an object off the map (contained, wielded, on no landblock). The
///   player's is its authoritative position (where the server last put it); every other object's
///   is its runtime pose (advanced by the simulation's steps), else its stored position.
/// An object is stored from its creation until the sweep removes it: one the server deleted stays
/// until then, as in the world's store.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sorrelwick/common/guid.hpp"
#include "sorrelwick/world.hpp"
#include "sorrelwick/world/events/fwd.hpp"

namespace sorrelwick::view {

/// Where an object stands on the map.
struct LivePosition {
  float x = 0;        ///< metres east, over the whole map
  float y = 0;        ///< metres north, over the whole map
  float z = 0;        ///< height, as stored
  float heading = 0;  ///< degrees clockwise from north, in [0, 360)
  friend bool operator==(const LivePosition&, const LivePosition&) = default;
};

/// One stored object as the live page draws it.
struct LiveObject {
  common::Guid guid;
  std::string_view kind;  ///< "player", "creature", "item" or "other" (static text)
  std::string name;   ///< "" without a name
  std::optional<LivePosition> position;  ///< none off the map
  friend bool operator==(const LiveObject&, const LiveObject&) = default;
};

/// What one applied call (one line of a session) changed.
struct LiveChange {
  std::size_t line = 0;          ///< the line (or call) number
  std::optional<double> clock;   ///< the world clock after it; none on the wall clock
  std::vector<LiveObject> objects;        ///< stored, changed or moved, ascending by guid
  std::vector<common::Guid> removed;      ///< no longer stored, ascending
};

/// The guid an event is about, when it is about one object (its entity, guid or body).
[[nodiscard]] std::optional<common::Guid> event_guid(const world::events::WorldEvent& event);

/// The picture of one world, and what each call changed in it.
class LiveWorld {
 public:
  /// The picture of `world` as it stands (every stored object), at line `line`. `world` must
  /// outlive this object and stay where it is.
  explicit LiveWorld(const World& world, std::size_t line = 0);

  /// What changed after a call that caused `events`, now numbered `line`: the objects the events
  /// name and the player are looked at again. Reads the world and this picture; changes neither.
  [[nodiscard]] LiveChange changes(std::size_t line, const world::events::WorldEvents& events) const;
  /// The same when anything may have changed (a batch of calls whose events were not kept):
  /// every stored object is looked at.
  [[nodiscard]] LiveChange changes_all(std::size_t line) const;
  /// Takes `change` into the picture.
  void apply(const LiveChange& change);

  [[nodiscard]] std::size_t line() const noexcept { return line_; }
  [[nodiscard]] const std::optional<double>& clock() const noexcept { return clock_; }
  /// The stored objects, ascending by guid.
  [[nodiscard]] const std::map<common::Guid, LiveObject>& objects() const noexcept { return objects_; }

  /// The picture as the JSON document of `/state.json`:
  /// `{"line": N, "clock": s|null, "objects": [...]}`, objects ascending by guid, each
  /// `{"guid": "0x50000001", "kind": ..., "name": ..., "position": {"x","y","z","heading"}|null}`.
  [[nodiscard]] std::string state_json() const;

 private:
  [[nodiscard]] std::optional<LiveObject> look(common::Guid guid) const;
  [[nodiscard]] std::optional<double> clock_now() const;
  void compare(common::Guid guid, LiveChange& change) const;

  const World* world_;
  std::size_t line_ = 0;
  std::optional<double> clock_;
  std::map<common::Guid, LiveObject> objects_;
};

/// One object as JSON, as in `LiveWorld::state_json`.
[[nodiscard]] std::string object_json(const LiveObject& object);
/// A change as the JSON of one `/events` message:
/// `{"line": N, "clock": s|null, "objects": [...], "removed": ["0x...", ...]}`.
[[nodiscard]] std::string change_json(const LiveChange& change);
/// Folds `later` into `earlier`, as if one call had made both: the later line and clock, each
/// object as `later` left it, and an object removed then stored again listed as stored.
void merge_into(LiveChange& earlier, const LiveChange& later);

}  // namespace sorrelwick::view
