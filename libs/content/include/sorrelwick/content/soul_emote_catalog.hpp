// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// The soul-emote catalogue: the emote tokens a player can type ("*wave*") and the emote each one
/// plays. The world holds and shares it without consulting it; hosts and front ends look tokens
/// up. A world running without data files carries an empty catalogue.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace sorrelwick::content {

struct SoulEmoteCatalog {
  /// Token text (as typed, without the surrounding asterisks) -> emote id. Ordered, so listings
  /// come out alphabetically.
  std::map<std::string, std::uint32_t, std::less<>> tokens;
  /// Emote id -> the token a front end shows for it (the first token registered for the id).
  std::map<std::uint32_t, std::string> emotes;

  /// An empty catalogue (no tokens).
  [[nodiscard]] static SoulEmoteCatalog new_() { return {}; }

  /// Registers `token` for `emote_id`. A token registered again is re-pointed at the new id; the
  /// id keeps the display token it was first given.
  void insert(std::string token, std::uint32_t emote_id);

  /// The emote a typed token plays; nothing for an unknown token.
  [[nodiscard]] std::optional<std::uint32_t> emote_for_token(std::string_view token) const;
  /// The display token of an emote id; nothing for an unknown id.
  [[nodiscard]] std::optional<std::string_view> token_for_emote(std::uint32_t emote_id) const;

  [[nodiscard]] bool empty() const noexcept { return tokens.empty() && emotes.empty(); }

  friend bool operator==(const SoulEmoteCatalog&, const SoulEmoteCatalog&) = default;
};

}  // namespace sorrelwick::content
