// Doors: the neighbour's openings and the cycle he cannot restart, the swing's sense and angle,
// the player's unlock button from level 4 on, and the game-time timers a pause freezes.
#include "house/rotator_movement.h"

#include <gtest/gtest.h>

#include "level/script_manager.h"
#include "support/stage.h"

namespace hush {
namespace {

// A door on a hinge at the origin with an unlock button, and a bare one (no button, no clips).
const char* kScene = R"({
  "assets": {"clips": {"open": {"length": 0.5}, "close": {"length": 0.5}}},
  "objects": [
    {"name": "GameManager", "components": [{"class": "ScriptManager"}]},
    {"name": "UI", "children": [
      {"name": "Unlock", "active": false, "components": [{"class": "Button", "onClick": [
        {"target": "Door", "class": "RotatorMovement", "operation": "UnlockDoor", "argument": "Player"}]}]}]},
    {"name": "Player", "tag": "Player", "position": [0, 0, -40], "components": [
      {"class": "Rigidbody", "isKinematic": true, "useGravity": false},
      {"class": "CapsuleCollider", "radius": 0.4, "height": 2, "center": [0, 1, 0]}]},
    {"name": "Neighbour", "tag": "Chacha", "position": [0, 0, 40], "components": [
      {"class": "Rigidbody", "isKinematic": true, "useGravity": false},
      {"class": "CapsuleCollider", "radius": 0.4, "height": 2, "center": [0, 1, 0]}]},
    {"name": "Door", "layer": 2, "components": [
      {"class": "BoxCollider", "isTrigger": true, "size": [3, 3, 3], "center": [0, 1.5, 0]},
      {"class": "AudioSource"},
      {"class": "RotatorMovement", "speed": 90, "timeForRotation": 1, "doorOpen": "open",
       "doorClose": "close", "btnUnlock": "UI/Unlock", "GM": "GameManager"}]},
    {"name": "Bare", "layer": 2, "position": [20, 0, 0], "components": [
      {"class": "BoxCollider", "isTrigger": true, "size": [3, 3, 3], "center": [0, 1.5, 0]},
      {"class": "RotatorMovement", "speed": 90, "timeForRotation": 1, "GM": "GameManager"}]}
  ]})";

// The closed rotation is taken after loading and before any swing, and openAngle measures against
// it. Most helpers take "Door" unless told otherwise. Only "Door" has a button and an audio
// source, so buttonShown and audio speak for it alone.
class RotatorMovementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    stage.loadJson(kScene);
    closed = stage.object("Door").rotation();
  }
  RotatorMovement& door(const char* name = "Door") { return stage.component<RotatorMovement>(name); }
  AudioSource& audio() { return stage.component<AudioSource>("Door"); }
  // Writes straight to the manager that the doors' GM points to, so it must be called before the
  // entry that is to see the level.
  void setLevel(int32_t level) { stage.component<ScriptManager>("GameManager").level = level; }
  // How far the door stands from closed, in degrees.
  float openAngle(const char* name = "Door") { return Quat::angle(closed, stage.object(name).rotation()); }
  // Puts each of them back at his own starting place, 40 m off on either side, and runs a frame so
  // that the door sees him leave. A new entry needs this first.
  void walkOut(const std::string& who) {
    stage.object(who).setPosition({0, 0, who == "Player" ? -40.0f : 40.0f});
    stage.stepFrames(1);
  }
  bool buttonShown() { return stage.object("UI/Unlock").activeSelf(); }
  // Opens without a trigger entry, so the neighbour stays where he is and only the door's own
  // timing is at work.
  void openByNeighbour() { door().DoorMovement(&stage.object("Neighbour")); }

  test::Stage stage;
  Quat closed;
};

