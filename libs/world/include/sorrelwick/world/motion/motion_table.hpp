// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// Motion tables as the solver sees them: where an object's motion table comes from, the speeds
/// of the four cycles that move a character (walk and run forward, turn left and right) in one
/// stance, and the local velocity and turn rate an object's interpreted motion asks for.
///
/// Everything here is a pure function of the motion-kinematics asset and the values passed in;
/// the world-facing resolvers live in `world_motion.hpp`.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include <fmt/format.h>
#include <tl/expected.hpp>

#include "sorrelwick/common/error_variant.hpp"
#include "sorrelwick/common/guid.hpp"
#include "sorrelwick/common/properties.hpp"
#include "sorrelwick/common/property_keys.hpp"
#include "sorrelwick/common/vector3.hpp"
#include "sorrelwick/dat/motion_kinematics.hpp"
#include "sorrelwick/world/entity/motion_snapshot.hpp"

namespace sorrelwick::world::motion {

// The full motion identifiers of the cycles looked up in the asset.
inline constexpr std::uint32_t kMotionWalkForward = 0x45000005;
inline constexpr std::uint32_t kMotionRunForward = 0x44000007;
inline constexpr std::uint32_t kMotionTurnRight = 0x6500000D;
inline constexpr std::uint32_t kMotionTurnLeft = 0x6500000E;

// The same commands as a motion snapshot keeps them (the low 16 bits).
inline constexpr std::uint16_t kCommandWalkForward = 0x0005;
inline constexpr std::uint16_t kCommandRunForward = 0x0007;
inline constexpr std::uint16_t kCommandTurnRight = 0x000D;
inline constexpr std::uint16_t kCommandTurnLeft = 0x000E;

/// The data-id properties that name an object's motion table: its setup model (1) and the
/// motion table itself (2).
inline constexpr common::PropertyDataId kSetupModelDataId{1};
inline constexpr common::PropertyDataId kMotionTableDataId{2};

/// Where an object's motion table comes from. A default-constructed source is a direct property
/// naming table 0. (The payloads carry no member initialisers: the variant must see them as
/// default-constructible while this class is still incomplete; value-initialisation zeroes them.)
struct PlayerMotionTableSource {
  /// The object names its motion table directly (data id 2).
  struct DirectProperty {
    std::uint32_t motion_table_id;
    friend bool operator==(const DirectProperty&, const DirectProperty&) = default;
  };
  /// The object names only its setup model (data id 1); the asset names that setup's default
  /// motion table.
  struct SetupModelDefault {
    std::uint32_t setup_model_id;
    std::uint32_t motion_table_id;
    friend bool operator==(const SetupModelDefault&, const SetupModelDefault&) = default;
  };

  std::variant<DirectProperty, SetupModelDefault> value;

  [[nodiscard]] static PlayerMotionTableSource direct_property(std::uint32_t motion_table_id) noexcept {
    return {DirectProperty{motion_table_id}};
  }
  [[nodiscard]] static PlayerMotionTableSource setup_model_default(std::uint32_t setup_model_id,
                                                                   std::uint32_t motion_table_id) noexcept {
    return {SetupModelDefault{setup_model_id, motion_table_id}};
  }

  /// The motion table either way.
  [[nodiscard]] std::uint32_t motion_table_id() const noexcept {
    return std::visit([](const auto& s) { return s.motion_table_id; }, value);
  }

  template <typename T>
  [[nodiscard]] const T* get_if() const noexcept {
    return std::get_if<T>(&value);
  }

  friend bool operator==(const PlayerMotionTableSource&, const PlayerMotionTableSource&) = default;
};

/// "DirectProperty { motion_table_id: 0x09000001 }",
/// "SetupModelDefault { setup_model_id: 0x02000001, motion_table_id: 0x09000001 }".
[[nodiscard]] std::string to_string(const PlayerMotionTableSource& source);

/// The four moving cycles of one motion table in one stance. Velocities and turn rates are in
/// the cycle's local frame: +x forward, +y to the right, z up.
struct MotionTableMovementProfile {
  std::uint32_t motion_table_id = 0;
  /// The style whose cycles were looked up.
  std::uint32_t stance = 0;
  std::optional<dat::MotionCommandKinematics> walk_forward;
  std::optional<dat::MotionCommandKinematics> run_forward;
  std::optional<dat::MotionCommandKinematics> turn_left;
  std::optional<dat::MotionCommandKinematics> turn_right;

  friend bool operator==(const MotionTableMovementProfile&, const MotionTableMovementProfile&) = default;
};

/// A motion table found for an object: where it came from and its moving cycles.
struct PlayerMotionTableResolution {
  PlayerMotionTableSource source;
  MotionTableMovementProfile movement_profile;

