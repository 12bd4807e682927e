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

 private:
  // In the two bytes the sequence counters leave before the property store: the header flag
  // behind `header_flag()` and which of the values behind the accessors below are present.
  bool header_flag_ = false;
  std::uint8_t present_ = 0;

 public:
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
  common::PhysicsState physics_state;
  /// Object description flags; bit 0x1000 (`protocol::kDescriptionFlagDoor`) marks a door.
  std::uint32_t description_flags = 0;
  // Further header values of the description, copied unread.
  std::uint32_t header_a = 0;
  std::uint32_t header_b = 0;

  /// An entity with every value zero or absent and no properties.
  Entity() = default;

  /// An entity whose properties hold only the `Name` string; everything else zero or absent.
  [[nodiscard]] static Entity new_(common::Guid guid, std::string name, common::WorldPosition position);

  /// Copies a description into the entity: header values, the `ItemType` property, physics
  /// state and parent, the velocity, acceleration and omega the description carries (others are
  /// kept), flags, sequences, the optional header flag when carried, the motion snapshot of the
  /// movement buffer (replaced, possibly by nothing), and finally the hydrated properties. The
  /// position is not touched: the caller places the entity.
  void apply_description(const protocol::ObjectDescriptionData& description);

  /// A new entity from a description, placed at its position (off-world when it has none) and
  /// named `name_if_absent` when it carries no name: the same entity as `new_` followed by
  /// `apply_description`, with its property store written in one pass.
  [[nodiscard]] static Entity from_description(const protocol::ObjectDescriptionData& description,
                                               std::string_view name_if_absent);

  // Motion as the server last reported it; zero until it does.
  /// Metres per second, world axes.
  [[nodiscard]] const common::Vector3& velocity() const noexcept { return kinematics_->velocity; }
  [[nodiscard]] const common::Vector3& acceleration() const noexcept { return kinematics_->acceleration; }
  /// Radians per second.
  [[nodiscard]] const common::Vector3& omega() const noexcept { return kinematics_->omega; }
  void set_velocity(const common::Vector3& value) { set_vector_(&Kinematics::velocity, value); }
  void set_acceleration(const common::Vector3& value) { set_vector_(&Kinematics::acceleration, value); }
  void set_omega(const common::Vector3& value) { set_vector_(&Kinematics::omega, value); }

  /// Takes over the heap blocks `replaced` holds for values this entity does not: the box of the
  /// three vectors while this one has none (they read zero), the motion snapshot's while this one
  /// has none. For an object stored again in place of `replaced`, so that its next velocity or
  /// motion does not allocate them anew. This entity reads exactly as before (zero vectors, no
  /// snapshot); `replaced` loses those values.
  void take_spare_blocks(Entity& replaced) noexcept {
    kinematics_.take_spare_block(replaced.kinematics_);
    motion_snapshot.take_spare_block(replaced.motion_snapshot);
  }

  // The values that may be absent. Each is kept as a plain value with one bit of a shared
  // presence mask (an `std::optional` member would pay a padded flag of its own for each).

  /// The object this one is attached to.
  [[nodiscard]] std::optional<common::Guid> physics_parent() const noexcept {
    return get_(kPhysicsParent, physics_parent_);
  }
  void set_physics_parent(std::optional<common::Guid> parent) noexcept {
    set_(kPhysicsParent, physics_parent_, parent);
  }
  /// Last health fraction reported, 0..1.
  [[nodiscard]] std::optional<float> health_fraction() const noexcept { return get_(kHealth, health_fraction_); }
  void set_health_fraction(std::optional<float> fraction) noexcept { set_(kHealth, health_fraction_, fraction); }
  // Further header values of the description, copied unread: absent until a description is
  // applied (the flag: until one carrying it is).
  [[nodiscard]] std::optional<std::uint32_t> header_c() const noexcept { return get_(kHeaderC, header_c_); }
  void set_header_c(std::optional<std::uint32_t> value) noexcept { set_(kHeaderC, header_c_, value); }
  [[nodiscard]] std::optional<std::uint32_t> header_d() const noexcept { return get_(kHeaderD, header_d_); }
  void set_header_d(std::optional<std::uint32_t> value) noexcept { set_(kHeaderD, header_d_, value); }
  [[nodiscard]] std::optional<bool> header_flag() const noexcept { return get_(kHeaderFlag, header_flag_); }
  void set_header_flag(std::optional<bool> value) noexcept { set_(kHeaderFlag, header_flag_, value); }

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

 private:
  // The values a description fixes outright, taken as the members are first written (a new
  // entity is not cleared first and then filled in); the rest as a default entity's.
  explicit Entity(const protocol::ObjectDescriptionData& d)
      : guid(d.guid),
        object_sequences(d.sequences),
        position(d.position.value_or(common::WorldPosition{})),
        physics_state(d.physics_state),
        description_flags(d.description_flags),
        header_a(d.header_a),
        header_b(d.header_b) {}

  // Everything `apply_description` copies but the properties.
  void apply_description_values(const protocol::ObjectDescriptionData& description);

  enum : std::uint8_t {
    kHeaderFlag = 1U << 0,
    kPhysicsParent = 1U << 1,
    kHealth = 1U << 2,
    kHeaderC = 1U << 3,
    kHeaderD = 1U << 4,
  };

  template <typename T>
  [[nodiscard]] std::optional<T> get_(std::uint8_t bit, const T& value) const noexcept {
    return (present_ & bit) != 0 ? std::optional<T>(value) : std::nullopt;
  }
  // An absent value is kept as `T{}`, so that the defaulted equality compares as the optionals
  // would.
  template <typename T>
  void set_(std::uint8_t bit, T& value, const std::optional<T>& given) noexcept {
    value = given.value_or(T{});
    present_ = given ? static_cast<std::uint8_t>(present_ | bit) : static_cast<std::uint8_t>(present_ & ~bit);
  }

  /// The three vectors. Out of line: most objects never move, and an empty box reads as zero.
  struct Kinematics {
    common::Vector3 velocity;
    common::Vector3 acceleration;
    common::Vector3 omega;
    friend bool operator==(const Kinematics&, const Kinematics&) = default;
  };

  // Zero is what an empty box reads: writing it allocates nothing.
  void set_vector_(common::Vector3 Kinematics::*member, const common::Vector3& value) {
    if (!kinematics_.allocated() && value == common::Vector3{}) {
      return;
    }
    kinematics_.mut().*member = value;
  }

  // The values behind the accessors above.
  common::Boxed<Kinematics> kinematics_;
  common::Guid physics_parent_;
  float health_fraction_ = 0.0F;
  std::uint32_t header_c_ = 0;
  std::uint32_t header_d_ = 0;
};

}  // namespace sorrelwick::world::entity