// The cycle with these settings: 1 s at 90 degrees a second opens the door, it stands open until 7
// s after the opening, and the closing swing ends at about 8 s.
TEST_F(RotatorMovementTest, TheNeighbourOpensAndTheDoorStandsOpenThenClosesSevenSecondsLater) {
  stage.walkInto("Neighbour", "Door");
  // isClosing is true from the opening until the whole cycle is over, not just during the closing
  // swing. canRotate is the one that tells whether the door is moving now.
  EXPECT_TRUE(door().isClosing);
  EXPECT_TRUE(door().canRotate);
  EXPECT_EQ(audio().clip->name, "open");
  stage.stepGameSeconds(3);
  EXPECT_NEAR(openAngle(), 90, 2);
  EXPECT_FALSE(door().canRotate);
  stage.stepGameSeconds(3.9);  // 6.9 s after the opening: still open
  EXPECT_NEAR(openAngle(), 90, 2);
  // Now 7.1 s after the opening, a moment into the closing swing: the door moves again and the
  // other clip has taken over.
  stage.stepGameSeconds(0.2);
  EXPECT_TRUE(door().canRotate);
  EXPECT_EQ(audio().clip->name, "close");
  stage.stepGameSeconds(1.1);
  // Shut again, exactly: the closing swing runs as many equal frames as the opening one.
  EXPECT_NEAR(openAngle(), 0, 0.01);
  EXPECT_FALSE(door().isClosing);
  EXPECT_FALSE(door().isPlayerOpened);
  EXPECT_EQ(audio().playCount(), 2);
}

// The neighbour leaves and enters again in each phase of the cycle. A restart would show as a
// changed direction, a reset timer or a third sound.
TEST_F(RotatorMovementTest, TheNeighbourEnteringADoorInItsCycleDoesNotRestartIt) {
  stage.walkInto("Neighbour", "Door");
  stage.stepGameSeconds(0.5);
  walkOut("Neighbour");
  for (double at : {0.5, 3.0, 7.4}) {  // opening, standing open, closing
    SCOPED_TRACE(at);
    // The moments are clock readings, not waits, so the time already spent on walking in and out
    // is taken off.
    stage.stepGameSeconds(at - stage.clock().time() + 1.0 / 60);
    float angle = openAngle(), left = door().currentTime;
    int32_t direction = door().direction;
    stage.walkInto("Neighbour", "Door");
    EXPECT_EQ(door().direction, direction);
    // The angle and the timer are compared only while the door stands still. During a swing, the
    // frames that walkInto runs move both of them anyway.
    if (!door().canRotate) {
      EXPECT_EQ(door().currentTime, left);
      EXPECT_NEAR(openAngle(), angle, 1e-3);
    }
    walkOut("Neighbour");
  }
  EXPECT_EQ(audio().playCount(), 2);  // one opening, one closing
  // From about 7.4 s this goes past the end of the cycle at 8 s. Had an entry restarted it, the
  // door would still be busy.
  stage.stepGameSeconds(2);
  ASSERT_FALSE(door().isClosing);
  EXPECT_NEAR(openAngle(), 0, 0.01);
  // Once the cycle is over he opens it again.
  stage.walkInto("Neighbour", "Door");
  EXPECT_TRUE(door().isClosing);
}

struct HeadingCase {
  float heading;
  int32_t direction;
};

void PrintTo(const HeadingCase& c, std::ostream* os) { *os << "heading " << c.heading; }

class RotatorMovementHeading : public RotatorMovementTest,
                               public ::testing::WithParamInterface<HeadingCase> {};

// The opener's heading picks the sense of the swing. The cases sit on both limits and a tenth of a
// degree outside them, so a strict comparison in place of an inclusive one fails here.
TEST_P(RotatorMovementHeading, NinetyToThreeHundredInclusiveSwingsThePositiveWay) {
  stage.object("Neighbour").setLocalEulerAngles({0, GetParam().heading, 0});
  openByNeighbour();
  EXPECT_EQ(door().direction, GetParam().direction);
  stage.stepFrames(1);
  // A positive turn about the up axis raises the yaw a little above 0; a negative one wraps below 360.
  float yaw = stage.object("Door").eulerAngles().y;
  // With frames of 1/60 s the first one turns 90 / 60 = 1.5 degrees, so the yaw reads about 1.5 or
  // 358.5.
  EXPECT_EQ(yaw > 0 && yaw<180, GetParam().direction> 0) << "yaw " << yaw;
}

INSTANTIATE_TEST_SUITE_P(Headings, RotatorMovementHeading,
                         ::testing::Values(HeadingCase{89.9f, -1}, HeadingCase{90, 1}, HeadingCase{300, 1},
                                           HeadingCase{300.1f, -1}, HeadingCase{0, -1}));