  friend bool operator==(const PlayerMotionTableResolution&, const PlayerMotionTableResolution&) = default;
};

/// The payload of each `PlayerMotionTableLookupError` kind; the comment on each gives its display
/// text.
namespace player_motion_table_lookup_error {
/// "player guid is unavailable"
struct PlayerUnavailable {
  friend bool operator==(const PlayerUnavailable&, const PlayerUnavailable&) = default;
};
/// "player entity 0x{:08X} is unavailable"
struct PlayerEntityUnavailable {
  common::Guid player_guid;
  friend bool operator==(const PlayerEntityUnavailable&, const PlayerEntityUnavailable&) = default;
};
/// "player has no motion-table or setup-model source"
struct MotionTableSourceUnavailable {
  friend bool operator==(const MotionTableSourceUnavailable&, const MotionTableSourceUnavailable&) = default;
};
/// "setup model 0x{:08X} did not define a default motion table"
struct SetupModelMissingDefaultMotionTable {
  std::uint32_t setup_model_id = 0;
  friend bool operator==(const SetupModelMissingDefaultMotionTable&,
                         const SetupModelMissingDefaultMotionTable&) = default;
};
/// "motion table 0x{:08X} is missing from the required motion-kinematics asset"
struct MotionTableMissingKinematics {
  std::uint32_t motion_table_id = 0;
  friend bool operator==(const MotionTableMissingKinematics&, const MotionTableMissingKinematics&) = default;
};
}  // namespace player_motion_table_lookup_error

/// Why the player's motion table could not be resolved.
class PlayerMotionTableLookupError
    : public common::ErrorVariant<PlayerMotionTableLookupError, player_motion_table_lookup_error::PlayerUnavailable,
                                  player_motion_table_lookup_error::PlayerEntityUnavailable,
                                  player_motion_table_lookup_error::MotionTableSourceUnavailable,
                                  player_motion_table_lookup_error::SetupModelMissingDefaultMotionTable,
                                  player_motion_table_lookup_error::MotionTableMissingKinematics> {
 public:
  using PlayerUnavailable = player_motion_table_lookup_error::PlayerUnavailable;
  using PlayerEntityUnavailable = player_motion_table_lookup_error::PlayerEntityUnavailable;
  using MotionTableSourceUnavailable = player_motion_table_lookup_error::MotionTableSourceUnavailable;
  using SetupModelMissingDefaultMotionTable = player_motion_table_lookup_error::SetupModelMissingDefaultMotionTable;
  using MotionTableMissingKinematics = player_motion_table_lookup_error::MotionTableMissingKinematics;

  /// In the order of the alternatives of `Variant`.
  enum class Kind : std::uint8_t {
    PlayerUnavailable,
    PlayerEntityUnavailable,
    MotionTableSourceUnavailable,
    SetupModelMissingDefaultMotionTable,
    MotionTableMissingKinematics,
  };

  using ErrorVariant::ErrorVariant;

  /// The display text (see the payload types).
  [[nodiscard]] std::string to_string() const;

  friend bool operator==(const PlayerMotionTableLookupError&, const PlayerMotionTableLookupError&) = default;
};

/// Where an object's motion table comes from, from its data ids: data id 2 names the table;
/// otherwise data id 1 names a setup whose default table the asset gives. Fails with
/// `MotionTableSourceUnavailable` without either data id and with
/// `SetupModelMissingDefaultMotionTable` when the asset gives the setup no default.
[[nodiscard]] tl::expected<PlayerMotionTableSource, PlayerMotionTableLookupError> motion_table_source_of(
    const common::WorldObjectProperties& properties, const dat::MotionKinematics& kinematics);

/// The moving cycles of the source's table in `stance` (the table's default stance when absent);
/// nothing when the asset has no such table. Each cycle is absent when the asset lacks it.
[[nodiscard]] std::optional<PlayerMotionTableResolution> motion_table_profile_from_source(
    const dat::MotionKinematics& kinematics, const PlayerMotionTableSource& source,
    std::optional<std::uint32_t> stance);

/// The local velocity an object's interpreted motion asks for: the walk cycle's velocity (the
/// run cycle's when walking has none) for a walk, the run cycle's for a run, zero for any other
/// or no forward command. A forward speed rescales the cycle's velocity to that length (signed:
/// a negative speed runs backwards); a cycle slower than 1e-4 m/s then gives zero.
[[nodiscard]] common::Vector3 grounded_local_velocity(const MotionTableMovementProfile& profile,
                                                      const entity::EntityMotionSnapshot& snapshot);

/// The local turn rate an object's interpreted motion asks for: the turn-right or turn-left
/// cycle's omega, or the other turn's negated when the asked one has none; zero for any other or
/// no turn command. The turn speed rescales it like the forward speed does the velocity.
[[nodiscard]] common::Vector3 grounded_local_omega(const MotionTableMovementProfile& profile,
                                                   const entity::EntityMotionSnapshot& snapshot);

}  // namespace sorrelwick::world::motion

template <>
struct fmt::formatter<sorrelwick::world::motion::PlayerMotionTableSource> : fmt::formatter<std::string_view> {
  template <typename Ctx>
  auto format(const sorrelwick::world::motion::PlayerMotionTableSource& s, Ctx& ctx) const {
    return fmt::formatter<std::string_view>::format(to_string(s), ctx);
  }
};

template <>
struct fmt::formatter<sorrelwick::world::motion::PlayerMotionTableLookupError> : fmt::formatter<std::string_view> {
  template <typename Ctx>
  auto format(const sorrelwick::world::motion::PlayerMotionTableLookupError& e, Ctx& ctx) const {
    return fmt::formatter<std::string_view>::format(e.to_string(), ctx);
  }
};
