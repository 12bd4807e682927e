// SPDX-License-Identifier: MIT
// Motion-table helpers below the world: error texts, stance selection, and how an interpreted
// motion's commands and speeds become a local velocity and turn rate.

#include <cstdint>
#include <optional>

#include <gtest/gtest.h>

#include "sorrelwick/common/guid.hpp"
#include "sorrelwick/dat/motion_kinematics.hpp"
#include "sorrelwick/world/entity/motion_snapshot.hpp"
#include "sorrelwick/world/motion/motion_table.hpp"
#include "sorrelwick/world/motion/self_movement.hpp"

namespace {

using sorrelwick::common::Guid;
using sorrelwick::common::Vector3;
using sorrelwick::dat::MotionCommandKinematics;
using sorrelwick::dat::MotionKinematics;
using sorrelwick::dat::MotionKinematicsTable;
using sorrelwick::world::entity::EntityMotionSnapshot;
using sorrelwick::world::entity::OrderedMotionSpeed;
namespace motion = sorrelwick::world::motion;
using LookupError = motion::PlayerMotionTableLookupError;

// Checks the motion-table helpers without a world: error texts, the choice of a stance's cycles,
// and the conversion of commands into velocity and turn rate. Kinematics come from a small
// hand-made asset or a profile filled in directly. A profile is first picked for a table and
// stance; the grounded functions then combine such a profile with a motion snapshot. The expected
// vectors are simple enough to be compared exactly.
TEST(MotionTable, LookupErrorTexts) {
  EXPECT_EQ(LookupError(LookupError::PlayerUnavailable{}).to_string(), "player guid is unavailable");
  EXPECT_EQ(LookupError(LookupError::PlayerEntityUnavailable{Guid{0x5000000A}}).to_string(),
            "player entity 0x5000000A is unavailable");
  EXPECT_EQ(LookupError(LookupError::MotionTableSourceUnavailable{}).to_string(),
            "player has no motion-table or setup-model source");
  // Ids are padded to eight digits, so 0x2000001 gains a leading zero; the 0x9000abc below shows
  // that letters become upper case.
  EXPECT_EQ(LookupError(LookupError::SetupModelMissingDefaultMotionTable{0x2000001}).to_string(),
            "setup model 0x02000001 did not define a default motion table");
  EXPECT_EQ(fmt::format("{}", LookupError(LookupError::MotionTableMissingKinematics{0x9000abc})),
            "motion table 0x09000ABC is missing from the required motion-kinematics asset");
}

TEST(MotionTable, SelfMovementErrorTextsAndLabels) {
  EXPECT_EQ(motion::label(motion::RequiredSelfMovementKinematics::RunForwardVelocity), "run-forward velocity");
  EXPECT_EQ(motion::label(motion::RequiredSelfMovementKinematics::TurnOmega), "turn omega");
  // The factory takes the enum value, and the error keeps its label as text, which the message
  // then repeats.
  const auto missing =
      motion::SelfMovementKinematicsError::missing(0x09000001, 0x8000003D, motion::RequiredSelfMovementKinematics::TurnOmega);
  const auto* payload = missing.get_if<motion::SelfMovementKinematicsError::MissingRequiredKinematics>();
  ASSERT_NE(payload, nullptr);
  EXPECT_EQ(payload->kind_label, "turn omega");
  EXPECT_EQ(missing.to_string(), "motion table 0x09000001 has no turn omega in stance 0x8000003D");
  // Wrapped errors read as what they wrap.
  const motion::SelfMovementCapabilitiesError wrapped = motion::SelfMovementCapabilitiesError::Kinematics{
      motion::SelfMovementKinematicsError::MotionTableLookup{LookupError::PlayerUnavailable{}}};
  EXPECT_EQ(fmt::format("{}", wrapped), "player guid is unavailable");
  EXPECT_EQ(motion::SelfMovementCapabilitiesError(motion::SelfMovementCapabilitiesError::RunRateUnavailable{}).to_string(),
            "run rate is unavailable");
}

// One table holds a run cycle for two stances, with speed 4 under 0x3D and 3 under 0x3E, so the
// velocity reveals which stance was chosen. The table's default stance is 0x8000003D, and there is
// no walk cycle.
MotionKinematics two_stance_asset() {
  MotionKinematics asset;
  MotionKinematicsTable table(0x09000001, 0x8000003D);
  table.insert_cycle_kinematics(0x3D, motion::kMotionRunForward, {Vector3{4, 0, 0}, std::nullopt});
  table.insert_cycle_kinematics(0x3E, motion::kMotionRunForward, {Vector3{3, 0, 0}, std::nullopt});
  asset.tables.insert_or_assign(0x09000001, table);
  return asset;
}

TEST(MotionTable, ProfileUsesTheGivenStanceOrTheDefault) {
  const MotionKinematics asset = two_stance_asset();
  const auto source = motion::PlayerMotionTableSource::direct_property(0x09000001);
  // Without a stance the table's default applies, so the run cycle with speed 4 is expected.
  const auto standing = motion::motion_table_profile_from_source(asset, source, std::nullopt);
  ASSERT_TRUE(standing);
  EXPECT_EQ(standing->movement_profile.stance, 0x8000003DU);
  EXPECT_EQ(standing->movement_profile.run_forward->velocity, (Vector3{4, 0, 0}));
  // A cycle the table lacks is left empty in the profile and does not make the whole lookup fail.
  EXPECT_FALSE(standing->movement_profile.walk_forward);
  // The full stance 0x8000003E finds the cycles that were inserted under its low 16 bits, 0x3E.
  const auto sword = motion::motion_table_profile_from_source(asset, source, 0x8000003E);
  ASSERT_TRUE(sword);
  EXPECT_EQ(sword->movement_profile.run_forward->velocity, (Vector3{3, 0, 0}));
  // The asset has no table 7, and the lookup fails instead of returning an empty profile.
  EXPECT_FALSE(motion::motion_table_profile_from_source(asset, motion::PlayerMotionTableSource::direct_property(7),
                                                        std::nullopt));
}

TEST(MotionTable, SpeedsRescaleTheCycleDirection) {
  motion::MotionTableMovementProfile profile;
  // The run cycle points along y with length 4, so its direction is (0, 1, 0). A speed of 2 gives
  // (0, 2, 0): the speed replaces the length and does not multiply it, which would give 8.
  profile.run_forward = MotionCommandKinematics{Vector3{0, 4, 0}, std::nullopt};
  // This vector is far shorter than any real step. It passes unchanged when no speed is given, but
  // gives zero once it would have to be normalized.
  profile.walk_forward = MotionCommandKinematics{Vector3{0.00005F, 0, 0}, std::nullopt};
  profile.turn_right = MotionCommandKinematics{std::nullopt, Vector3{0, 0, 1.5F}};

  struct Case {
    std::uint16_t forward;
    std::optional<float> speed;
    Vector3 expected;
  };
  const Case cases[] = {
      {motion::kCommandRunForward, std::nullopt, {0, 4, 0}},  // the cycle as it is
      {motion::kCommandRunForward, 2.0F, {0, 2, 0}},          // rescaled to the speed
      {motion::kCommandRunForward, -1.0F, {0, -1, 0}},        // a negative speed runs backwards
      {motion::kCommandWalkForward, std::nullopt, {0.00005F, 0, 0}},
      {motion::kCommandWalkForward, 1.0F, {0, 0, 0}},  // too short to have a direction
      {0x0006, 1.0F, {0, 0, 0}},                       // not a moving command
  };
  for (const Case& c : cases) {
    EntityMotionSnapshot snapshot;
    snapshot.forward_command = c.forward;
    // An absent speed leaves the snapshot's field unset, which keeps the cycle's own length;
    // writing zero instead would mean something else.
    if (c.speed) {
      snapshot.forward_speed = OrderedMotionSpeed::from_f32(*c.speed);
    }
    EXPECT_EQ(motion::grounded_local_velocity(profile, snapshot), c.expected) << c.forward;
  }

  // The profile has a right turn only, so a left turn is its negation: 1.5 about z becomes -1.5.
  EntityMotionSnapshot turning;
  turning.turn_command = motion::kCommandTurnLeft;
  EXPECT_EQ(motion::grounded_local_omega(profile, turning), (Vector3{0, 0, -1.5F}));
  // As with velocities, the speed replaces the size of the turn rate, giving -0.5 and not -0.75.
  turning.turn_speed = OrderedMotionSpeed::from_f32(0.5F);
  EXPECT_EQ(motion::grounded_local_omega(profile, turning), (Vector3{0, 0, -0.5F}));
  // A snapshot without a turn command does not turn, even though the profile has a turn cycle.
  EXPECT_EQ(motion::grounded_local_omega(profile, EntityMotionSnapshot{}), Vector3::zero());
}

}  // namespace