// Opened 90 degrees is at 90 degrees, and shut is shut, whatever the frames' lengths.
TEST_F(RotatorMovementTest, TheDoorOpensToItsAngleAndShutsExactlyAtAnyFrameSteps) {
  // Only the first run divides the 1 s swing evenly. At 0.7 s a frame, two frames make 1.4 s,
  // which would be 126 degrees if the last one were not cut to the time left.
  const std::vector<std::vector<double>> frameRuns = {{1.0 / 60}, {0.25, 0.5, 0.4, 0.1, 0.3}, {0.7}};
  for (const auto& steps : frameRuns) {
    SCOPED_TRACE(steps.size());
    test::Stage s;
    s.loadJson(kScene);
    GameObject& hinge = s.object("Door");
    Quat shut = hinge.rotation();
    s.component<RotatorMovement>("Door").DoorMovement(&s.object("Neighbour"));
    // Steps the world directly to choose each frame's length, going round the list. The way back
    // uses the first length alone, so in the mixed run the two swings do not get matching frames
    // and the door must still shut exactly.
    for (size_t i = 0; s.clock().time() < 3; ++i) s.world().step(steps[i % steps.size()]);
    EXPECT_NEAR(Quat::angle(shut, hinge.rotation()), 90, 1e-2);
    while (s.clock().time() < 10) s.world().step(steps[0]);
    EXPECT_NEAR(Quat::angle(shut, hinge.rotation()), 0, 1e-2);
  }
}

// The pause comes halfway through the opening swing, when both the swing's own timer and the wait
// for closing are running.
TEST_F(RotatorMovementTest, APausedGameFreezesTheDoorMidSwingAndItsTimers) {
  openByNeighbour();
  stage.stepGameSeconds(0.5);
  float angle = openAngle(), left = door().currentTime;
  stage.setTimeScale(0);
  // Longer in real time than the whole cycle, so a timer on the real clock would have run out.
  stage.stepSeconds(20);
  EXPECT_NEAR(openAngle(), angle, 1e-4);
  EXPECT_EQ(door().currentTime, left);
  EXPECT_TRUE(door().canRotate);
  EXPECT_TRUE(door().isClosing);
  stage.setTimeScale(1);
  stage.stepGameSeconds(6.4);  // 6.9 s of game time since the opening
  // The half swing that was left has been completed, and the door still stands open because the
  // pause did not count toward the 7 s.
  EXPECT_NEAR(openAngle(), 90, 2);
  EXPECT_FALSE(door().canRotate);
  stage.stepGameSeconds(2.3);
  EXPECT_NEAR(openAngle(), 0, 0.01);
  EXPECT_FALSE(door().isClosing);
}

struct LevelCase {
  int32_t level;
  bool offered;
};

void PrintTo(const LevelCase& c, std::ostream* os) { *os << "level " << c.level; }

class RotatorMovementUnlock : public RotatorMovementTest, public ::testing::WithParamInterface<LevelCase> {};

// Levels 3 and 4 are the two sides of the limit. Leaving is checked at each level, so the button
// must be hidden whether or not it was offered.
TEST_P(RotatorMovementUnlock, ThePlayerIsOfferedTheButtonFromLevelFourOnAndLeavingHidesIt) {
  setLevel(GetParam().level);
  stage.walkInto("Player", "Door");
  EXPECT_EQ(buttonShown(), GetParam().offered);
  EXPECT_FALSE(door().isClosing);  // the player alone never opens a door
  walkOut("Player");
  EXPECT_FALSE(buttonShown());
  // Without the offer, an opening by the player is refused.
  if (!GetParam().offered) {
    // Calls the operation directly, as there is no button to press at these levels. The door has
    // to refuse by itself, not rely on the button being hidden.
    door().UnlockDoor(&stage.object("Player"));
    EXPECT_FALSE(door().isClosing);
  }
}

INSTANTIATE_TEST_SUITE_P(Levels, RotatorMovementUnlock,
                         ::testing::Values(LevelCase{1, false}, LevelCase{3, false}, LevelCase{4, true},
                                           LevelCase{10, true}));

