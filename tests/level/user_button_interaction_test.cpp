// Objective interactions: story pages that complete or hand on, the grave dug step by step, and
// the guard that lets a shared button reach only the destination of the level being played.
#include "level/user_button_interaction.h"

#include <gtest/gtest.h>

#include "level/script_manager.h"
#include "platform/minimap.h"
#include "support/stage.h"

namespace hush {
namespace {

// Sets up two levels that share one Interact button, story panel and map, with LevelA switched off
// and LevelB on. The button's click list names the story of both levels, so each press reaches
// both components and their own state decides who answers. Tests press the button or call the
// operations directly through at(), then step game time to see the delayed effects. The outcome is
// read from the shared UI objects and from the levelcomplete flag of the one ScriptManager.
const char* kScene = R"({
  "assets": {"pictures": {"pageA": {"width": 8, "height": 8}, "pageB": {"width": 8, "height": 8}}},
  "objects": [
    {"name": "GameManager", "components": [{"class": "ScriptManager"}, {"class": "AudioSource"}]},
    {"name": "UI", "children": [
      {"name": "Map"},
      {"name": "Interact", "active": false, "components": [{"class": "Button", "onClick": [
        {"target": "LevelA/Story", "class": "UserButtonInteraction", "operation": "ShowBookStory"},
        {"target": "LevelB/Story", "class": "UserButtonInteraction", "operation": "ShowBookStory"}]}]},
      {"name": "Story", "active": false, "children": [{"name": "Page", "components": [{"class": "Image"}]}]}]},
    {"name": "LevelA", "active": false, "children": [
      {"name": "Story", "components": [
        {"class": "DestinationReached", "Gm": "GameManager", "btnInteract": "UI/Interact"},
        {"class": "UserButtonInteraction", "GM": "GameManager", "imageObject": "UI/Story/Page",
         "scrollView": "UI/Story", "map": "UI/Map", "imgToShow": "pageA", "nextDest": "LevelA/Next"},
        {"class": "MinimapMarker"}]},
      {"name": "Next", "active": false}]},
    {"name": "LevelB", "children": [
      {"name": "Story", "components": [
        {"class": "DestinationReached", "Gm": "GameManager", "btnInteract": "UI/Interact"},
        {"class": "UserButtonInteraction", "GM": "GameManager", "imageObject": "UI/Story/Page",
         "scrollView": "UI/Story", "map": "UI/Map", "imgToShow": "pageB", "nextDest": "LevelB/Next"},
        {"class": "MinimapMarker"}]},
      {"name": "Last", "components": [
        {"class": "UserButtonInteraction", "GM": "GameManager", "scrollView": "UI/Story",
         "map": "UI/Map", "canComplete": true}]},
      {"name": "Grave", "components": [
        {"class": "UserButtonInteraction", "GM": "GameManager", "graveUpperPart": "LevelB/Grave/Lid"}],
       "children": [{"name": "Lid", "position": [7, 0.5, 2]}]},
      {"name": "Next", "active": false}]}
  ]})";

class UserButtonInteractionTest : public ::testing::Test {
 protected:
  void SetUp() override { stage.loadJson(kScene); }
  UserButtonInteraction& at(const std::string& path) { return stage.component<UserButtonInteraction>(path); }
  ScriptManager& manager() { return stage.component<ScriptManager>("GameManager"); }
  test::Stage stage;
};

TEST_F(UserButtonInteractionTest, ASharedButtonIsAnsweredOnlyUnderTheSwitchedOnLevel) {
  stage.object("UI/Interact").setActive(true);
  ASSERT_TRUE(stage.press("UI/Interact"));
  EXPECT_TRUE(stage.active("UI/Story"));
  EXPECT_FALSE(stage.active("UI/Map"));
  EXPECT_EQ(stage.component<Image>("UI/Story/Page").sprite->name, "pageB");

  // A destination switched off by itself under a switched-on level does not answer either.
  stage.object("UI/Story").setActive(false);
  // LevelA/Story is off through its parent and this one now by its own flag. The panel was closed
  // just before, so if it is still closed after the press, neither of them opened it.
  stage.object("LevelB/Story").setActive(false);
  stage.press("UI/Interact");
  EXPECT_FALSE(stage.active("UI/Story"));
}

TEST_F(UserButtonInteractionTest, ClosingACompletingStoryCompletesAtOnce) {
  // Last names no imageObject or imgToShow, so this also runs the story panel without a page
  // picture to set.
  at("LevelB/Last").ShowBookStory();
  at("LevelB/Last").OkPressed();
  EXPECT_FALSE(stage.active("UI/Story"));
  EXPECT_TRUE(manager().levelcomplete);
  // The map stays hidden because the level is over; a story that hands on brings it back, as the
  // next test checks.
  EXPECT_FALSE(stage.active("UI/Map"));
}

