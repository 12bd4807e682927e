// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// `GameMessage`: a decoded server message as the world consumes it. One struct per kind the world
/// reacts to, holding the payload fields in order; every other kind (character list and creation,
/// chat, tells, emotes, account messages, client actions, appearance changes, the second
/// object-description kind, ...) is `IgnoredMessage` with its opcode. Decoding from the wire is
/// not part of this library: a decoder builds these values.
///
/// Kinds that come as a private and a public pair share one template, so a handler can treat both
/// alike (`UpdatePropertyIntOf<S>`) and still tell them apart by type.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "sorrelwick/common/guid.hpp"
#include "sorrelwick/common/physics_state.hpp"
#include "sorrelwick/common/position.hpp"
#include "sorrelwick/common/vector3.hpp"
#include "sorrelwick/protocol/game_event.hpp"
#include "sorrelwick/protocol/movement_event.hpp"
#include "sorrelwick/protocol/object_description.hpp"
#include "sorrelwick/protocol/player_description.hpp"

namespace sorrelwick::protocol {

/// Which member of a private/public pair a message is. Private kinds concern the player.
enum class UpdateScope : std::uint8_t { Private, Public };

namespace game_messages {

namespace detail {
// Picks the name of one member of a pair by the template argument, so a single template can give
// both of its instantiations their own `kind_name` as a compile-time constant:
// `scoped<UpdateScope::Public>("PrivateUpdateSkill", "PublicUpdateSkill")` is "PublicUpdateSkill".
// The result is a view of the argument itself, so the arguments must outlive it, as string
// literals do.
template <UpdateScope S>
constexpr std::string_view scoped(std::string_view private_name, std::string_view public_name) {
  return S == UpdateScope::Private ? private_name : public_name;
}
}  // namespace detail

// Wraps an event message as one alternative of `GameMessage::Kind`. Its `kind_name` is "GameEvent"
// whichever event is inside, so a handler has to look into `event` to tell events apart.
struct GameEvent {
  // Each alternative of `GameMessage::Kind` declares this constant, because
  // `GameMessage::kind_name()` reads it from the type. Being static, it takes no room in the
  // message and has no part in `operator==`.
  static constexpr std::string_view kind_name = "GameEvent";
  GameEventMessage event;
  friend bool operator==(const GameEvent&, const GameEvent&) = default;
};

/// `PrivateUpdateAttribute` / `PublicUpdateAttribute`.
template <UpdateScope S>
struct UpdateAttributeOf {
  // Lets generic code branch at compile time on which member of the pair it was given, without
  // naming either alias.
  static constexpr UpdateScope scope = S;
  static constexpr std::string_view kind_name = detail::scoped<S>("PrivateUpdateAttribute", "PublicUpdateAttribute");
  // The type does not enforce the rule: a public update with no object also compiles, so whoever
  // builds the value must fill it. The property updates further down differ, holding a plain guid
  // that is 0 in the private kind, so a handler needs a different test for each family.
  std::optional<common::Guid> object;  ///< absent in the private kind
  std::uint32_t attribute = 0;
  std::uint32_t ranks = 0;
  std::uint32_t start = 0;
  std::uint32_t xp_spent = 0;
  friend bool operator==(const UpdateAttributeOf&, const UpdateAttributeOf&) = default;
};
using PrivateUpdateAttribute = UpdateAttributeOf<UpdateScope::Private>;
using PublicUpdateAttribute = UpdateAttributeOf<UpdateScope::Public>;

/// `PrivateUpdateSkill` / `PublicUpdateSkill`.
template <UpdateScope S>
struct UpdateSkillOf {
  static constexpr UpdateScope scope = S;
  static constexpr std::string_view kind_name = detail::scoped<S>("PrivateUpdateSkill", "PublicUpdateSkill");
  // As in `UpdateAttributeOf`, absence is an empty optional and not a guid of 0.
  std::optional<common::Guid> object;  ///< absent in the private kind
  std::uint32_t skill = 0;
  SkillData data;
  friend bool operator==(const UpdateSkillOf&, const UpdateSkillOf&) = default;
};
using PrivateUpdateSkill = UpdateSkillOf<UpdateScope::Private>;
using PublicUpdateSkill = UpdateSkillOf<UpdateScope::Public>;

/// `PrivateUpdateVital` / `PublicUpdateVital`.
template <UpdateScope S>
struct UpdateVitalOf {
  static constexpr UpdateScope scope = S;
  static constexpr std::string_view kind_name = detail::scoped<S>("PrivateUpdateVital", "PublicUpdateVital");
  std::optional<common::Guid> object;  ///< absent in the private kind
  // The default of 0 lies outside this range, so a value that was never filled in names no vital.
  std::uint32_t vital = 0;             ///< server vital id 1..6
  std::uint32_t ranks = 0;
  std::uint32_t start = 0;
  std::uint32_t xp_spent = 0;
  // Sent together with the ranks, start and spent experience, so this message replaces all the
  // numbers of a vital, while `PrivateUpdateVitalCurrent` brings this one alone.
  std::uint32_t current = 0;
  friend bool operator==(const UpdateVitalOf&, const UpdateVitalOf&) = default;
};
using PrivateUpdateVital = UpdateVitalOf<UpdateScope::Private>;
using PublicUpdateVital = UpdateVitalOf<UpdateScope::Public>;

// Not built from a scoped template, as `Kind` has no public counterpart. It therefore has neither
// `scope` nor `object`, and generic code written for the pairs does not compile for it.
struct PrivateUpdateVitalCurrent {
  static constexpr std::string_view kind_name = "PrivateUpdateVitalCurrent";
  std::uint32_t vital = 0;
  std::uint32_t current = 0;
  friend bool operator==(const PrivateUpdateVitalCurrent&, const PrivateUpdateVitalCurrent&) = default;
};

// The description is held inline in the variant, so its size counts towards the size of every
// `GameMessage`, even one that holds only a guid.
struct ObjectCreate {
  static constexpr std::string_view kind_name = "ObjectCreate";
  ObjectDescriptionData description;
  friend bool operator==(const ObjectCreate&, const ObjectCreate&) = default;
};

// Carries the guid alone. With no sequence number, unlike `PickupEvent`, the message itself offers
// nothing by which to order it against other updates of the object.
struct ObjectDelete {
  static constexpr std::string_view kind_name = "ObjectDelete";
  common::Guid guid;
  friend bool operator==(const ObjectDelete&, const ObjectDelete&) = default;
};

/// Bit of `UpdatePosition::flags`: the object stands on the ground.
inline constexpr std::uint32_t kPositionFlagGrounded = 0x4;

/// The position pack of an object, followed by its guid.
struct UpdatePosition {
  static constexpr std::string_view kind_name = "UpdatePosition";
  // Absent is distinct from a present zero vector: the first says the message gave no velocity,
  // the second that it gave a velocity of zero.
  std::optional<common::Vector3> velocity;
  std::optional<std::uint32_t> placement;  ///< carried unread
  // The word is kept whole beside the optionals, and nothing here keeps it in step with `velocity`
  // and `placement`. Test the optionals themselves for presence.
  std::uint32_t flags = 0;                 ///< bit 2 (`kPositionFlagGrounded`): on the ground
  common::WorldPosition position;
  // The four sequence numbers are stored without any check or ordering. Code that compares them
  // has to allow for 16-bit wrap: `std::uint16_t` operands are promoted to int, so 2 - 65535 is
  // -65533, and only a cast back to `std::uint16_t` gives the true step of 3.
  std::uint16_t instance_sequence = 0;
  std::uint16_t position_sequence = 0;
  std::uint16_t teleport_sequence = 0;
  std::uint16_t force_position_sequence = 0;
  common::Guid guid;

