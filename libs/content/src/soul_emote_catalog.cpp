// SPDX-License-Identifier: MIT
#include "sorrelwick/content/soul_emote_catalog.hpp"

#include <utility>

namespace sorrelwick::content {

// Keeps two maps in step, one for each direction of lookup between tokens and emote ids.
void SoulEmoteCatalog::insert(std::string token, std::uint32_t emote_id) {
  emotes.try_emplace(emote_id, token);
  // Must come second: the move may empty `token`, which the line above still has to copy.
  tokens.insert_or_assign(std::move(token), emote_id);
}

std::optional<std::uint32_t> SoulEmoteCatalog::emote_for_token(std::string_view token) const {
  const auto it = tokens.find(token);
  return it != tokens.end() ? std::optional<std::uint32_t>(it->second) : std::nullopt;
}

std::optional<std::string_view> SoulEmoteCatalog::token_for_emote(std::uint32_t emote_id) const {
  const auto it = emotes.find(emote_id);
  return it != emotes.end() ? std::optional<std::string_view>(it->second) : std::nullopt;
}

}  // namespace sorrelwick::content
