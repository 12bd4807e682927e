// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// The world state as a `WorldContext`, and every context query declared for a
/// `state::WorldState` directly, so a host writes `context::can_use(world, item)`.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "sorrelwick/common/guid.hpp"
#include "sorrelwick/common/property_keys.hpp"
#include "sorrelwick/common/stats.hpp"
#include "sorrelwick/world/context/world_context.hpp"
#include "sorrelwick/world/entity/entity.hpp"
#include "sorrelwick/world/state/world_state.hpp"

namespace sorrelwick::world::context {

namespace detail {

/// The keys (`Index` 0) or values (`Index` 1) of a map's entries, as a forward range over
/// `[first, last)`. Written out rather than taken from `std::views::keys` / `values`, which Clang
/// 14 cannot compile over libstdc++ 12 for these maps.
template <typename BaseIterator, std::size_t Index>
class MapElementRange {
 public:
  class iterator {
   public:
    using entry_type = typename std::iterator_traits<BaseIterator>::value_type;
    using value_type = std::remove_cvref_t<std::tuple_element_t<Index, entry_type>>;
    using difference_type = std::ptrdiff_t;
    using reference = const value_type&;
    using iterator_category = std::forward_iterator_tag;

    iterator() = default;
    explicit iterator(BaseIterator it) : it_(it) {}

    reference operator*() const { return std::get<Index>(*it_); }
    iterator& operator++() {
      ++it_;
      return *this;
    }
    iterator operator++(int) {
      iterator before = *this;
      ++it_;
      return before;
    }
    friend bool operator==(const iterator& a, const iterator& b) { return a.it_ == b.it_; }

   private:
    BaseIterator it_{};
  };

  MapElementRange(BaseIterator first, BaseIterator last) : first_(first), last_(last) {}
  [[nodiscard]] iterator begin() const { return iterator(first_); }
  [[nodiscard]] iterator end() const { return iterator(last_); }

 private:
  BaseIterator first_;
  BaseIterator last_;
};

}  // namespace detail

/// A view of a world state through the context accessors. Holds a reference: the world must
/// outlive it, and the ranges it hands out are valid until the world changes.
class WorldStateContext {
 public:
  explicit WorldStateContext(const state::WorldState& world) noexcept : world_(&world) {}

  /// Absent while the player guid is null.
  [[nodiscard]] std::optional<common::Guid> player_guid() const noexcept {
    const common::Guid guid = world_->player().guid;
    return guid.is_null() ? std::nullopt : std::optional<common::Guid>(guid);
  }
  [[nodiscard]] const entity::Entity* entity(common::Guid guid) const { return world_->entities().get(guid); }
  [[nodiscard]] auto entities() const {
    return detail::MapElementRange<state::EntityStore::const_iterator, 1>(world_->entities().begin(),
                                                                               world_->entities().end());
  }
  [[nodiscard]] const auto& inventory() const noexcept { return world_->player().inventory; }
  [[nodiscard]] bool in_inventory(common::Guid guid) const { return world_->player().inventory.contains(guid); }
  [[nodiscard]] auto equipped() const {
    using Map = decltype(world_->player().equipped);
    return detail::MapElementRange<Map::const_iterator, 0>(world_->player().equipped.begin(),
                                                           world_->player().equipped.end());
  }
  [[nodiscard]] bool is_equipped(common::Guid guid) const { return world_->player().equipped.contains(guid); }
  [[nodiscard]] bool is_open_container(common::Guid guid) const { return world_->open_containers().contains(guid); }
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
