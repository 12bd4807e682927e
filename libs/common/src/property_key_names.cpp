// SPDX-License-Identifier: MIT
// The names of the members of the five key kinds that the system refers to by number, for the
// few members that have a name in the enumerations (property_keys.hpp).

#include "sorrelwick/common/property_keys.hpp"

namespace sorrelwick::common {

std::optional<std::string_view> name_of(PropertyInt64) noexcept { return std::nullopt; }

std::optional<std::string_view> name_of(PropertyBool key) noexcept {
  switch (key) {
    case PropertyBool::IgnoreCollisions: return "IgnoreCollisions";
  }
  return std::nullopt;
}

std::optional<std::string_view> name_of(PropertyString key) noexcept {
  switch (key) {
    case PropertyString::Name: return "Name";
  }
  return std::nullopt;
}

std::optional<std::string_view> name_of(PropertyDataId) noexcept { return std::nullopt; }

std::optional<std::string_view> name_of(PropertyInstanceId key) noexcept {
  switch (key) {
    case PropertyInstanceId::Container: return "Container";
    case PropertyInstanceId::Wielder: return "Wielder";
  }
  return std::nullopt;
}

}  // namespace sorrelwick::common