TEST_F(RotatorMovementTest, AfterThePlayerOpensTheButtonComesBackOnlyWhenTheCycleIsOver) {
  setLevel(4);
  // 180 lies between 90 and 300, so the player's own heading must give direction 1 below, by the
  // same rule as the neighbour's.
  stage.object("Player").setLocalEulerAngles({0, 180, 0});
  stage.walkInto("Player", "Door");
  ASSERT_TRUE(stage.press("UI/Unlock"));
  // The later moments are counted from here, with the clock taken off each time, so that the
  // frames spent walking do not add up.
  double openedAt = stage.clock().time();
  EXPECT_FALSE(buttonShown());
  EXPECT_TRUE(door().isPlayerOpened);
  EXPECT_EQ(door().direction, 1);
  // The door notes itself here when it takes the player. A door without a button leaves this
  // empty.
  EXPECT_EQ(door().currentGameObject.get(), &stage.object("Door"));
  // 7 + timeForRotation s after the opening the cycle ends; until then no entry offers it.
  for (double at : {1.0, 7.5, 7.9}) {
    SCOPED_TRACE(at);
    walkOut("Player");
    stage.stepGameSeconds(openedAt + at - stage.clock().time());
    stage.walkInto("Player", "Door");
    EXPECT_FALSE(buttonShown());
  }
  walkOut("Player");
  // Two frames past the end of the cycle, so the last frame's rounding cannot decide the result.
  stage.stepGameSeconds(openedAt + 8 + 2.0 / 60 - stage.clock().time());
  stage.walkInto("Player", "Door");
  EXPECT_TRUE(buttonShown());
}

// Two doors facing each other across a corridor, their triggers overlapping in its middle.
const char* kFacingDoors = R"({
  "objects": [
    {"name": "GameManager", "components": [{"class": "ScriptManager"}]},
    {"name": "UI", "children": [
      {"name": "North", "active": false, "components": [{"class": "Button", "onClick": [
        {"target": "North", "class": "RotatorMovement", "operation": "UnlockDoor", "argument": "Player"}]}]},
      {"name": "South", "active": false, "components": [{"class": "Button", "onClick": [
        {"target": "South", "class": "RotatorMovement", "operation": "UnlockDoor", "argument": "Player"}]}]}]},
    {"name": "Player", "tag": "Player", "position": [0, 0, -40], "components": [
      {"class": "Rigidbody", "isKinematic": true, "useGravity": false},
      {"class": "CapsuleCollider", "radius": 0.4, "height": 2, "center": [0, 1, 0]}]},
    {"name": "North", "layer": 2, "position": [0, 0, 1], "components": [
      {"class": "BoxCollider", "isTrigger": true, "size": [3, 3, 3], "center": [0, 1.5, 0]},
      {"class": "RotatorMovement", "speed": 90, "btnUnlock": "UI/North", "GM": "GameManager"}]},
    {"name": "South", "layer": 2, "position": [0, 0, -1], "components": [
      {"class": "BoxCollider", "isTrigger": true, "size": [3, 3, 3], "center": [0, 1.5, 0]},
      {"class": "RotatorMovement", "speed": 90, "btnUnlock": "UI/South", "GM": "GameManager"}]}
  ]})";

