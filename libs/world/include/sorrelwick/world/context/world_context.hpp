// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// Read-only gameplay questions answered from what the client knows: may an item be used, may it
/// be used on a target, is a creature attackable, how full are the player's packs, how much does
/// the player carry and how fast can it run, which combat mode suits the wielded gear, and which
/// known object carries a name.
///
/// The queries are written once against `WorldContext`, the handful of accessors they need, so
/// that any world representation offering those accessors gets all of them. `WorldStateContext`
/// (world_state_context.hpp) is the world state's; that header also declares each query for a
/// `state::WorldState` directly. The queries change nothing and emit no events. Where a query
/// walks a set (the inventory, the equipped items, the known objects), it says whether the walk
/// order can show in its answer.

#include <algorithm>
#include <concepts>
#include <cstdint>
#include <optional>
#include <ranges>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "sorrelwick/common/guid.hpp"
#include "sorrelwick/common/item_type.hpp"
#include "sorrelwick/common/properties.hpp"
#include "sorrelwick/common/property_keys.hpp"
#include "sorrelwick/common/stats.hpp"
#include "sorrelwick/common/usable_flags.hpp"
#include "sorrelwick/protocol/motion_stance.hpp"
#include "sorrelwick/world/entity/entity.hpp"

namespace sorrelwick::world::context {

/// A range whose elements read as `T`.
template <typename R, typename T>
concept RangeOf = std::ranges::input_range<R> && std::convertible_to<std::ranges::range_reference_t<R>, T>;

/// What a world must offer for the queries below; these accessors are their only inputs.
///
/// - `player_guid()`: the local player, absent while unknown;
/// - `entity(guid)`: the known object with that guid, or null;
/// - `entities()`: every known object, in no particular order;
/// - `inventory()` / `in_inventory(guid)`: the guids the player carries or wears;
/// - `equipped()` / `is_equipped(guid)`: the guids the player wears or wields;
/// - `is_open_container(guid)`: the player is looking into that container;
/// - `player_attribute(a)` / `player_skill(s)`: the current value of the player's record;
/// - `player_int_property(key)`: an int property of the player's object.
template <typename C>
concept WorldContext = requires(const C& ctx, common::Guid guid, common::AttributeType attribute,
                                common::SkillType skill, common::PropertyInt key) {
  { ctx.player_guid() } -> std::same_as<std::optional<common::Guid>>;
  { ctx.entity(guid) } -> std::convertible_to<const entity::Entity*>;
  { ctx.entities() } -> RangeOf<const entity::Entity&>;
  { ctx.inventory() } -> RangeOf<common::Guid>;
  { ctx.in_inventory(guid) } -> std::convertible_to<bool>;
  { ctx.equipped() } -> RangeOf<common::Guid>;
  { ctx.is_equipped(guid) } -> std::convertible_to<bool>;
  { ctx.is_open_container(guid) } -> std::convertible_to<bool>;
  { ctx.player_attribute(attribute) } -> std::same_as<std::optional<std::uint32_t>>;
  { ctx.player_skill(skill) } -> std::same_as<std::optional<std::uint32_t>>;
  { ctx.player_int_property(key) } -> std::same_as<std::optional<std::int32_t>>;
};

/// Whether a creature can be attacked.
enum class CombatTargetStatus : std::uint8_t {
  Available,
  Unavailable,
  /// The creature's last motion was the death motion.
  DeathMotionObserved,
};

[[nodiscard]] constexpr bool is_available(CombatTargetStatus status) noexcept {
  return status == CombatTargetStatus::Available;
}
/// The member's name.
[[nodiscard]] std::string_view to_string(CombatTargetStatus status) noexcept;

/// The combat modes, with the server's values.
enum class CombatMode : std::uint32_t { Undef = 0, NonCombat = 1, Melee = 2, Missile = 4, Magic = 8 };

/// The member's name.
[[nodiscard]] std::string_view to_string(CombatMode mode) noexcept;

/// One object of `World::nearby`: its guid and its straight-line distance in metres.
struct NearbyObject {
  common::Guid guid;
  float distance = 0.0F;

  friend bool operator==(const NearbyObject&, const NearbyObject&) = default;
};

/// How full a container is.
struct StorageUsage {
  /// Objects directly inside that take no container slot (for a container other than the
  /// player: every object directly inside).
  std::uint32_t main_pack_items = 0;
  /// The container's `ItemsCapacity`, 0 when absent.
  std::uint32_t main_pack_capacity = 0;
  /// For the player: objects directly inside that take a container slot; 0 otherwise.
  std::uint32_t container_slots_used = 0;
  /// For the player: its `ContainersCapacity`, 0 when absent; 0 otherwise.
  std::uint32_t container_slots_capacity = 0;

