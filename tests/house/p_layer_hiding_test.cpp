// Hiding spots: the button while the player is in the volume, going in and coming out (place,
// controls, capsule, crouch), a switched-off spot, and the neighbour passing a hidden player.
#include "house/p_layer_hiding.h"

#include <gtest/gtest.h>

#include "level/progress_keys.h"
#include "neighbour/neighbour_controller.h"
#include "platform/fps_kit.h"
#include "support/stage.h"

namespace hush {
namespace {

// The closet's volume spans x -2..2, z 8..12; its hide point is at its back. The neighbour, when
// started, walks from x = -10 to x = 10 along z = 11, within a metre of the hide point.
const char* kScene = R"({
  "objects": [
    {"name": "GameManager", "components": [{"class": "ScriptManager"}, {"class": "AudioSource"}]},
    {"name": "UI", "children": [
      {"name": "Hide", "active": false, "components": [{"class": "Button", "onClick": [
        {"target": "House/Rooms/Bedroom/Closet", "class": "PLayerHiding", "operation": "HidingToggle"}]}]},
      {"name": "Joystick"}, {"name": "Run"}]},
    {"name": "Floor", "position": [0, -0.5, 5], "components": [{"class": "BoxCollider", "size": [30, 1, 30]}]},
    {"name": "House", "children": [{"name": "Rooms", "children": [{"name": "Bedroom", "children": [
      {"name": "Closet", "layer": 2, "position": [0, 0, 10], "components": [
        {"class": "BoxCollider", "isTrigger": true, "size": [4, 2, 4], "center": [0, 1, 0]},
        {"class": "PLayerHiding", "btnHide": "UI/Hide", "hidingSpot": "House/Rooms/Bedroom/Closet/Point",
         "player": "Player", "playerControls": ["UI/Joystick", "UI/Run"]}],
       "children": [{"name": "Point", "position": [0, 0, 1.5]}]}]}]}]},
    {"name": "Player", "tag": "Player", "components": [
      {"class": "FpsInputReader"}, {"class": "FpsBodyWalker"},
      {"class": "Rigidbody", "isKinematic": true, "useGravity": false},
      {"class": "CapsuleCollider", "radius": 0.4, "height": 2, "center": [0, 1, 0]}]},
    {"name": "Neighbour", "tag": "Chacha", "active": false, "position": [-10, 0, 11], "components": [
      {"class": "NeighbourController", "target": "Player", "GM": "GameManager", "rayOrigin": "Neighbour/Head",
       "wayPointsMainObject": ["Path"]},
      {"class": "NavMeshAgent"},
      {"class": "Rigidbody", "isKinematic": true, "useGravity": false},
      {"class": "CapsuleCollider", "radius": 0.4, "height": 2, "center": [0, 1, 0]}],
     "children": [{"name": "Head", "position": [0, 1.7, 0]}]},
    {"name": "Path", "children": [{"name": "A", "position": [-10, 0, 11]}, {"name": "B", "position": [10, 0, 11]}]}
  ]})";

// The path finds the spot's object, and it is also the front part of the "path:Class.operation"
// string given to stage.call.
const char* kCloset = "House/Rooms/Bedroom/Closet";

class PLayerHidingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    stage.loadJson(kScene);
    stage.stepFrames(1);
  }
  PLayerHiding& spot() { return stage.component<PLayerHiding>(kCloset); }
  GameObject& player() { return stage.object("Player"); }
  // Read afresh from the capsule on each call: 0.4 in the open, 0.2 while hidden.
  float radius() { return player().component<CapsuleCollider>()->radius; }
  bool crouched() { return player().component<FpsBodyWalker>()->crouched; }
  // Not the opposite of controlsOff: with one control on and the other off both return false, so a
  // half-done switch fails either check.
  bool controlsOn() {
    return stage.object("UI/Joystick").activeSelf() && stage.object("UI/Run").activeSelf();
  }
  bool controlsOff() {
    return !stage.object("UI/Joystick").activeSelf() && !stage.object("UI/Run").activeSelf();
  }
  // The frame after the move lets the volume notice the entry or exit before the test looks at the
  // button.
  void put(Vec3 at) {
    player().setPosition(at);
    stage.stepFrames(1);
  }

  test::Stage stage;
};