TEST(RotatorMovementFacingDoors, OneButtonAtATimeForTheDoorHeFacesElseTheNearest) {
  struct Case {
    const char* name;
    Vec3 at;
    float heading;
    const char* shown;  // the one button on screen, or null
  };
  // The triggers overlap from z -0.5 to 0.5, and heading 0 looks along +z. In the north-east case
  // the south door is nearer, 0.7 m against 1.3, but facing comes first. East and west face
  // neither door, so distance decides.
  const Case cases[] = {
      {"facing north", {0, 0, 0}, 0, "North"},
      {"facing south", {0, 0, 0}, 180, "South"},
      {"facing north-east, nearer the south door", {0, 0, -0.3f}, 45, "North"},
      {"facing east, nearer the north door", {0, 0, 0.3f}, 90, "North"},
      {"facing west, nearer the south door", {0, 0, -0.3f}, 270, "South"},
      {"in the south door's trigger only, facing north", {0, 0, -2}, 0, "South"},
      {"in neither", {0, 0, 5}, 180, nullptr},
  };
  // One stage serves all the cases, so each also starts with the button the previous one left on
  // screen and must take it down.
  test::Stage s;
  s.loadJson(kFacingDoors);
  s.component<ScriptManager>("GameManager").level = 4;
  s.stepFrames(1);
  GameObject& player = s.object("Player");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    player.setPosition(c.at);
    player.setLocalEulerAngles({0, c.heading, 0});
    s.stepFrames(2);
    // Looks at both buttons, so two at once fail as well as none. The null test comes first
    // because a std::string cannot be made from a null pointer.
    for (const char* door : {"North", "South"})
      EXPECT_EQ(s.object(std::string("UI/") + door).activeSelf(), c.shown && std::string(c.shown) == door)
          << door;
  }
  // Turning from one door to the other swaps the buttons, and the shown one opens its own door.
  player.setPosition({0, 0, 0});
  player.setLocalEulerAngles({0, 0, 0});
  s.stepFrames(2);
  // He turns on the spot and stays inside both triggers. With no new entry or exit, the swap must
  // come from the heading alone.
  player.setLocalEulerAngles({0, 180, 0});
  s.stepFrames(1);
  EXPECT_FALSE(s.object("UI/North").activeSelf());
  ASSERT_TRUE(s.press("UI/South"));
  EXPECT_TRUE(s.component<RotatorMovement>("South").isClosing);
  EXPECT_FALSE(s.component<RotatorMovement>("North").isClosing);
  // The south door in its cycle takes nobody: the north one is offered though he faces south.
  s.stepFrames(1);
  // He has not moved or turned since the press, so the offer passes to the other door without a
  // new entry.
  EXPECT_TRUE(s.object("UI/North").activeSelf());
  EXPECT_FALSE(s.object("UI/South").activeSelf());
}

TEST_F(RotatorMovementTest, ADoorWithoutButtonOrClipsSwingsForTheNeighbourAndNeverOffersAnything) {
  // Level 4 would allow an offer, which leaves the missing button as the reason there is none.
  setLevel(4);
  stage.object("Player").setPosition(stage.object("Bare").position());
  stage.stepFrames(1);
  EXPECT_FALSE(door("Bare").currentGameObject);
  EXPECT_FALSE(buttonShown());
  // Even a direct call for the player is refused here, while the neighbour below opens the same
  // door just by entering.
  door("Bare").UnlockDoor(&stage.object("Player"));
  EXPECT_FALSE(door("Bare").isClosing);
  walkOut("Player");

  stage.object("Neighbour").setPosition(stage.object("Bare").position());
  stage.stepFrames(1);
  EXPECT_TRUE(door("Bare").isClosing);
  // Beyond the 8 s cycle. The bare door has no audio source either, so opening and closing must
  // both get by without one.
  stage.stepGameSeconds(9);
  EXPECT_FALSE(door("Bare").isClosing);
  EXPECT_FALSE(buttonShown());
}

TEST_F(RotatorMovementTest, AnOpeningSoundStillPlayingIsNotCutByTheClosingOne) {
  // At 30 s this clip is still playing when the closing swing begins at 7 s. It has to replace the
  // door's own clip before the opening, which is when it is played.
  auto longOpen = std::make_shared<const AudioClip>(AudioClip{"long", 30});
  door().doorOpen = longOpen;
  openByNeighbour();
  stage.stepGameSeconds(8.5);
  EXPECT_EQ(audio().playCount(), 1);
  EXPECT_TRUE(audio().isPlaying());
}

TEST_F(RotatorMovementTest, TheButtonBindingOpensTheDoorWithThePlayerAsTheOpener) {
  setLevel(4);
  stage.walkInto("Player", "Door");
  stage.press("UI/Unlock");
  EXPECT_TRUE(door().isClosing);
  // The scene passes the player by reference: gone, the binding does not run.
  walkOut("Player");
  // Lets the first cycle finish, so that the door would accept an opening again. The button being
  // offered below confirms it, and the refusal can then only come from the missing player.
  stage.stepGameSeconds(9);
  stage.walkInto("Player", "Door");
  ASSERT_TRUE(buttonShown());
  stage.world().destroy(stage.object("Player"));
  stage.stepFrames(1);
  // Announced before the press, since the press is what reports it.
  stage.expectError("UnlockDoor not run");
  stage.press("UI/Unlock");
  EXPECT_FALSE(door().isClosing);
}

}  // namespace
}  // namespace hush
