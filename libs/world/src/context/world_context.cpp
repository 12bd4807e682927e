// SPDX-License-Identifier: MIT
// The non-template parts of the context queries: the load modifier, name normalisation and the
// texts of the small vocabularies.

#include "sorrelwick/world/context/world_context.hpp"

#include <locale.h>  // NOLINT(modernize-deprecated-headers): newlocale is POSIX, not in <clocale>
#include <wctype.h>  // NOLINT(modernize-deprecated-headers): iswalnum_l likewise

#include <optional>

namespace sorrelwick::world::context {

namespace {

// One decoded code point and the number of bytes it took; nothing for an ill-formed sequence
// (overlong forms, surrogates, values above U+10FFFF and truncated tails included).
struct Decoded {
  std::optional<char32_t> code_point;
  std::size_t length = 1;
};

Decoded decode_utf8(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) {
    return {lead, 1};
  }
  std::size_t length = 0;
  char32_t value = 0;
  char32_t minimum = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2;
    value = lead & 0x1F;
    minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    value = lead & 0x0F;
    minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    value = lead & 0x07;
    minimum = 0x10000;
  } else {
    return {std::nullopt, 1};  // a stray continuation byte or an invalid lead
  }
  if (at + length > text.size()) {
    return {std::nullopt, 1};
  }
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char next = byte(at + i);
    if ((next & 0xC0) != 0x80) {
      return {std::nullopt, 1};
    }
    value = (value << 6) | (next & 0x3F);
  }
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    return {std::nullopt, 1};
  }
  return {value, length};
}

// Unicode letters and digits, whatever locale the host process runs in: classification goes
// through a private C.UTF-8 locale rather than the global one. Without that locale only ASCII
// letters and digits are recognised.
bool is_unicode_alphanumeric(char32_t c) {
  if (c < 0x80) {
    return (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
  }
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  if (utf8 == static_cast<locale_t>(nullptr)) {
    return false;
  }
  return iswalnum_l(static_cast<wint_t>(c), utf8) != 0;
}

}  // namespace

float burden_load_modifier(float burden_ratio) noexcept {
  if (burden_ratio < 1.0F) {
    return 1.0F;
  }
  if (burden_ratio < 2.0F) {
    return 2.0F - burden_ratio;
  }
  return 0.0F;
}

std::string normalize_lookup_name(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  std::size_t at = 0;
  while (at < name.size()) {
    const Decoded d = decode_utf8(name, at);
    if (d.code_point && is_unicode_alphanumeric(*d.code_point)) {
      if (*d.code_point >= U'A' && *d.code_point <= U'Z') {
        out.push_back(static_cast<char>(*d.code_point - U'A' + U'a'));
      } else {
        out.append(name.substr(at, d.length));
      }
    }
    at += d.length;
  }
  return out;
}

std::string_view to_string(CombatTargetStatus status) noexcept {
  switch (status) {
    case CombatTargetStatus::Available:
      return "Available";
    case CombatTargetStatus::Unavailable:
      return "Unavailable";
    case CombatTargetStatus::DeathMotionObserved:
      return "DeathMotionObserved";
  }
  return "Unknown";
}

std::string_view to_string(CombatMode mode) noexcept {
  switch (mode) {
    case CombatMode::Undef:
      return "Undef";
    case CombatMode::NonCombat:
      return "NonCombat";
    case CombatMode::Melee:
      return "Melee";
    case CombatMode::Missile:
      return "Missile";
    case CombatMode::Magic:
      return "Magic";
  }
  return "Unknown";
}

}  // namespace sorrelwick::world::context