// The player enters at one place and presses at another, so that the two candidates for the return
// position differ. The second press must undo everything the first one did.
TEST_F(PLayerHidingTest, HidingAndComingOutPutsHimBackWhereHePressedWithControlsCapsuleAndCrouch) {
  EXPECT_FALSE(stage.active("UI/Hide"));
  put({-1.5f, 0, 8.5f});  // entered at the volume's edge
  ASSERT_TRUE(stage.active("UI/Hide"));
  put({1, 0, 9});  // then stepped further in before pressing

  ASSERT_TRUE(stage.press("UI/Hide"));
  EXPECT_TRUE(spot().isHiding);
  // The closet stands at z 10 and its point 1.5 further in, which gives 11.5 in the world.
  EXPECT_EQ(player().position(), (Vec3{0, 0, 11.5f}));
  EXPECT_TRUE(controlsOff());
  EXPECT_FLOAT_EQ(radius(), 0.2f);
  EXPECT_TRUE(player().component<FpsInputReader>()->crouchHold);
  // Just over the 0.1 s the crouch press lasts, so the button is up again while the stance it
  // caused remains.
  stage.stepGameSeconds(0.12);
  EXPECT_FALSE(player().component<FpsInputReader>()->crouchHold) << "released after 0.1 s";
  EXPECT_TRUE(crouched());
  EXPECT_TRUE(stage.active("UI/Hide")) << "the hide point is inside the volume";

  ASSERT_TRUE(stage.press("UI/Hide"));
  EXPECT_FALSE(spot().isHiding);
  EXPECT_EQ(player().position(), (Vec3{1, 0, 9})) << "where he pressed, not where he came in";
  EXPECT_TRUE(controlsOn());
  EXPECT_FLOAT_EQ(radius(), 0.4f);
  stage.stepGameSeconds(0.12);
  EXPECT_FALSE(crouched());
}

// Hidden he is crouched whatever his stance before; coming out gives that stance back.
TEST_F(PLayerHidingTest, AHiddenPlayerIsCrouchedAndComesOutInTheStanceHeHadBefore) {
  // Both stances matter because the crouch button toggles: a press made without regard to the
  // stance would stand a crouched player up as he hides.
  for (bool crouchedBefore : {false, true}) {
    SCOPED_TRACE(crouchedBefore ? "came in crouched" : "came in standing");
    put({1, 0, 9});
    if (crouchedBefore) {
      // Works the crouch button as a player would, held for two frames and then let go. The
      // release matters, because the hiding spot uses the same input and the next press must start
      // from a raised button.
      player().component<FpsInputReader>()->crouchHold = true;
      stage.stepFrames(2);
      player().component<FpsInputReader>()->crouchHold = false;
      stage.stepFrames(2);
      ASSERT_TRUE(crouched());
    }
    ASSERT_TRUE(stage.press("UI/Hide"));
    // Three times the length of the crouch press, so the stance has settled before it is read. The
    // same wait follows the way out.
    stage.stepGameSeconds(0.3);
    EXPECT_TRUE(crouched()) << "hidden";
    ASSERT_TRUE(stage.press("UI/Hide"));
    stage.stepGameSeconds(0.3);
    EXPECT_EQ(crouched(), crouchedBefore) << "out";
    EXPECT_FALSE(player().component<FpsInputReader>()->crouchHold);
    // The same press toggles a crouched player back up, so that a pass following this one would
    // begin standing.
    if (crouched()) {
      player().component<FpsInputReader>()->crouchHold = true;
      stage.stepFrames(2);
      player().component<FpsInputReader>()->crouchHold = false;
      stage.stepFrames(2);
    }
  }
}

TEST_F(PLayerHidingTest, TheCrouchPressIsHeldWhileTheGameIsPausedAndEndsOnceGameTimeHasRun) {
  put({0, 0, 9});
  stage.setTimeScale(0);
  ASSERT_TRUE(stage.press("UI/Hide"));
  // Ten times the press length in real time, but no game time at all, so the press must still be
  // down.
  stage.stepSeconds(1);
  EXPECT_TRUE(player().component<FpsInputReader>()->crouchHold) << "a press in game time";
  stage.setTimeScale(1);
  // The press runs its full length only from here. Releasing it must not cost the crouch.
  stage.stepGameSeconds(0.12);
  EXPECT_FALSE(player().component<FpsInputReader>()->crouchHold);
  EXPECT_TRUE(crouched());
}

