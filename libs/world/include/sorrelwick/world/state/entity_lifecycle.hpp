// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// Per-object liveness metadata: when an object may be swept and which marks keep or condemn it.
/// A guid without an entry has the default state; entries that carry nothing are compacted away,
/// so the store only ever holds objects with something pending.

#include <cstddef>
#include <optional>

#include <absl/container/flat_hash_map.h>

#include "sorrelwick/common/guid.hpp"

namespace sorrelwick::world::state {

struct EntityLifecycleState {
  std::optional<double> prune_deadline;    ///< world-clock seconds at which the object may be swept
  bool explicit_delete_requested = false;  ///< the server deleted it; the next sweep removes it
  bool trade_preview = false;              ///< shown in a trade window and kept only for that
  bool container_preview = false;          ///< shown in an opened ground container

  /// Nothing pending: no deadline and no mark. Such an entry is dropped by `compact`.
  [[nodiscard]] bool is_empty() const noexcept {
    return !prune_deadline.has_value() && !explicit_delete_requested && !trade_preview && !container_preview;
  }

  friend bool operator==(const EntityLifecycleState&, const EntityLifecycleState&) = default;
};

class EntityLifecycleStore {
 public:
  using Map = absl::flat_hash_map<common::Guid, EntityLifecycleState>;

  /// The entry of `guid`, or null when it has none.
  [[nodiscard]] const EntityLifecycleState* get(common::Guid guid) const;
  /// The entry of `guid` for modification, inserting an all-default one first when missing.
  [[nodiscard]] EntityLifecycleState& get_or_default_for_update(common::Guid guid);
  /// Drops the entry of `guid` when it carries nothing.
  void compact(common::Guid guid);
  /// Drops the entry of `guid` whatever it holds.
  void remove(common::Guid guid);

  [[nodiscard]] std::size_t size() const noexcept { return entries_.size(); }
  [[nodiscard]] bool empty() const noexcept { return entries_.empty(); }
  [[nodiscard]] const Map& entries() const noexcept { return entries_; }

 private:
  Map entries_;
};

}  // namespace sorrelwick::world::state
