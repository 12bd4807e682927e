// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// The identifier of a runtime body in the spatial scene. The local player's body is kept apart from
/// the entity body of the same guid, and bodies that exist only on this client get numbers of their
/// own; `WorldState::canonical_body_id` says which id a guid's body has now.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "sorrelwick/common/guid.hpp"

namespace sorrelwick::world::spatial {

/// Which runtime body: a remote object, the client's own character, or a body that exists only
/// locally. Compared, ordered and hashed by kind and payload (kinds order Entity < LocalPlayer <
/// Ephemeral), so `Entity` and `LocalPlayer` bodies of the same guid are different bodies.
///
/// One 64-bit word: the kind in the top two bits, the payload (a guid, or an ephemeral number
/// below 2^62) in the rest. Every body and every key of the body table carries one.
class SpatialBodyId {
 public:
  enum class Kind : std::uint8_t { Entity, LocalPlayer, Ephemeral };

  [[nodiscard]] static constexpr SpatialBodyId entity(common::Guid guid) noexcept {
    return {Kind::Entity, guid.value()};
  }
  [[nodiscard]] static constexpr SpatialBodyId local_player(common::Guid guid) noexcept {
    return {Kind::LocalPlayer, guid.value()};
  }
  /// `number` must be below 2^62 (the scene counts from 1 and never gets near).
  [[nodiscard]] static constexpr SpatialBodyId ephemeral(std::uint64_t number) noexcept {
    return {Kind::Ephemeral, number};
  }

  [[nodiscard]] constexpr Kind kind() const noexcept { return static_cast<Kind>(bits_ >> kKindShift); }
  [[nodiscard]] constexpr bool is_entity() const noexcept { return kind() == Kind::Entity; }
  [[nodiscard]] constexpr bool is_local_player() const noexcept { return kind() == Kind::LocalPlayer; }
  [[nodiscard]] constexpr bool is_ephemeral() const noexcept { return kind() == Kind::Ephemeral; }

  /// The guid of an `Entity` or `LocalPlayer` body; nothing for an ephemeral one.
  [[nodiscard]] constexpr std::optional<common::Guid> guid() const noexcept {
    if (is_ephemeral()) {
      return std::nullopt;
    }
    return common::Guid{static_cast<std::uint32_t>(payload())};
  }
  /// The number of an `Ephemeral` body; nothing for a guid-backed one.
  [[nodiscard]] constexpr std::optional<std::uint64_t> ephemeral_number() const noexcept {
    if (!is_ephemeral()) {
      return std::nullopt;
    }
    return payload();
  }

  // The kind sits above the payload, so comparing the words orders by kind, then payload.
  friend constexpr auto operator<=>(const SpatialBodyId&, const SpatialBodyId&) = default;

  template <typename H>
  friend H AbslHashValue(H state, const SpatialBodyId& id) {
    return H::combine(std::move(state), id.kind(), id.payload());
  }

 private:
  static constexpr unsigned kKindShift = 62;
  static constexpr std::uint64_t kPayloadMask = (std::uint64_t{1} << kKindShift) - 1;

  constexpr SpatialBodyId(Kind kind, std::uint64_t payload) noexcept
      : bits_((static_cast<std::uint64_t>(kind) << kKindShift) | (payload & kPayloadMask)) {}

  [[nodiscard]] constexpr std::uint64_t payload() const noexcept { return bits_ & kPayloadMask; }

  std::uint64_t bits_;
};
static_assert(sizeof(SpatialBodyId) == 8);

/// "Entity(0x5000000A)", "LocalPlayer(0x50000001)", "Ephemeral(3)".
[[nodiscard]] std::string to_string(const SpatialBodyId& id);

}  // namespace sorrelwick::world::spatial

template <>
struct fmt::formatter<sorrelwick::world::spatial::SpatialBodyId> : fmt::formatter<std::string_view> {
  template <typename Ctx>
  auto format(const sorrelwick::world::spatial::SpatialBodyId& id, Ctx& ctx) const {
    return fmt::formatter<std::string_view>::format(to_string(id), ctx);
  }
};