  // Masks out the other bits, so they have no influence: flags of 0x5 give 0x4 and true, flags of
  // 0x3 give 0 and false.
  [[nodiscard]] constexpr bool grounded() const noexcept { return (flags & kPositionFlagGrounded) != 0; }
  friend bool operator==(const UpdatePosition&, const UpdatePosition&) = default;
};

/// The position key of an object's location (other keys name further stored positions).
inline constexpr std::uint32_t kPositionKeyLocation = 1;

// Written apart from its public partner and not as a shared template, because the private one has
// no `object` member at all.
struct PrivateUpdatePosition {
  static constexpr std::string_view kind_name = "PrivateUpdatePosition";
  // Compare with `kPositionKeyLocation` before treating `position` as where the object is; under
  // another key it is a different stored position. The default of 0 is not the location key.
  std::uint32_t key = 0;  ///< 1: the location
  common::WorldPosition position;
  friend bool operator==(const PrivateUpdatePosition&, const PrivateUpdatePosition&) = default;
};

// Unlike `UpdatePosition`, it has no flags and no sequence numbers, so it tells neither whether
// the object is grounded nor how old the position is.
struct PublicUpdatePosition {
  static constexpr std::string_view kind_name = "PublicUpdatePosition";
  common::Guid object;
  std::uint32_t key = 0;  ///< 1: the location
  common::WorldPosition position;
  friend bool operator==(const PublicUpdatePosition&, const PublicUpdatePosition&) = default;
};

// Both vectors are plain members, so a zero here is a value that was given, and cannot mean "not
// sent" as an empty `UpdatePosition::velocity` does.
struct VectorUpdate {
  static constexpr std::string_view kind_name = "VectorUpdate";
  common::Guid guid;
  common::Vector3 velocity;
  common::Vector3 omega;
  std::uint16_t instance_sequence = 0;
  std::uint16_t vector_sequence = 0;
  friend bool operator==(const VectorUpdate&, const VectorUpdate&) = default;
};

// Adds only a name and a type of its own to the movement event, which holds the whole payload.
struct UpdateMotion {
  static constexpr std::string_view kind_name = "UpdateMotion";
  MovementEventData movement;
  friend bool operator==(const UpdateMotion&, const UpdateMotion&) = default;
};

// Holds no destination and no guid, only the sequence number, so a handler cannot place anything
// from this message alone.
struct PlayerTeleport {
  static constexpr std::string_view kind_name = "PlayerTeleport";
  std::uint16_t teleport_sequence = 0;
  friend bool operator==(const PlayerTeleport&, const PlayerTeleport&) = default;
};

// Close to `UpdatePosition` but not interchangeable with it: there are no flags, hence no
// `grounded()`, and `server_control_sequence` stands where the other has `position_sequence`.
struct AutonomousPosition {
  static constexpr std::string_view kind_name = "AutonomousPosition";
  common::WorldPosition position;
  common::Guid guid;
  std::uint16_t instance_sequence = 0;
  std::uint16_t server_control_sequence = 0;
  std::uint16_t teleport_sequence = 0;
  std::uint16_t force_position_sequence = 0;
  friend bool operator==(const AutonomousPosition&, const AutonomousPosition&) = default;
};

// The property updates. The private kinds carry object 0, meaning the player; keys are the raw
// 32-bit ids (the handler turns them into typed keys).

template <UpdateScope S>
struct UpdatePropertyIntOf {
  static constexpr UpdateScope scope = S;
  static constexpr std::string_view kind_name =
      detail::scoped<S>("PrivateUpdatePropertyInt", "PublicUpdatePropertyInt");
  // Always present, unlike the optional in `UpdateAttributeOf`. A handler must map the private
  // kind's 0 to the player before it looks an object up.
  common::Guid object;
  std::uint32_t key = 0;
  std::int32_t value = 0;
  friend bool operator==(const UpdatePropertyIntOf&, const UpdatePropertyIntOf&) = default;
};
using PrivateUpdatePropertyInt = UpdatePropertyIntOf<UpdateScope::Private>;
using PublicUpdatePropertyInt = UpdatePropertyIntOf<UpdateScope::Public>;

// The same fields as the 32-bit kind with a wider value, yet a separate type. Keys are untyped
// numbers, so the message type alone says which kind of property a key belongs to: key 5 here and
// key 5 in a bool update are different properties.
template <UpdateScope S>
struct UpdatePropertyInt64Of {
  static constexpr UpdateScope scope = S;
  static constexpr std::string_view kind_name =
      detail::scoped<S>("PrivateUpdatePropertyInt64", "PublicUpdatePropertyInt64");
  common::Guid object;
  std::uint32_t key = 0;
  std::int64_t value = 0;
  friend bool operator==(const UpdatePropertyInt64Of&, const UpdatePropertyInt64Of&) = default;
};
using PrivateUpdatePropertyInt64 = UpdatePropertyInt64Of<UpdateScope::Private>;
using PublicUpdatePropertyInt64 = UpdatePropertyInt64Of<UpdateScope::Public>;

template <UpdateScope S>
struct UpdatePropertyBoolOf {
  static constexpr UpdateScope scope = S;
  static constexpr std::string_view kind_name =
      detail::scoped<S>("PrivateUpdatePropertyBool", "PublicUpdatePropertyBool");
  common::Guid object;
  std::uint32_t key = 0;
  bool value = false;
  friend bool operator==(const UpdatePropertyBoolOf&, const UpdatePropertyBoolOf&) = default;
};
using PrivateUpdatePropertyBool = UpdatePropertyBoolOf<UpdateScope::Private>;
using PublicUpdatePropertyBool = UpdatePropertyBoolOf<UpdateScope::Public>;

template <UpdateScope S>
struct UpdatePropertyFloatOf {
  static constexpr UpdateScope scope = S;
  static constexpr std::string_view kind_name =
      detail::scoped<S>("PrivateUpdatePropertyFloat", "PublicUpdatePropertyFloat");
  common::Guid object;
  std::uint32_t key = 0;
  double value = 0.0;
  // Compares `value` as a double, so an update holding NaN is unequal even to its own copy.
  friend bool operator==(const UpdatePropertyFloatOf&, const UpdatePropertyFloatOf&) = default;
};
using PrivateUpdatePropertyFloat = UpdatePropertyFloatOf<UpdateScope::Private>;
using PublicUpdatePropertyFloat = UpdatePropertyFloatOf<UpdateScope::Public>;

/// The payload of both string kinds.
struct UpdatePropertyString {
  common::Guid object;
  std::uint32_t key = 0;
  std::string value;
  friend bool operator==(const UpdatePropertyString&, const UpdatePropertyString&) = default;
};

// Wraps the shared payload instead of repeating its fields, so one function taking
// `UpdatePropertyString` can serve both kinds. The payload has no `kind_name` and does not convert
// to a `GameMessage`; it must be wrapped in one of the two first.
template <UpdateScope S>
struct UpdatePropertyStringOf {
  static constexpr UpdateScope scope = S;
  static constexpr std::string_view kind_name =
      detail::scoped<S>("PrivateUpdatePropertyString", "PublicUpdatePropertyString");
  // Object, key and value sit one level deeper than in the other property updates, so generic code
  // that reads `message.key` does not fit this kind.
  UpdatePropertyString update;
  friend bool operator==(const UpdatePropertyStringOf&, const UpdatePropertyStringOf&) = default;
};
using PrivateUpdatePropertyString = UpdatePropertyStringOf<UpdateScope::Private>;
using PublicUpdatePropertyString = UpdatePropertyStringOf<UpdateScope::Public>;

template <UpdateScope S>
struct UpdatePropertyDataIdOf {
  static constexpr UpdateScope scope = S;
  static constexpr std::string_view kind_name =
      detail::scoped<S>("PrivateUpdatePropertyDataId", "PublicUpdatePropertyDataId");
  common::Guid object;
  std::uint32_t key = 0;
  // Unsigned, where the int kind is signed: the bits 0xFFFFFFFF are 4294967295 here and -1 there.
  std::uint32_t value = 0;
  friend bool operator==(const UpdatePropertyDataIdOf&, const UpdatePropertyDataIdOf&) = default;
};
using PrivateUpdatePropertyDataId = UpdatePropertyDataIdOf<UpdateScope::Private>;
using PublicUpdatePropertyDataId = UpdatePropertyDataIdOf<UpdateScope::Public>;

template <UpdateScope S>
struct UpdatePropertyInstanceIdOf {
  static constexpr UpdateScope scope = S;
  static constexpr std::string_view kind_name =
      detail::scoped<S>("PrivateUpdatePropertyInstanceId", "PublicUpdatePropertyInstanceId");
  common::Guid object;
  std::uint32_t key = 0;
  // The new value of the property, itself a guid; `object` is the one whose property changes. Both
  // have the same type, so swapping them compiles.
  common::Guid value;
  friend bool operator==(const UpdatePropertyInstanceIdOf&, const UpdatePropertyInstanceIdOf&) = default;
};
using PrivateUpdatePropertyInstanceId = UpdatePropertyInstanceIdOf<UpdateScope::Private>;
using PublicUpdatePropertyInstanceId = UpdatePropertyInstanceIdOf<UpdateScope::Public>;

// Both guids have the same type, and aggregate initialization takes the parent first, so a swapped
// pair goes unnoticed by the compiler.
struct ParentEvent {
  static constexpr std::string_view kind_name = "ParentEvent";
  common::Guid parent;
  common::Guid child;
  std::uint16_t sequence = 0;
  friend bool operator==(const ParentEvent&, const ParentEvent&) = default;
};

struct PickupEvent {
  static constexpr std::string_view kind_name = "PickupEvent";
  common::Guid guid;
  std::uint16_t instance_sequence = 0;
  std::uint16_t position_sequence = 0;
  friend bool operator==(const PickupEvent&, const PickupEvent&) = default;
};

// The payload matches that of `ObjectDelete`, but the types keep the two apart:
// `get_if<ObjectDelete>()` gives null for this message.
struct InventoryRemoveObject {
  static constexpr std::string_view kind_name = "InventoryRemoveObject";
  common::Guid guid;
  friend bool operator==(const InventoryRemoveObject&, const InventoryRemoveObject&) = default;
};

struct SetStackSize {
  static constexpr std::string_view kind_name = "SetStackSize";
  common::Guid guid;
  // Signed, like `value` below it, and not checked here, so a negative number from the decoder
  // reaches the handler as it is.
  std::int32_t stack_size = 0;
  std::int32_t value = 0;
  friend bool operator==(const SetStackSize&, const SetStackSize&) = default;
};

struct SetState {
  static constexpr std::string_view kind_name = "SetState";
  common::Guid guid;
  common::PhysicsState physics_state;
  std::uint16_t instance_sequence = 0;
  std::uint16_t state_sequence = 0;
  friend bool operator==(const SetState&, const SetState&) = default;
};

/// Any message kind the world does not consume, by its opcode.
struct IgnoredMessage {
  // The one name that differs from its type's name; code matching on names must look for
  // "Ignored".
  static constexpr std::string_view kind_name = "Ignored";
  // All that is kept of the message. Two ignored messages with the same opcode compare equal,
  // whatever else they contained.
  std::uint32_t opcode = 0;
  friend bool operator==(const IgnoredMessage&, const IgnoredMessage&) = default;
};

}  // namespace game_messages

/// A decoded server message.
class GameMessage {
 public:
  using Kind = std::variant<
      game_messages::GameEvent, game_messages::PrivateUpdateAttribute, game_messages::PublicUpdateAttribute,
      game_messages::PrivateUpdateSkill, game_messages::PublicUpdateSkill, game_messages::PrivateUpdateVital,
      game_messages::PublicUpdateVital, game_messages::PrivateUpdateVitalCurrent, game_messages::ObjectCreate,
      game_messages::ObjectDelete, game_messages::UpdatePosition, game_messages::PrivateUpdatePosition,
      game_messages::PublicUpdatePosition, game_messages::VectorUpdate, game_messages::UpdateMotion,
      game_messages::PlayerTeleport, game_messages::AutonomousPosition, game_messages::PrivateUpdatePropertyInt,
      game_messages::PublicUpdatePropertyInt, game_messages::PrivateUpdatePropertyInt64,
      game_messages::PublicUpdatePropertyInt64, game_messages::PrivateUpdatePropertyBool,
      game_messages::PublicUpdatePropertyBool, game_messages::PrivateUpdatePropertyFloat,
      game_messages::PublicUpdatePropertyFloat, game_messages::PrivateUpdatePropertyString,
      game_messages::PublicUpdatePropertyString, game_messages::PrivateUpdatePropertyDataId,
      game_messages::PublicUpdatePropertyDataId, game_messages::PrivateUpdatePropertyInstanceId,
      game_messages::PublicUpdatePropertyInstanceId, game_messages::ParentEvent, game_messages::PickupEvent,
      game_messages::InventoryRemoveObject, game_messages::SetStackSize, game_messages::SetState,
      game_messages::IgnoredMessage>;

