// The body walker: walks the body from the input reader at the right speed and heading, stops at
// walls but not in trigger volumes, and crouches on each press of the crouch input.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/fps_kit.h"
#include "support/stage.h"

namespace hush {
namespace {

const char* kScene = R"({
  "objects": [
    {"name": "Floor", "position": [0, -0.5, 0], "components": [{"class": "BoxCollider", "size": [100, 1, 100]}]},
    {"name": "Wall", "position": [0, 2, 20], "components": [{"class": "BoxCollider", "size": [100, 4, 1]}]},
    {"name": "Volume", "position": [0, 0, -20], "components": [
      {"class": "BoxCollider", "isTrigger": true, "size": [100, 4, 2], "center": [0, 2, 0]}]},
    {"name": "LowCeiling", "position": [30, 1.6, 30], "components": [{"class": "BoxCollider", "size": [4, 0.2, 4]}]},
    {"name": "Beam", "position": [-29.7, 1.5, -30], "components": [{"class": "BoxCollider", "size": [0.2, 0.1, 4]}]},
    {"name": "Bed", "position": [-30, 0, 4], "components": [{"class": "BoxCollider", "size": [2, 0.6, 2], "center": [0, 0.3, 0]}]},
    {"name": "Step", "position": [-40, 0, 4], "components": [{"class": "BoxCollider", "size": [2, 0.3, 2], "center": [0, 0.15, 0]}]},
    {"name": "Ramp", "position": [40, 1.5, -30], "rotation": [-30, 0, 0],
     "components": [{"class": "BoxCollider", "size": [4, 0.2, 6]}]},
    {"name": "Ledge", "position": [40, 2.987, -25.4], "components": [{"class": "BoxCollider", "size": [4, 0.2, 4]}]},
    {"name": "Player", "tag": "Player", "components": [
      {"class": "FpsInputReader"},
      {"class": "FpsBodyWalker"},
      {"class": "Rigidbody", "isKinematic": true, "useGravity": false},
      {"class": "CapsuleCollider", "radius": 0.4, "height": 2, "center": [0, 1, 0]}]}
  ]})";

class FpsBodyWalkerTest : public ::testing::Test {
 protected:
  void SetUp() override { stage.loadJson(kScene); }
  GameObject& player() { return stage.object("Player"); }
  FpsInputReader& input() { return stage.component<FpsInputReader>("Player"); }
  FpsBodyWalker& walker() { return stage.component<FpsBodyWalker>("Player"); }
  void pressCrouch() {
    input().crouchHold = true;
    stage.stepFrames(6);
    input().crouchHold = false;
    stage.stepFrames(1);
  }

  test::Stage stage;
};

struct WalkCase {
  float moveX, moveY;
  bool sprint, crouch;
  float yaw;
  Vec3 perSecond;
};

void PrintTo(const WalkCase& c, std::ostream* os) {
  *os << "move " << c.moveX << "," << c.moveY << (c.sprint ? " sprint" : "") << (c.crouch ? " crouched" : "")
      << " yaw " << c.yaw;
}

class FpsBodyWalkerSpeed : public FpsBodyWalkerTest, public ::testing::WithParamInterface<WalkCase> {};

TEST_P(FpsBodyWalkerSpeed, MovesAtItsSpeedInTheDirectionOfTheBodysYaw) {
  const WalkCase& c = GetParam();
  player().setLocalEulerAngles({0, c.yaw, 0});
  if (c.crouch) pressCrouch();
  ASSERT_EQ(walker().crouched, c.crouch);
  Vec3 start = player().position();
  input().moveX = c.moveX;
  input().moveY = c.moveY;
  input().sprintHold = c.sprint;
  stage.stepGameSeconds(2);
  Vec3 moved = player().position() - start;
  EXPECT_NEAR(moved.x, c.perSecond.x * 2, 0.05);
  EXPECT_NEAR(moved.y, 0, 1e-4);
  EXPECT_NEAR(moved.z, c.perSecond.z * 2, 0.05);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, FpsBodyWalkerSpeed,
    ::testing::Values(WalkCase{0, 1, false, false, 0, {0, 0, 2.5f}},
                      WalkCase{0, -1, false, false, 0, {0, 0, -2.5f}},
                      WalkCase{0, 1, true, false, 0, {0, 0, 5}},
                      // Crouched, sprinting makes no difference.
                      WalkCase{0, 1, true, true, 0, {0, 0, 1.2f}},
                      // Facing +X, "right" is -Z; a diagonal is no faster than straight ahead.
                      WalkCase{1, 0, false, false, 90, {0, 0, -2.5f}},
                      WalkCase{1, 1, false, false, 0, {1.7678f, 0, 1.7678f}}));

