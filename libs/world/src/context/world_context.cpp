// SPDX-License-Identifier: MIT
// The non-template parts of the context queries: the load modifier, name normalisation and the
// texts of the small vocabularies.

#include "sorrelwick/world/context/world_context.hpp"

#include <locale.h>  // NOLINT(modernize-deprecated-headers): newlocale is POSIX, not in <clocale>
#include <wctype.h>  // NOLINT(modernize-deprecated-headers): iswalnum_l likewise

#include <optional>

#include "sorrelwick/common/utf8.hpp"

namespace sorrelwick::world::context {

namespace {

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
    // An ill-formed sequence is dropped whole: its bytes could not be letters or digits.
    const auto d = common::utf8::decode(name, at);
    if (d.ok() && is_unicode_alphanumeric(d.code_point)) {
      if (d.code_point >= U'A' && d.code_point <= U'Z') {
        out.push_back(static_cast<char>(d.code_point - U'A' + U'a'));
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
