// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// `Entity`: the client's record of one server object (creature, item, container, door, the
/// player's own body). Built from an object description, updated in place by position, motion,
/// state, property and containment messages, and stored by the world under its guid. A plain
/// value: events carry whole copies.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "sorrelwick/common/boxed.hpp"
#include "sorrelwick/common/guid.hpp"
#include "sorrelwick/common/physics_state.hpp"
#include "sorrelwick/common/position.hpp"
#include "sorrelwick/common/properties.hpp"
#include "sorrelwick/common/vector3.hpp"
#include "sorrelwick/protocol/object_description.hpp"
#include "sorrelwick/world/book/book_data.hpp"
#include "sorrelwick/world/entity/motion_snapshot.hpp"
#include "sorrelwick/world/identify/appraisal_data.hpp"

namespace sorrelwick::world::entity {

struct Entity {
  // Members are grouped by size so that the record has no padding: there are thousands.

  /// Identity; equal to the key the world stores the entity under.
  common::Guid guid;
  /// The description's sequence counters (slots in `protocol::object_sequence`).
  protocol::ObjectSequences object_sequences{};
  /// A further header value of the description, copied unread; absent until a description
  /// carrying it is applied.
  std::optional<bool> header_flag;
  /// The typed property store; the property accessors read the entity through it.
  common::WorldObjectProperties properties;
  /// Summary of the last accepted motion. Out of line: only creatures move.
  common::BoxedOptional<EntityMotionSnapshot> motion_snapshot;
  /// The book's contents, once the server sent them. Out of line: few objects are books.
  common::BoxedOptional<book::BookData> book;
  /// Identify results; empty until an identify response arrives. Out of line: most objects are
  /// never identified, and the record is large.
  common::Boxed<identify::AppraisalData> appraisal;
  /// Last known pose; landblock id 0 means off-world (contained, wielded or not yet placed).
  common::WorldPosition position;
  common::Vector3 velocity;
  common::Vector3 acceleration;
  common::Vector3 omega;
  common::PhysicsState physics_state;
  /// Object description flags; bit 0x1000 (`protocol::kDescriptionFlagDoor`) marks a door.
  std::uint32_t description_flags = 0;
  /// The object this one is attached to.
  std::optional<common::Guid> physics_parent;
  /// Last health fraction reported, 0..1.
  std::optional<float> health_fraction;
  // Further header values of the description, copied unread. The optional ones are absent until
  // a description is applied.
  std::uint32_t header_a = 0;
  std::uint32_t header_b = 0;
  std::optional<std::uint32_t> header_c;
  std::optional<std::uint32_t> header_d;

  /// An entity whose properties hold only the `Name` string; everything else zero or absent.
  [[nodiscard]] static Entity new_(common::Guid guid, std::string name, common::WorldPosition position);

  /// Copies a description into the entity: header values, the `ItemType` property, physics
  /// state and parent, the velocity, acceleration and omega the description carries (others are
  /// kept), flags, sequences, the optional header flag when carried, the motion snapshot of the
  /// movement buffer (replaced, possibly by nothing), and finally the hydrated properties. The
  /// position is not touched: the caller places the entity.
  void apply_description(const protocol::ObjectDescriptionData& description);

  /// The `Name` string property.
  [[nodiscard]] std::optional<std::string_view> name() const noexcept {
    return common::get_string_prop(*this, common::PropertyString::Name);
  }

  // Physics-state predicates, for rendering and collision.
  [[nodiscard]] bool is_ethereal() const noexcept { return physics_state.contains(common::PhysicsState::ETHEREAL); }
  [[nodiscard]] bool ignores_collisions() const noexcept {
    return physics_state.contains(common::PhysicsState::IGNORE_COLLISIONS);
  }
  /// Neither ethereal nor ignoring collisions.
  [[nodiscard]] bool is_collidable() const noexcept {
    return !physics_state.intersects(common::PhysicsState::ETHEREAL | common::PhysicsState::IGNORE_COLLISIONS);
  }
  [[nodiscard]] bool is_hidden() const noexcept { return physics_state.contains(common::PhysicsState::HIDDEN); }
  [[nodiscard]] bool is_no_draw() const noexcept { return physics_state.contains(common::PhysicsState::NO_DRAW); }
  [[nodiscard]] bool is_cloaked() const noexcept { return physics_state.contains(common::PhysicsState::CLOAKED); }
  /// None of hidden, no-draw and cloaked.
  [[nodiscard]] bool should_draw() const noexcept {
    return !physics_state.intersects(common::PhysicsState::HIDDEN | common::PhysicsState::NO_DRAW |
                                     common::PhysicsState::CLOAKED);
  }

  friend bool operator==(const Entity&, const Entity&) = default;
};

}  // namespace sorrelwick::world::entity