TEST_F(UserButtonInteractionTest, ClosingAStoryThatHandsOnShowsTheNextDestinationASecondLater) {
  // Switched on by hand, since nobody walks into the destination here; otherwise the later check
  // that the button goes away would prove nothing.
  stage.object("UI/Interact").setActive(true);
  at("LevelB/Story").ShowBookStory();
  at("LevelB/Story").OkPressed();
  EXPECT_FALSE(stage.active("UI/Story"));
  EXPECT_TRUE(stage.active("UI/Map"));
  EXPECT_FALSE(stage.component<MinimapMarker>("LevelB/Story").shown());
  EXPECT_FALSE(stage.object("LevelB/Next").activeSelf());

  // The two steps bracket the one-second delay: nothing has changed at 0.95 s, and everything has
  // by 1.05 s.
  stage.stepGameSeconds(0.95);
  EXPECT_FALSE(stage.object("LevelB/Next").activeSelf());
  EXPECT_TRUE(stage.active("UI/Interact"));
  stage.stepGameSeconds(0.1);
  EXPECT_TRUE(stage.object("LevelB/Next").activeSelf());
  EXPECT_FALSE(stage.active("UI/Interact"));
  // The finished destination is removed from the scene, not just switched off, so it is looked up
  // with tryObject, which gives null for a missing object.
  EXPECT_EQ(stage.tryObject("LevelB/Story"), nullptr);
  EXPECT_FALSE(manager().levelcomplete);
}

// The lid's X at every frame in which it changed, with the game time of the change.
struct Dig {
  // Both vectors grow together: xs[i] was first seen at game time at[i].
  std::vector<float> xs;
  std::vector<double> at;
};

// Steps 1 ms frames until the lid reaches its last X (or 10 s have passed).
Dig watchDig(test::Stage& stage, GameObject& lid) {
  Dig d;
  // The starting X is only compared against and never recorded, so the first entry is the first
  // dug position (40) and not the lid's 7 from the scene.
  float last = lid.localPosition().x;
  // Exact float comparison works because the dig moves through whole numbers, which a float holds
  // exactly. The cap makes a dig that never arrives fail the size check instead of looping
  // forever.
  for (int i = 0; i < 10000 && last != UserButtonInteraction::kLastDigX; ++i) {
    stage.stepFrames(1);
    float x = lid.localPosition().x;
    if (x != last) d.xs.push_back(x), d.at.push_back(stage.clock().time());
    last = x;
  }
  return d;
}

TEST_F(UserButtonInteractionTest, TheGraveTakesEveryXFromFortyToTwoHundredTwentyThenCompletes) {
  // Frames far shorter than the 0.02 s dig step let every X be seen on its own. The whole dig
  // needs about 181 x 0.02 = 3.6 s, well inside the 10 s cap of watchDig.
  stage.setStep(0.001);
  GameObject& lid = stage.object("LevelB/Grave/Lid");
  double began = stage.clock().time();
  at("LevelB/Grave").DigGrave();
  Dig d = watchDig(stage, lid);
  // 40 to 220 with both ends counted is 220 - 40 + 1 = 181 values. This has to be an ASSERT, as
  // front() and back() on an empty vector are undefined.
  ASSERT_EQ(d.xs.size(), 181u);
  EXPECT_EQ(d.xs.front(), 40);
  EXPECT_EQ(d.xs.back(), 220);
  for (size_t i = 1; i < d.xs.size(); ++i) {
    EXPECT_EQ(d.xs[i], d.xs[i - 1] + 1);
    // The small allowance absorbs rounding from adding up many 0.001 s frames.
    EXPECT_GE(d.at[i] - d.at[i - 1], 0.02 - 1e-9);
  }
  EXPECT_GE(d.at.front() - began, 0.02 - 1e-9);
  // Only X is driven; Y and Z keep the values the scene gave the lid.
  EXPECT_FLOAT_EQ(lid.localPosition().y, 0.5f);
  EXPECT_FLOAT_EQ(lid.localPosition().z, 2);
  EXPECT_FALSE(manager().levelcomplete);
  stage.stepGameSeconds(0.95);
  EXPECT_FALSE(manager().levelcomplete);
  stage.stepGameSeconds(0.1);
  EXPECT_TRUE(manager().levelcomplete);
}

TEST_F(UserButtonInteractionTest, APauseFreezesTheDigAndASecondPressIsIgnored) {
  GameObject& lid = stage.object("LevelB/Grave/Lid");
  at("LevelB/Grave").DigGrave();
  // At two frames a step, one second is about 30 steps, so the lid stands near 69, well short of
  // 220.
  stage.stepGameSeconds(1);
  float paused = lid.localPosition().x;
  EXPECT_GT(paused, 40);
  stage.setTimeScale(0);
  stage.stepSeconds(2);
  EXPECT_EQ(lid.localPosition().x, paused);
  // Pressed again while frozen mid-dig: no second run.
  at("LevelB/Grave").DigGrave();
  stage.setTimeScale(1);
  // Two frames are one dig step, so the lid moves by exactly 1. A second run would show here as a
  // jump back to 40 or an extra move.
  stage.stepFrames(2);
  EXPECT_EQ(lid.localPosition().x, paused + 1);
  // At 60 frames a second each 0.02 s step takes two frames: about 6 s for the whole dig.
  stage.stepGameSeconds(7.5);
  EXPECT_EQ(lid.localPosition().x, 220);
  EXPECT_TRUE(manager().levelcomplete);
  // Counted, because levelcomplete alone would look the same if the level had been completed
  // twice.
  EXPECT_EQ(stage.loggedCount("level Complete"), 1);
  EXPECT_EQ(stage.world().ads().interstitialRequests(), 1);
}

}  // namespace
}  // namespace hush
