// SPDX-License-Identifier: MIT
#include "sorrelwick/common/triangle.hpp"

#include <cmath>

namespace sorrelwick::common {

namespace {

// Below this squared cross-product length the vertices are treated as collinear.
constexpr float kDegenerateNormalSq = 1e-12F;

// The closest point to `p` on the segment [s, e]; `s` itself when the segment has no length.
Vector3 closest_on_segment(const Vector3& p, const Vector3& s, const Vector3& e) noexcept {
  const Vector3 se = e - s;
  const float len_sq = se.length_squared();
  if (len_sq == 0.0F) {
    return s;
  }
  float t = se.dot(p - s) / len_sq;
  t = t < 0.0F ? 0.0F : (t > 1.0F ? 1.0F : t);
  return s + se * t;
}

// A triangle whose vertices coincide or lie on one line is a segment (or a point); its closest
// point is the nearest of the closest points on its three edges.
Vector3 closest_on_edges(const Triangle& t, const Vector3& p) noexcept {
  Vector3 best = closest_on_segment(p, t.a, t.b);
  float best_sq = (p - best).length_squared();
  for (const Vector3& candidate : {closest_on_segment(p, t.b, t.c), closest_on_segment(p, t.c, t.a)}) {
    const float sq = (p - candidate).length_squared();
    if (sq < best_sq) {
      best = candidate;
      best_sq = sq;
    }
  }
  return best;
}

}  // namespace

Aabb Triangle::aabb() const noexcept {
  return {Vector3::min(Vector3::min(a, b), c), Vector3::max(Vector3::max(a, b), c)};
}

std::optional<Plane> Triangle::plane() const noexcept {
  const Vector3 n = (b - a).cross(c - a);
  if (n.length_squared() < kDegenerateNormalSq) {
    return std::nullopt;
  }
  const Vector3 normal = n.normalized();
  return Plane{normal, -normal.dot(a)};
}

std::optional<float> Triangle::z_at_xy(float x, float y) const noexcept {
  Vector3 n = (b - a).cross(c - a);
  if (n.length_squared() < kDegenerateNormalSq) {
    return std::nullopt;
  }
  n = n.normalized();
  if (std::fabs(n.z) < 1e-4F) {
    return std::nullopt;  // A wall: the vertical line meets it nowhere, or everywhere.
  }
  return a.z - (n.x * (x - a.x) + n.y * (y - a.y)) / n.z;
}

// Voronoi-region method: Ericson, Real-Time Collision Detection, 5.1.5. The regions are tested
// in a fixed order and the first match decides, which matters on the shared boundaries.
//
// On a proper triangle no denominator below can be zero. A degenerate triangle (collinear or
// coincident vertices) can reach an edge or the interior with 0/0, which would make the answer
// NaN; those cases, and only those, take the closest point on the triangle's edges instead.
Vector3 Triangle::closest_point(const Vector3& p) const noexcept {
  const Vector3 ab = b - a;
  const Vector3 ac = c - a;
  const Vector3 ap = p - a;
  const float d1 = ab.dot(ap);
  const float d2 = ac.dot(ap);
  if (d1 <= 0.0F && d2 <= 0.0F) {
    return a;
  }

  const Vector3 bp = p - b;
  const float d3 = ab.dot(bp);
  const float d4 = ac.dot(bp);
  if (d3 >= 0.0F && d4 <= d3) {
    return b;
  }

  const float vc = d1 * d4 - d3 * d2;
  if (vc <= 0.0F && d1 >= 0.0F && d3 <= 0.0F) {
    const float denom = d1 - d3;
    if (denom == 0.0F) {
      return closest_on_edges(*this, p);
    }
    return a + ab * (d1 / denom);
  }

  const Vector3 cp = p - c;
  const float d5 = ab.dot(cp);
  const float d6 = ac.dot(cp);
  if (d6 >= 0.0F && d5 <= d6) {
    return c;
  }

  const float vb = d5 * d2 - d1 * d6;
  if (vb <= 0.0F && d2 >= 0.0F && d6 <= 0.0F) {
    const float denom = d2 - d6;
    if (denom == 0.0F) {
      return closest_on_edges(*this, p);
    }
    return a + ac * (d2 / denom);
  }

  const float va = d3 * d6 - d5 * d4;
  if (va <= 0.0F && (d4 - d3) >= 0.0F && (d5 - d6) >= 0.0F) {
    const float denom = (d4 - d3) + (d5 - d6);
    if (denom == 0.0F) {
      return closest_on_edges(*this, p);
    }
    return b + (c - b) * ((d4 - d3) / denom);
  }

  const float sum = va + vb + vc;
  if (sum == 0.0F) {
    return closest_on_edges(*this, p);
  }
  const float v = vb / sum;
  const float w = vc / sum;
  return a + ab * v + ac * w;
}

}  // namespace sorrelwick::common
