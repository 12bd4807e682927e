// SPDX-License-Identifier: MIT
#include "sorrelwick/common/vector3.hpp"

#include <cmath>
#include <cstdlib>

#include "heading.hpp"

namespace sorrelwick::common {

float Vector3::heading_to(const Vector3& target) const noexcept {
  const Vector3 d = target - *this;
  // The full 3-D distance decides, so a target straight overhead is not "here": its yaw is
  // atan2(-0, 0) = 0, which is the heading π/2 (north).
  if (d.length_squared() < 1e-6F) {
    return 0.0F;
  }
  return detail::heading_from_yaw(std::atan2(-d.x, d.y));
}

std::string float_text(float value) {
  if (std::isnan(value)) {
    return "NaN";
  }
  if (std::isinf(value)) {
    return value < 0 ? "-inf" : "inf";
  }
  const float magnitude = std::fabs(value);
  if (magnitude != 0.0F && (magnitude < 1e-4F || magnitude >= 1e16F)) {
    // Shortest round-trip digits in exponent form, with a bare exponent: "1e-7", "1.5e16".
    std::string text;
    for (int digits = 0; digits <= 9; ++digits) {
      text = fmt::format("{:.{}e}", value, digits);
      if (std::strtof(text.c_str(), nullptr) == value) {
        break;
      }
    }
    const auto e = text.find('e');
    return fmt::format("{}e{}", text.substr(0, e), std::atoi(text.c_str() + e + 1));
  }
  std::string text = fmt::format("{}", value);
  if (text.find_first_of(".e") == std::string::npos) {
    text += ".0";
  }
  return text;
}

}  // namespace sorrelwick::common
