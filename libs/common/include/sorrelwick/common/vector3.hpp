// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// The 3-vector that positions, velocities and geometry are expressed in (metres; x east, y north, z
/// up), with headings and the diagnostic float text. Arithmetic is plain single precision in written
/// order so results reproduce bit for bit; nothing here guards against zero lengths or NaN.

#include <cmath>
#include <string>

#include <fmt/format.h>

namespace sorrelwick::common {

/// A point or direction in single precision: x east, y north, z up, in metres.
///
/// The arithmetic is plain IEEE single precision in the order written here (sums left to right),
/// so results are reproducible bit for bit on every conforming platform built without
/// floating-point contraction.
struct Vector3 {
  float x = 0.0F;
  float y = 0.0F;
  float z = 0.0F;

  [[nodiscard]] static constexpr Vector3 zero() noexcept { return {}; }

  [[nodiscard]] constexpr float dot(const Vector3& o) const noexcept { return x * o.x + y * o.y + z * o.z; }
  [[nodiscard]] constexpr Vector3 cross(const Vector3& o) const noexcept {
    return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x};
  }
  [[nodiscard]] constexpr float length_squared() const noexcept { return dot(*this); }
  [[nodiscard]] float length() const noexcept { return std::sqrt(length_squared()); }
  /// This vector divided by its length. A zero vector gives NaN components: callers guard
  /// against short vectors with the threshold their algorithm calls for.
  [[nodiscard]] Vector3 normalized() const noexcept {
    const float len = length();
    return {x / len, y / len, z / len};
  }

  /// The heading (radians in [0, 2π), clockwise from west seen from above) from this point towards
  /// `target`; 0 when the two are less than 0.001 apart. A target straight above or below faces
  /// north (π/2).
  [[nodiscard]] float heading_to(const Vector3& target) const noexcept;

  constexpr Vector3& operator+=(const Vector3& o) noexcept {
    x += o.x;
    y += o.y;
    z += o.z;
    return *this;
  }
  constexpr Vector3& operator-=(const Vector3& o) noexcept {
    x -= o.x;
    y -= o.y;
    z -= o.z;
    return *this;
  }
  constexpr Vector3& operator*=(float s) noexcept {
    x *= s;
    y *= s;
    z *= s;
    return *this;
  }

  friend constexpr Vector3 operator+(Vector3 a, const Vector3& b) noexcept { return a += b; }
  friend constexpr Vector3 operator-(Vector3 a, const Vector3& b) noexcept { return a -= b; }
  friend constexpr Vector3 operator-(const Vector3& a) noexcept { return {-a.x, -a.y, -a.z}; }
  friend constexpr Vector3 operator*(Vector3 a, float s) noexcept { return a *= s; }
  friend constexpr Vector3 operator*(float s, Vector3 a) noexcept { return a *= s; }
  friend constexpr Vector3 operator/(const Vector3& a, float s) noexcept { return {a.x / s, a.y / s, a.z / s}; }
  friend constexpr bool operator==(const Vector3&, const Vector3&) = default;

  /// Component-wise minimum and maximum.
  [[nodiscard]] static constexpr Vector3 min(const Vector3& a, const Vector3& b) noexcept {
    return {a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y, a.z < b.z ? a.z : b.z};
  }
  [[nodiscard]] static constexpr Vector3 max(const Vector3& a, const Vector3& b) noexcept {
    return {a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y, a.z > b.z ? a.z : b.z};
  }
};

/// The diagnostic form of a float inside a structure form: the shortest text that reads back to
/// the same value, always with a fraction or an exponent ("1.0", "-0.5", "1e-7", "NaN", "inf").
[[nodiscard]] std::string float_text(float value);

}  // namespace sorrelwick::common

/// "Vector3 { x: 1.0, y: 2.5, z: -3.0 }"
template <>
struct fmt::formatter<sorrelwick::common::Vector3> : fmt::formatter<std::string_view> {
  template <typename Ctx>
  auto format(const sorrelwick::common::Vector3& v, Ctx& ctx) const {
    using sorrelwick::common::float_text;
    return fmt::formatter<std::string_view>::format(
        fmt::format("Vector3 {{ x: {}, y: {}, z: {} }}", float_text(v.x), float_text(v.y), float_text(v.z)), ctx);
  }
};