  /// Any kind converts to a message.
  template <typename T>
    requires std::is_constructible_v<Kind, T&&> && (!std::is_same_v<std::remove_cvref_t<T>, GameMessage>)
  GameMessage(T&& kind) : value_(std::forward<T>(kind)) {}  // NOLINT: implicit by design

  // Refers into this message, so it must not outlive it or be kept across an assignment to it.
  [[nodiscard]] const Kind& value() const noexcept { return value_; }
  /// The message as kind `T`, or null.
  template <typename T>
  [[nodiscard]] const T* get_if() const noexcept {
    // Compiles only for a type that occurs exactly once in `Kind`, which also rules out listing an
    // alternative twice. The pointer is into this message and ends with it.
    return std::get_if<T>(&value_);
  }
  template <typename T>
  [[nodiscard]] bool holds() const noexcept {
    return std::holds_alternative<T>(value_);
  }
  /// The kind's name ("UpdateMotion").
  [[nodiscard]] std::string_view kind_name() const noexcept {
    // `m` is a const reference, and `::` cannot be applied to a reference type, hence the
    // `std::remove_cvref_t`. A new alternative without a `kind_name` fails to compile here, and
    // its constant has to be a `std::string_view`, since all branches of a visit must return the
    // same type.
    return std::visit([](const auto& m) { return std::remove_cvref_t<decltype(m)>::kind_name; }, value_);
  }

  // The variants compare the held alternative first and the contents after it, so a private and a
  // public update with identical fields are not equal.
  friend bool operator==(const GameMessage&, const GameMessage&) = default;

 private:
  // Set by the converting constructor, which leaves no default constructor: a message holds a kind
  // from the start. That constructor excludes `GameMessage` itself, as otherwise copying a
  // non-const message could select it over the copy constructor.
  Kind value_;
};

}  // namespace sorrelwick::protocol