TEST_F(FpsBodyWalkerTest, StandsStillWhileTheInputReaderIsOffOrTheGameIsFrozen) {
  input().moveY = 1;
  input().setEnabled(false);
  stage.stepFrames(30);
  EXPECT_EQ(player().position(), Vec3{});
  input().setEnabled(true);
  stage.setTimeScale(0);
  stage.stepFrames(30);
  EXPECT_EQ(player().position(), Vec3{});
  EXPECT_EQ(walker().lastStep(), 0);
}

// The walker keeps the reader it found; a reader destroyed or added later must still be seen.
TEST_F(FpsBodyWalkerTest, FollowsTheInputReaderThroughItsRemovalAndANewOne) {
  input().moveY = 1;
  stage.stepFrames(30);
  ASSERT_GT(player().position().z, 0.5f);
  stage.world().destroy(input());  // gone at the end of the next frame
  stage.stepFrames(1);
  const float walked = player().position().z;
  stage.stepFrames(30);
  EXPECT_EQ(player().position().z, walked);
  auto* fresh = player().addComponent<FpsInputReader>();
  stage.stepFrames(1);
  fresh->moveY = 1;
  stage.stepFrames(30);
  EXPECT_GT(player().position().z, walked + 0.5f);
}

TEST_F(FpsBodyWalkerTest, AWallStopsTheBodyAtItsRadiusAndATriggerVolumeDoesNot) {
  input().moveY = 1;
  input().sprintHold = true;
  stage.stepGameSeconds(6);  // 30 m of running toward a wall 20 m ahead
  // The wall's face is at z = 19.5; the body keeps its radius (0.4) clear of it.
  EXPECT_NEAR(player().position().z, 19.1f, 0.1f);
  EXPECT_LT(player().position().z, 19.1f + 1e-3f);

  input().moveY = -1;
  stage.stepGameSeconds(10);  // back through the trigger volume at z = -20
  EXPECT_LT(player().position().z, -25);
}

TEST_F(FpsBodyWalkerTest, FurnitureAtKneeHeightStopsTheBodyAndALowStepIsClimbed) {
  input().moveY = 1;
  player().setPosition({-30, 0, 0});  // the bed (0.6 m high) starts 3 m ahead
  stage.stepGameSeconds(3);
  EXPECT_NEAR(player().position().z, 2.6f, 0.1f);
  EXPECT_NEAR(player().position().y, 0, 1e-4);
  player().setPosition({-40, 0, 0});  // the step (0.3 m high) starts 3 m ahead and ends at 5
  stage.stepGameSeconds(1.6);
  EXPECT_NEAR(player().position().y, 0.3f, 1e-3);
  stage.stepGameSeconds(1.2);
  EXPECT_GT(player().position().z, 5);
  EXPECT_NEAR(player().position().y, 0, 1e-3);
}

TEST_F(FpsBodyWalkerTest, FeetFollowARampUpAndADeepDropStopsTheBody) {
  // The ramp rises 30 degrees northward, from the floor at z = -32.6 to 3.09 m up at z = -27.4,
  // where a ledge at that height goes on to z = -23.4; off its far end the floor is 3 m down.
  player().setPosition({40, 0, -36});
  input().moveY = 1;
  stage.stepGameSeconds(2.4);  // 6 m: on the ramp, 2.6 m along it
  Vec3 p = player().position();
  float surface =
      1.5f + (p.z + 30) * std::tan(30 * 3.14159265f / 180) + 0.1f / std::cos(30 * 3.14159265f / 180);
  EXPECT_NEAR(p.y, surface, 0.05f);
  stage.stepGameSeconds(6);
  EXPECT_NEAR(player().position().y, 3.087f, 1e-3);
  EXPECT_NEAR(player().position().z, -23.4f, 0.1f);  // held at the ledge's edge, not dropped
}

TEST_F(FpsBodyWalkerTest, EachPressOfCrouchTogglesButStandingUpNeedsRoomAboveTheHead) {
  pressCrouch();
  EXPECT_TRUE(walker().crouched);
  pressCrouch();
  EXPECT_FALSE(walker().crouched);
  // Holding the input is one press, not one a frame.
  input().crouchHold = true;
  stage.stepFrames(20);
  EXPECT_TRUE(walker().crouched);
  input().crouchHold = false;
  stage.stepFrames(1);

  // Under the low ceiling (1.5 m above the floor) he stays down.
  player().setPosition({30, 0, 30});
  stage.stepFrames(1);
  pressCrouch();
  EXPECT_TRUE(walker().crouched);
  // A narrow beam over his shoulder (0.2 to 0.4 m from his middle) keeps him down
  // too; once it is beyond his body he stands.
  player().setPosition({-30, 0, -30});
  stage.stepFrames(1);
  pressCrouch();
  EXPECT_TRUE(walker().crouched);
  player().setPosition({-30.5f, 0, -30});
  stage.stepFrames(1);
  pressCrouch();
  EXPECT_FALSE(walker().crouched);
}

}  // namespace
}  // namespace hush