  friend bool operator==(const StorageUsage&, const StorageUsage&) = default;
};

// The bits of `ItemType` and `CurrentWieldedLocation` the queries test.
inline constexpr std::uint32_t kItemTypeCreature = common::ItemType::CREATURE.bits();
/// Set on both `ItemType` and `TargetType` for the "type not yet known" placeholder, which never
/// counts as a match.
inline constexpr std::uint32_t kItemTypeUnresolved = common::ItemType::UNRESOLVED.bits();
inline constexpr std::uint32_t kWieldedLocationHeldCaster = 0x01000000;
inline constexpr std::uint32_t kWieldedLocationMissileWeapon = 0x00400000;

/// The location bits `can_use` and `can_use_with` compare: SELF, WIELDED, CONTAINED, VIEWED,
/// REMOTE and OBJ_SELF.
inline constexpr std::uint32_t kUsableLocationMask = 0xBE;

/// A bool property: the object takes one of the player's container slots (a side pack).
inline constexpr common::PropertyBool kRequiresContainerSlot{81};
/// The player's monarch.
inline constexpr common::PropertyInstanceId kMonarch{26};

/// Burden 1 carries at full speed; from there the modifier falls linearly to 0 at burden 2.
[[nodiscard]] float burden_load_modifier(float burden_ratio) noexcept;

/// A name reduced to what a lookup compares: Unicode letters and digits only (blanks, tabs and
/// punctuation dropped), ASCII A–Z lower-cased; other letters keep their case. Bytes that are not
/// valid UTF-8 are dropped.
[[nodiscard]] std::string normalize_lookup_name(std::string_view name);

namespace detail {

[[nodiscard]] inline std::uint32_t uint_prop(const entity::Entity& e, common::PropertyInt key) noexcept {
  return static_cast<std::uint32_t>(common::get_int_prop(e, key).value_or(0));
}

[[nodiscard]] inline bool in_world(const entity::Entity& e) noexcept { return e.position.landblock_id != 0; }

/// A side pack: the explicit flag, or else any non-zero item capacity.
[[nodiscard]] inline bool takes_container_slot(const entity::Entity& e) noexcept {
  if (common::get_bool_prop(e, kRequiresContainerSlot)) {
    return true;
  }
  const auto capacity = common::get_int_prop(e, common::PropertyInt::ItemsCapacity);
  return capacity && *capacity != 0;
}

/// A capacity; a negative value (never sent for a real container) holds nothing rather than
/// wrapping round to a huge capacity.
[[nodiscard]] inline std::uint32_t capacity_prop(const entity::Entity& e, common::PropertyInt key) noexcept {
  return static_cast<std::uint32_t>(std::max(common::get_int_prop(e, key).value_or(0), 0));
}

/// The target half of a usable value, shifted down onto the location bits.
[[nodiscard]] inline std::uint32_t target_locations(std::int32_t useable) noexcept {
  return (static_cast<std::uint32_t>(useable) >> 16) & kUsableLocationMask;
}

/// A `TargetType` or `ItemType` that is present and not the unresolved placeholder.
[[nodiscard]] inline std::optional<std::uint32_t> resolved_type(const entity::Entity& e,
                                                                common::PropertyInt key) noexcept {
  const auto value = common::get_int_prop(e, key);
  if (!value || (static_cast<std::uint32_t>(*value) & kItemTypeUnresolved) != 0) {
    return std::nullopt;
  }
  return static_cast<std::uint32_t>(*value);
}

}  // namespace detail

/// The `UsableFlags` bits of where the object is now: WIELDED when equipped; CONTAINED when
/// equipped or carried; VIEWED when its container is open; REMOTE when it is in the world (a
/// physics parent alone does not count); SELF when it is the player; OBJ_SELF when it is `source`.
/// 0 for an unknown guid.
template <WorldContext C>
[[nodiscard]] std::uint32_t current_usable_location_flags(const C& ctx, common::Guid guid,
                                                          std::optional<common::Guid> source = std::nullopt) {
  const entity::Entity* e = ctx.entity(guid);
  if (e == nullptr) {
    return 0;
  }
  std::uint32_t flags = 0;
  const bool equipped = ctx.is_equipped(guid);
  if (equipped) {
    flags |= common::UsableFlags::WIELDED.bits();
  }
  if (equipped || ctx.in_inventory(guid)) {
    flags |= common::UsableFlags::CONTAINED.bits();
  }
  if (const auto container = common::get_instance_prop(*e, common::PropertyInstanceId::Container);
      container && ctx.is_open_container(*container)) {
    flags |= common::UsableFlags::VIEWED.bits();
  }
  if (detail::in_world(*e)) {
    flags |= common::UsableFlags::REMOTE.bits();
  }
  if (const auto player = ctx.player_guid(); player && *player == guid) {
    flags |= common::UsableFlags::SELF.bits();
  }
  if (source && *source == guid) {
    flags |= common::UsableFlags::OBJ_SELF.bits();
  }
  return flags;
}

/// Whether the item may be used where it is now, by the source half of its `ItemUseable`. An item
/// without a usable value (or 0) is usable; one marked exactly NO is not; one whose source half
/// names no location (only NEVER_WALK, say) is usable anywhere.
template <WorldContext C>
[[nodiscard]] bool can_use(const C& ctx, common::Guid item) {
  const entity::Entity* e = ctx.entity(item);
  if (e == nullptr) {
    return false;
  }
  const auto useable = common::get_int_prop(*e, common::PropertyInt::ItemUseable);
  if (!useable || *useable == 0) {
    return true;
  }
  const auto bits = static_cast<std::uint32_t>(*useable);
  if ((bits & 0xFFFFU) == common::UsableFlags::NO.bits()) {
    return false;
  }
  const std::uint32_t allowed = bits & kUsableLocationMask;
  if (allowed == 0) {
    return true;
  }
  return (current_usable_location_flags(ctx, item, item) & allowed) != 0;
}

/// Whether the item can be used on anything at all: its usable value names target locations, it
/// has a resolved `TargetType`, and it is itself usable where it is.
template <WorldContext C>
[[nodiscard]] bool can_begin_use_with(const C& ctx, common::Guid item) {
  const entity::Entity* e = ctx.entity(item);
  if (e == nullptr || e->properties.ints().empty()) {
    return false;
  }
  const auto useable = common::get_int_prop(*e, common::PropertyInt::ItemUseable);
  if (!useable || detail::target_locations(*useable) == 0) {
    return false;
  }
  if (!detail::resolved_type(*e, common::PropertyInt::TargetType)) {
    return false;
  }
  return can_use(ctx, item);
}

/// Whether `source` can be used on `target`: the source can begin a use, its `TargetType`
/// matches the target's `ItemType`, and the target half of its usable value, shifted down, meets
/// where the target is now.
template <WorldContext C>
[[nodiscard]] bool can_use_with(const C& ctx, common::Guid source, common::Guid target) {
  const entity::Entity* s = ctx.entity(source);
  const entity::Entity* t = ctx.entity(target);
  if (s == nullptr || t == nullptr || !can_begin_use_with(ctx, source)) {
    return false;
  }
  const auto target_type = detail::resolved_type(*s, common::PropertyInt::TargetType);
  const auto item_type = detail::resolved_type(*t, common::PropertyInt::ItemType);
  if (!target_type || !item_type || (*target_type & *item_type) == 0) {
    return false;
  }
  const std::uint32_t wanted =
      detail::target_locations(common::get_int_prop(*s, common::PropertyInt::ItemUseable).value_or(0));
  if (wanted == 0) {
    return false;
  }
  return (current_usable_location_flags(ctx, target, source) & wanted) != 0;
}

/// Whether `guid` is a creature that can be attacked: in the world, a resolved creature type, and
/// not last seen dying. The player is never a target.
template <WorldContext C>
[[nodiscard]] CombatTargetStatus combat_target_status(const C& ctx, common::Guid guid) {
  if (const auto player = ctx.player_guid(); player && *player == guid) {
    return CombatTargetStatus::Unavailable;
  }
  const entity::Entity* e = ctx.entity(guid);
  if (e == nullptr || !detail::in_world(*e)) {
    return CombatTargetStatus::Unavailable;
  }
  const auto item_type = common::get_int_prop(*e, common::PropertyInt::ItemType);
  if (!item_type || (static_cast<std::uint32_t>(*item_type) & (kItemTypeUnresolved | kItemTypeCreature)) !=
                        kItemTypeCreature) {
    return CombatTargetStatus::Unavailable;
  }
  if (!e->motion_snapshot) {
    return CombatTargetStatus::Available;
  }
  return e->motion_snapshot->motion_command() == protocol::InterpretedMotionCommand::DEAD
             ? CombatTargetStatus::DeathMotionObserved
             : CombatTargetStatus::Available;
}

/// How full `container` is; nothing for an unknown guid. Only objects directly inside count: the
/// contents of a side pack do not count towards the player.
template <WorldContext C>
[[nodiscard]] std::optional<StorageUsage> storage_usage(const C& ctx, common::Guid container) {
  const entity::Entity* c = ctx.entity(container);
  if (c == nullptr) {
    return std::nullopt;
  }
  StorageUsage usage;
  usage.main_pack_capacity = detail::capacity_prop(*c, common::PropertyInt::ItemsCapacity);
  const auto player = ctx.player_guid();
  const bool is_player = player && *player == container;
  if (is_player) {
    usage.container_slots_capacity = detail::capacity_prop(*c, common::PropertyInt::ContainersCapacity);
  }
  for (const entity::Entity& e : ctx.entities()) {
    const auto holder = common::get_instance_prop(e, common::PropertyInstanceId::Container);
    if (!holder || *holder != container) {
      continue;
    }
    if (is_player && detail::takes_container_slot(e)) {
      ++usage.container_slots_used;
    } else {
      ++usage.main_pack_items;
    }
  }
  return usage;
}

/// Whether `container` has room for `item`: a side pack offered to the player needs a free
/// container slot; anything else needs room in the container's main pack.
template <WorldContext C>
[[nodiscard]] bool container_can_accept_item(const C& ctx, common::Guid container, common::Guid item) {
  const entity::Entity* e = ctx.entity(item);
  if (e == nullptr) {
    return false;
  }
  const auto usage = storage_usage(ctx, container);
  if (!usage) {
    return false;
  }
  const auto player = ctx.player_guid();
  if (player && *player == container && detail::takes_container_slot(*e)) {
    return usage->container_slots_used < usage->container_slots_capacity;
  }
  return usage->main_pack_items < usage->main_pack_capacity;
}

/// Where `item` can be put: the player itself when it has room, otherwise the first carried
/// container with room in its main pack (the inventory is walked in no particular order, so with
/// several candidates any of them may come back). An item is never offered itself as its pack.
template <WorldContext C>
[[nodiscard]] std::optional<common::Guid> find_non_full_pack(const C& ctx, common::Guid item) {
  const auto player = ctx.player_guid();
  if (!player) {
    return std::nullopt;
  }
  if (container_can_accept_item(ctx, *player, item)) {
    return player;
  }
  for (const common::Guid candidate : ctx.inventory()) {
    if (candidate == *player || candidate == item) {
      continue;
    }
    if (container_can_accept_item(ctx, candidate, item)) {
      return candidate;
    }
  }
  return std::nullopt;
}

/// The player carries or wears `guid`.
template <WorldContext C>
[[nodiscard]] bool is_owned_by_player(const C& ctx, common::Guid guid) {
  return ctx.in_inventory(guid) || ctx.is_equipped(guid);
}

/// The player object's monarch; nothing when the player, its object or the property is missing.
template <WorldContext C>
[[nodiscard]] std::optional<common::Guid> get_player_monarch_guid(const C& ctx) {
  const auto player = ctx.player_guid();
  if (!player) {
    return std::nullopt;
  }
  const entity::Entity* e = ctx.entity(*player);
  if (e == nullptr) {
    return std::nullopt;
  }
  return common::get_instance_prop(*e, kMonarch);
}

/// What the player can carry: 150 per point of Strength, plus 30 per point for each increased
/// carrying capacity augmentation. Nothing without a player or a Strength record.
template <WorldContext C>
[[nodiscard]] std::optional<float> player_capacity(const C& ctx) {
  if (!ctx.player_guid()) {
    return std::nullopt;
  }
  const auto strength = ctx.player_attribute(common::AttributeType::Strength);
  if (!strength) {
    return std::nullopt;
  }
  if (*strength == 0) {
    return 0.0F;
  }
  const auto s = static_cast<float>(*strength);
  const std::int32_t augmentations =
      std::max(ctx.player_int_property(common::PropertyInt::AugmentationIncreasedCarryingCapacity).value_or(0), 0);
  return 150.0F * s + (static_cast<float>(augmentations) * 30.0F) * s;
}

/// The burden the player carries: the `EncumbranceVal` of every carried object, except those
/// inside a carried container (a pack's own burden already covers its contents). Nothing without
/// a player, or when a carried guid has no known object.
template <WorldContext C>
[[nodiscard]] std::optional<float> player_encumbrance(const C& ctx) {
  const auto player = ctx.player_guid();
  if (!player) {
    return std::nullopt;
  }
  float total = 0.0F;
  for (const common::Guid guid : ctx.inventory()) {
    const entity::Entity* e = ctx.entity(guid);
    if (e == nullptr) {
      return std::nullopt;
    }
    const auto holder = common::get_instance_prop(*e, common::PropertyInstanceId::Container);
    if (holder && *holder != *player && ctx.in_inventory(*holder)) {
      continue;
    }
    total += static_cast<float>(common::get_int_prop(*e, common::PropertyInt::EncumbranceVal).value_or(0));
  }
  return total;
}

/// The run rate from the Run skill and the burden: 4.5 at Run 800 and above; otherwise
/// ((r / (200 + r)) × 11 × load modifier + 4) × 0.25, where a burden that cannot be computed
/// counts as 3 (no load bonus). Nothing without a Run skill record.
template <WorldContext C>
[[nodiscard]] std::optional<float> player_run_rate(const C& ctx) {
  const auto run = ctx.player_skill(common::SkillType::Run);
  if (!run) {
    return std::nullopt;
  }
  if (*run >= 800) {
    return 4.5F;
  }
  float burden = 3.0F;
  const auto encumbrance = player_encumbrance(ctx);
  const auto capacity = player_capacity(ctx);
  if (encumbrance && capacity && *capacity > 0.0F) {
    burden = *encumbrance / *capacity;
  }
  const auto r = static_cast<float>(*run);
  return ((r / (200.0F + r)) * 11.0F * burden_load_modifier(burden) + 4.0F) * 0.25F;
}

/// The combat mode the equipped gear suits: `Magic` when anything sits in the held caster slot,
/// else `Missile` when anything sits in the missile weapon slot, else `Melee` (also with nothing
/// equipped). Only the wielded locations are consulted, not the item types; the walk order does
/// not show.
template <WorldContext C>
[[nodiscard]] CombatMode get_suggested_combat_mode(const C& ctx) {
  bool missile = false;
  for (const common::Guid guid : ctx.equipped()) {
    const entity::Entity* e = ctx.entity(guid);
    if (e == nullptr) {
      continue;
    }
    const std::uint32_t location = detail::uint_prop(*e, common::PropertyInt::CurrentWieldedLocation);
    if ((location & kWieldedLocationHeldCaster) != 0) {
      return CombatMode::Magic;
    }
    missile = missile || (location & kWieldedLocationMissileWeapon) != 0;
  }
  return missile ? CombatMode::Missile : CombatMode::Melee;
}

/// The known object whose name matches `name` once both are normalised (see
/// `normalize_lookup_name`); an object without a name goes by "Unknown". Any kind of object
/// matches; with several matches, whichever the walk meets first. Nothing for a query that
/// normalises to nothing.
template <WorldContext C>
[[nodiscard]] std::optional<common::Guid> resolve_player_guid_by_name(const C& ctx, std::string_view name) {
  const std::string wanted = normalize_lookup_name(name);
  if (wanted.empty()) {
    return std::nullopt;
  }
  for (const entity::Entity& e : ctx.entities()) {
    if (normalize_lookup_name(e.name().value_or("Unknown")) == wanted) {
      return e.guid;
    }
  }
  return std::nullopt;
}

}  // namespace sorrelwick::world::context

