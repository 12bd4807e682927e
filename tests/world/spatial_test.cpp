// SPDX-License-Identifier: MIT
// Unit tests of the spatial helpers the scenarios do not reach directly: text forms, the body id
// ordering, the slab test's edge cases, heading round trips and step lengths.

#include <cmath>
#include <numbers>
#include <optional>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "sorrelwick/world/spatial/body.hpp"
#include "sorrelwick/world/spatial/box_sweep.hpp"
#include "sorrelwick/world/spatial/kinematics.hpp"
#include "sorrelwick/world/spatial/solve_types.hpp"

namespace sorrelwick::world::spatial {
namespace {

using common::Aabb;
using common::Guid;
using common::Vector3;

// Ids built from a guid print it as eight uppercase hex digits, so 0x1F is padded to 0x0000001F.
// An ephemeral id prints its number in decimal instead.
TEST(SpatialBodyIdTest, TextFormsNameKindAndPayload) {
  EXPECT_EQ(fmt::format("{}", SpatialBodyId::entity(Guid{0x5000000A})), "Entity(0x5000000A)");
  EXPECT_EQ(fmt::format("{}", SpatialBodyId::local_player(Guid{0x1F})), "LocalPlayer(0x0000001F)");
  EXPECT_EQ(fmt::format("{}", SpatialBodyId::ephemeral(12)), "Ephemeral(12)");
  EXPECT_EQ(fmt::format("{} {} {}", ContactState::Grounded, SpatialSampleMode::Suspended,
                        LocalDriveMode::AuthorityFrozen),
            "Grounded Suspended AuthorityFrozen");
}

// All three ids carry the payload 7, so equality and ordering have to look at the kind as well.
// Without it an entity and the local player with the same guid would collide as keys. For equal
// payloads the order is entity, local player, ephemeral.
TEST(SpatialBodyIdTest, KindsWithTheSamePayloadDiffer) {
  const auto entity = SpatialBodyId::entity(Guid{7});
  const auto player = SpatialBodyId::local_player(Guid{7});
  const auto ephemeral = SpatialBodyId::ephemeral(7);
  EXPECT_NE(entity, player);
  EXPECT_NE(player, ephemeral);
  EXPECT_LT(entity, player);
  EXPECT_LT(player, ephemeral);
  EXPECT_EQ(player.guid(), Guid{7});
  EXPECT_EQ(ephemeral.guid(), std::nullopt);
  EXPECT_EQ(ephemeral.ephemeral_number(), 7U);
}

struct RayCase {
  const char* what;
  Vector3 origin;
  Vector3 delta;
  // Fraction of delta travelled at the entry point. Empty means that no entry is expected, and the
  // normal is then not compared.
  std::optional<float> t;
  Vector3 normal;
};

TEST(RayAabbEntryTest, Cases) {
  const Aabb box{{0, 0, 0}, {2, 2, 2}};
  // The t values follow from the distance to the face divided by the delta on that axis: from x =
  // -1 with delta 4, (0 - -1) / 4 = 0.25. In the diagonal case z gives (2 - 3) / -2 = 0.5, where x
  // is 1.25 and still inside the box. Contact at exactly t = 0 or t = 1 is not an entry.
  const RayCase cases[] = {
      {"enters the min x face", {-1, 1, 1}, {4, 0, 0}, 0.25F, {-1, 0, 0}},
      {"enters the max y face", {1, 4, 1}, {0, -4, 0}, 0.5F, {0, 1, 0}},
      {"enters the max z face diagonally", {1, 1, 3}, {0.5F, 0, -2}, 0.5F, {0, 0, 1}},
      {"starts inside", {1, 1, 1}, {4, 0, 0}, std::nullopt, {}},
      {"starts on the surface", {0, 1, 1}, {4, 0, 0}, std::nullopt, {}},
      {"stops short of the box", {-1, 1, 1}, {0.5F, 0, 0}, std::nullopt, {}},
      {"reaches the face exactly at t = 1", {-1, 1, 1}, {1, 0, 0}, std::nullopt, {}},
      {"parallel and outside the slab", {-1, 3, 1}, {4, 0, 0}, std::nullopt, {}},
      {"moving away", {-1, 1, 1}, {-4, 0, 0}, std::nullopt, {}},
  };
  for (const RayCase& c : cases) {
    const auto hit = ray_aabb_entry(c.origin, c.delta, box);
    // An assertion, because the block below dereferences both optionals after testing only one of
    // them.
    ASSERT_EQ(hit.has_value(), c.t.has_value()) << c.what;
    if (hit) {
      EXPECT_FLOAT_EQ(hit->t, *c.t) << c.what;
      EXPECT_EQ(hit->normal, c.normal) << c.what;
    }
  }
}

TEST(HeadingTest, RotationFromHeadingRoundTrips) {
  constexpr float kPi = std::numbers::pi_v<float>;
  for (const float h : {0.0F, 0.5F, kPi / 2, kPi, 4.0F, 6.2F}) {
    const common::Quaternion q = rotation_from_heading(h);
    // q and -q describe the same rotation, so the sign is pinned to a non-negative w. The zero x
    // and y keep the turn purely about the z axis.
    EXPECT_GE(q.w, 0.0F) << h;
    EXPECT_EQ(q.x, 0.0F);
    EXPECT_EQ(q.y, 0.0F);
    // Headings near 0 and 2π are the same direction.
    EXPECT_NEAR(std::remainder(q.to_heading() - h, 2 * kPi), 0.0F, 2e-6F) << h;
  }
}

TEST(HeadingTest, AdvanceWrapsIntoOneTurn) {
  // 6 + 1 = 7 passes a full turn and comes back as about 0.717; below, 0.5 - 1 = -0.5 is lifted to
  // about 5.783.
  EXPECT_FLOAT_EQ(advance_heading(6.0F, 1.0F, 1.0F), 6.0F + 1.0F - 6.2831855F);
  EXPECT_FLOAT_EQ(advance_heading(0.5F, -1.0F, 1.0F), -0.5F + 6.2831855F);
}

TEST(StepDurationTest, SecondsAndNanosecondsBecomeOneFloat) {
  // Compared exactly: the sum of both parts has to land on the float nearest to 0.1, with no
  // tolerance for rounding on the way.
  EXPECT_EQ((StepDuration{0, 100'000'000}).as_seconds(), 0.1F);
  EXPECT_EQ((StepDuration{2, 500'000'000}).as_seconds(), 2.5F);
  EXPECT_EQ(StepDuration::from_nanoseconds(1'250'000'000), (StepDuration{1, 250'000'000}));
  EXPECT_EQ(StepDuration{}.as_seconds(), 0.0F);
}

}  // namespace
}  // namespace sorrelwick::world::spatial
