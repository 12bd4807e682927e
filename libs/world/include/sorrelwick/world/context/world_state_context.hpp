#pragma once

// The world state as a `WorldContext`, and every context query declared for a
// `state::WorldState` directly, so a host writes `context::can_use(world, item)`.

#include <cstdint>
#include <optional>
#include <ranges>
#include <string_view>

#include "sorrelwick/common/guid.hpp"
#include "sorrelwick/common/property_keys.hpp"
#include "sorrelwick/common/stats.hpp"
#include "sorrelwick/world/context/world_context.hpp"
#include "sorrelwick/world/entity/entity.hpp"
#include "sorrelwick/world/state/world_state.hpp"

namespace sorrelwick::world::context {

/// A view of a world state through the context accessors. Holds a reference: the world must
/// outlive it, and the ranges it hands out are valid until the world changes.
class WorldStateContext {
 public:
  explicit WorldStateContext(const state::WorldState& world) noexcept : world_(&world) {}

  /// Absent while the player guid is null.
  [[nodiscard]] std::optional<common::Guid> player_guid() const noexcept {
    const common::Guid guid = world_->player.guid;
    return guid.is_null() ? std::nullopt : std::optional<common::Guid>(guid);
  }
  [[nodiscard]] const entity::Entity* entity(common::Guid guid) const { return world_->entities.get(guid); }
  [[nodiscard]] auto entities() const { return world_->entities | std::views::values; }
  [[nodiscard]] const auto& inventory() const noexcept { return world_->player.inventory; }
  [[nodiscard]] bool in_inventory(common::Guid guid) const { return world_->player.inventory.contains(guid); }
  [[nodiscard]] auto equipped() const { return world_->player.equipped | std::views::keys; }
  [[nodiscard]] bool is_equipped(common::Guid guid) const { return world_->player.equipped.contains(guid); }
  [[nodiscard]] bool is_open_container(common::Guid guid) const { return world_->open_containers.contains(guid); }
  [[nodiscard]] std::optional<std::uint32_t> player_attribute(common::AttributeType attribute) const;
  [[nodiscard]] std::optional<std::uint32_t> player_skill(common::SkillType skill) const;
  [[nodiscard]] std::optional<std::int32_t> player_int_property(common::PropertyInt key) const {
    return world_->player_int_property(key);
  }

 private:
  const state::WorldState* world_;
};

static_assert(WorldContext<WorldStateContext>);

// The queries of world_context.hpp over a world state; see there for what each answers.

[[nodiscard]] std::uint32_t current_usable_location_flags(const state::WorldState& world, common::Guid guid,
                                                          std::optional<common::Guid> source = std::nullopt);
[[nodiscard]] bool can_use(const state::WorldState& world, common::Guid item);
[[nodiscard]] bool can_begin_use_with(const state::WorldState& world, common::Guid item);
[[nodiscard]] bool can_use_with(const state::WorldState& world, common::Guid source, common::Guid target);
[[nodiscard]] CombatTargetStatus combat_target_status(const state::WorldState& world, common::Guid guid);
[[nodiscard]] std::optional<StorageUsage> storage_usage(const state::WorldState& world, common::Guid container);
[[nodiscard]] bool container_can_accept_item(const state::WorldState& world, common::Guid container,
                                             common::Guid item);
[[nodiscard]] std::optional<common::Guid> find_non_full_pack(const state::WorldState& world, common::Guid item);
[[nodiscard]] bool is_owned_by_player(const state::WorldState& world, common::Guid guid);
[[nodiscard]] std::optional<common::Guid> get_player_monarch_guid(const state::WorldState& world);
[[nodiscard]] std::optional<float> player_capacity(const state::WorldState& world);
[[nodiscard]] std::optional<float> player_encumbrance(const state::WorldState& world);
[[nodiscard]] std::optional<float> player_run_rate(const state::WorldState& world);
[[nodiscard]] CombatMode get_suggested_combat_mode(const state::WorldState& world);
[[nodiscard]] std::optional<common::Guid> resolve_player_guid_by_name(const state::WorldState& world,
                                                                      std::string_view name);

}  // namespace sorrelwick::world::context
