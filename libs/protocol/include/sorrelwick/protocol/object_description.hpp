// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// The full description of an object as the server sends it when the object comes into view
/// (`ObjectCreate`). The world reads the fields below; hydration turns the public description,
/// the physics state and the physics description into typed properties of the object.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sorrelwick/common/guid.hpp"
#include "sorrelwick/common/physics_state.hpp"
#include "sorrelwick/common/position.hpp"
#include "sorrelwick/common/vector3.hpp"

namespace sorrelwick::protocol {

/// The public description of an object: a flag word and optional fields. The fields are named
/// after the property each one feeds (see hydration); where the property has no name in the
/// system, the field carries the property's kind and number. Used for world objects and for the
/// items a vendor offers.
struct PublicDescription {
  /// Each set bit of a known subset makes a boolean property true (a clear bit changes nothing).
  std::uint32_t flags = 0;

  std::optional<std::string> name;                       ///< String 1
  std::optional<std::string> string_20;                  ///< String 20
  std::optional<std::uint32_t> items_capacity;           ///< Int 6
  std::optional<std::uint32_t> containers_capacity;      ///< Int 7
  std::optional<std::uint32_t> value;                    ///< Int 19
  std::optional<std::uint32_t> item_useable;             ///< Int 16
  std::optional<float> use_radius;                       ///< Float 54
  std::optional<std::uint32_t> instance_id_26;           ///< InstanceId 26
  std::optional<std::uint32_t> ui_effects;               ///< Int 18
  std::optional<std::uint32_t> ammo_type;                ///< Int 50
  std::optional<std::uint32_t> combat_use;               ///< Int 51
  std::optional<std::uint32_t> structure;                ///< Int 92
  std::optional<std::uint32_t> max_structure;            ///< Int 91
  std::optional<std::uint32_t> stack_size;               ///< Int 12
  std::optional<std::uint32_t> max_stack_size;           ///< Int 11
  std::optional<std::uint32_t> container;                ///< InstanceId 2
  std::optional<std::uint32_t> wielder;                  ///< InstanceId 3
  std::optional<std::uint32_t> valid_locations;          ///< Int 9
  std::optional<std::uint32_t> current_wielded_location; ///< Int 10
  std::optional<std::uint32_t> clothing_priority;        ///< Int 4
  std::optional<std::uint32_t> target_type;              ///< Int 94
  std::optional<std::uint32_t> radar_blip_color;         ///< Int 95
  std::optional<std::uint32_t> encumbrance_val;          ///< Int 5
  std::optional<std::uint32_t> data_id_28;               ///< DataId 28
  std::optional<std::uint32_t> showable_on_radar;        ///< Int 133
  std::optional<float> item_workmanship;                 ///< Int 105, truncated
  std::optional<std::uint32_t> instance_id_32;           ///< InstanceId 32
  std::optional<std::uint32_t> data_id_30;               ///< DataId 30
  std::optional<std::uint32_t> hook_type;                ///< Int 151
  std::optional<std::uint32_t> hook_item_type;           ///< Int 152
  std::optional<std::uint32_t> data_id_50;               ///< DataId 50
  std::optional<std::uint32_t> material_type;            ///< Int 131
  std::optional<std::uint32_t> data_id_52;               ///< DataId 52
  std::optional<std::uint32_t> shared_cooldown;          ///< Int 280
  std::optional<double> cooldown_duration;               ///< Float 167
  std::optional<std::uint32_t> instance_id_44;           ///< InstanceId 44

  friend bool operator==(const PublicDescription&, const PublicDescription&) = default;
};

/// The optional physics values of a description, named after the property each one feeds.
struct PhysicsDescription {
  std::optional<std::uint32_t> motion_table_id;          ///< DataId 2
  std::optional<std::uint32_t> data_id_3;                ///< DataId 3
  std::optional<std::uint32_t> data_id_22;               ///< DataId 22
  std::optional<std::uint32_t> setup_model_id;           ///< DataId 1
  std::optional<std::uint32_t> wielder;                  ///< InstanceId 3
  std::optional<std::uint32_t> parent_location;          ///< Int 52
  std::optional<float> default_scale;                    ///< Float 39
  std::optional<float> friction;                         ///< Float 78
  std::optional<float> elasticity;                       ///< Float 79
  std::optional<float> translucency;                     ///< Float 76
  std::optional<std::uint32_t> data_id_30;               ///< DataId 30
  std::optional<float> physics_script_intensity;         ///< Float 77

  friend bool operator==(const PhysicsDescription&, const PhysicsDescription&) = default;
};

/// The slots of an object's nine 16-bit sequence counters, in the order descriptions carry them.
namespace object_sequence {
inline constexpr std::size_t POSITION = 0;
inline constexpr std::size_t MOVEMENT = 1;
inline constexpr std::size_t STATE = 2;
inline constexpr std::size_t VECTOR = 3;
inline constexpr std::size_t TELEPORT = 4;
inline constexpr std::size_t SERVER_CONTROL = 5;
inline constexpr std::size_t FORCE_POSITION = 6;
inline constexpr std::size_t VISUAL_DESCRIPTION = 7;
inline constexpr std::size_t INSTANCE = 8;
inline constexpr std::size_t COUNT = 9;
}  // namespace object_sequence

/// The nine sequence counters of an object.
using ObjectSequences = std::array<std::uint16_t, object_sequence::COUNT>;

/// Bit of `description_flags` that marks a door.
inline constexpr std::uint32_t kDescriptionFlagDoor = 0x1000;

/// The full description of an object.
struct ObjectDescriptionData {
  common::Guid guid;

  // Header values.
  std::uint32_t item_type = 0;          ///< stored as the `ItemType` int property
  std::uint32_t description_flags = 0;  ///< bit 0x1000: a door
  // Four further header values and a flag that the world copies onto the entity unread.
  std::uint32_t header_a = 0;
  std::uint32_t header_b = 0;
  std::uint32_t header_c = 0;
  std::uint32_t header_d = 0;
  std::optional<bool> header_flag;

  /// The movement wire format: type byte, option byte, 16-bit style, body.
  std::optional<std::vector<std::uint8_t>> movement_buffer;
  std::optional<common::Guid> physics_parent;
  std::optional<common::WorldPosition> position;
  std::optional<common::Vector3> velocity;
  std::optional<common::Vector3> acceleration;
  std::optional<common::Vector3> omega;
  common::PhysicsState physics_state;
  ObjectSequences sequences{};

  PublicDescription public_description;
  PhysicsDescription physics_description;

  /// An empty description of `guid`: every optional field absent, physics state, counters and
  /// header values 0.
  [[nodiscard]] static ObjectDescriptionData with_guid(common::Guid guid) {
    ObjectDescriptionData d;
    d.guid = guid;
    return d;
  }

  /// The object's name. The name travels once, as the first field of the public description;
  /// this reads it from there so that the two can never disagree.
  [[nodiscard]] const std::optional<std::string>& name() const noexcept { return public_description.name; }

  friend bool operator==(const ObjectDescriptionData&, const ObjectDescriptionData&) = default;
};

}  // namespace sorrelwick::protocol