// The second pass moves the player out by position while he is still hidden, without a press to
// come out, so the button has to follow the volume and not the hiding state.
TEST_F(PLayerHidingTest, LeavingTheVolumeHidesTheButtonAtOnceHiddenOrNot) {
  for (bool hidden : {false, true}) {
    SCOPED_TRACE(hidden ? "hidden" : "open");
    put({0, 0, 9});
    ASSERT_TRUE(stage.active("UI/Hide"));
    if (hidden) {
      ASSERT_TRUE(stage.press("UI/Hide"));
    }
    // The volume begins at z 8, so this is well outside, and put runs a single frame: the button
    // must be gone within it.
    put({0, 0, 0});
    EXPECT_FALSE(stage.active("UI/Hide"));
  }
}

// The spot's own switch and its parent's; a switched-off grandparent too, since the spot's crouch
// press cannot run there (the button may have been left up by the volume before it went off).
class PLayerHidingSwitched : public PLayerHidingTest, public ::testing::WithParamInterface<const char*> {};

// Position, controls, capsule and crouch are all checked, because a spot that did only part of its
// work before refusing would leave the player stuck with no way back.
TEST_P(PLayerHidingSwitched, APressOnASwitchedOffSpotOrParentChangesNothing) {
  put({1, 0, 9});
  ASSERT_TRUE(stage.active("UI/Hide"));
  stage.object(GetParam()).setActive(false);
  // Calls the operation directly instead of pressing the button, so the refusal must come from the
  // spot itself.
  stage.call(std::string(kCloset) + ":PLayerHiding.HidingToggle");
  // Shorter than the 0.1 s press, so a press wrongly begun would still be down at the check below.
  // The later 0.2 s catches a crouch that came of it.
  stage.stepGameSeconds(0.05);
  EXPECT_FALSE(spot().isHiding);
  EXPECT_EQ(player().position(), (Vec3{1, 0, 9}));
  EXPECT_TRUE(controlsOn());
  EXPECT_FLOAT_EQ(radius(), 0.4f);
  EXPECT_FALSE(player().component<FpsInputReader>()->crouchHold) << "no crouch press";
  stage.stepGameSeconds(0.2);
  EXPECT_FALSE(crouched());
}

INSTANTIATE_TEST_SUITE_P(Switches, PLayerHidingSwitched,
                         ::testing::Values("House/Rooms/Bedroom/Closet", "House/Rooms/Bedroom",
                                           "House/Rooms"));

// The neighbour's path runs along z 11 and the hide point lies at z 11.5, so he passes about half
// a metre away.
TEST_F(PLayerHidingTest, TheNeighbourWalksPastAHiddenPlayerWithinTheCatchRange) {
  put({0, 0, 9});
  ASSERT_TRUE(stage.press("UI/Hide"));
  stage.stepGameSeconds(0.2);
  ASSERT_TRUE(crouched());
  // He stays switched off until the player is hidden and crouched, so he has no chance to notice
  // him on the way in.
  stage.object("Neighbour").setActive(true);
  auto& neighbour = stage.object("Neighbour");
  float nearest = 100;
  // Tracks the smallest distance over all the frames, since the end position alone would not show
  // that he ever came close.
  for (int i = 0; i < 60 * 12; ++i) {
    stage.stepFrames(1);
    nearest = std::min(nearest, Vec3::distance(neighbour.position(), player().position()));
  }
  EXPECT_LT(nearest, 1) << "he passed right by";
  // Starting from x -10, he has gone past the player at x 0 and kept walking, so he neither
  // stopped beside him nor turned back.
  EXPECT_GT(neighbour.position().x, 5) << "and walked on";
  auto& nc = stage.component<NeighbourController>("Neighbour");
  EXPECT_FALSE(nc.caught);
  EXPECT_TRUE(nc.canPatrol);
  // The flags above show only how things stand at the end. The log also covers a stop or a failure
  // along the way.
  EXPECT_FALSE(stage.logged("stop"));
  EXPECT_FALSE(stage.logged("level failed"));
}

}  // namespace
}  // namespace hush