template <>
struct fmt::formatter<sorrelwick::world::context::CombatTargetStatus> : fmt::formatter<std::string_view> {
  template <typename Ctx>
  auto format(sorrelwick::world::context::CombatTargetStatus s, Ctx& ctx) const {
    return fmt::formatter<std::string_view>::format(to_string(s), ctx);
  }
};

/// "StorageUsage { main_pack_items: 2, main_pack_capacity: 10, container_slots_used: 1,
/// container_slots_capacity: 3 }"
template <>
struct fmt::formatter<sorrelwick::world::context::StorageUsage> : fmt::formatter<std::string_view> {
  template <typename Ctx>
  auto format(const sorrelwick::world::context::StorageUsage& u, Ctx& ctx) const {
    return fmt::formatter<std::string_view>::format(
        fmt::format("StorageUsage {{ main_pack_items: {}, main_pack_capacity: {}, container_slots_used: {}, "
                    "container_slots_capacity: {} }}",
                    u.main_pack_items, u.main_pack_capacity, u.container_slots_used, u.container_slots_capacity),
        ctx);
  }
};

template <>
struct fmt::formatter<sorrelwick::world::context::CombatMode> : fmt::formatter<std::string_view> {
  template <typename Ctx>
  auto format(sorrelwick::world::context::CombatMode m, Ctx& ctx) const {
    return fmt::formatter<std::string_view>::format(to_string(m), ctx);
  }
};
