// The opening cutscene of level 1: its schedule, the skip button and its key, skipping early and
// late, and levels 2 to 10 leaving the scene as it is.
#include "story/game_starting_cut_scne.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "level/progress_keys.h"
#include "level/script_manager.h"
#include "platform/fps_kit.h"
#include "support/stage.h"

namespace hush {
namespace {

// The game manager with the level manager and its typewriter, the kit's read-out, and the
// cutscene with its set: a 15-unit walk from (0, 0, 0) to (0, 0, 15).
const char* kScene = R"({
  "assets": {"clips": {"scream": {"length": 1.2}, "screamTalk": {"length": 3}, "shovelTalk": {"length": 6},
                       "type": {"length": 0.1}}},
  "objects": [
    {"name": "GameManager", "components": [
      {"class": "ScriptManager", "levels": ["Level1"], "player": "Player", "fadeObject": "Canvas/Fade",
       "objectiveText": "Canvas/Objective/Text"},
      {"class": "AudioSource"},
      {"class": "AnimateText", "okBtn": "Canvas/Objective/OK", "letterType": "type"}]},
    {"name": "Canvas", "children": [
      {"name": "Objective", "children": [
        {"name": "Text", "components": [{"class": "Text"}]},
        {"name": "OK", "components": [{"class": "Button", "interactable": false}]}]},
      {"name": "Fade", "active": false, "components": [{"class": "Image"}, {"class": "ScreenFade"}]},
      {"name": "Hud", "components": [{"class": "FpsAmmoReadout", "textTemplate": "Canvas/Hud/AmmoText"}],
       "children": [{"name": "AmmoText", "active": false, "components": [{"class": "Text"}]}]},
      {"name": "Cover", "active": false, "components": [{"class": "Image"}]},
      {"name": "Skip", "active": false, "components": [{"class": "Button", "onClick": [
        {"target": "Opening", "class": "GameStartingCutScne", "operation": "Skip"}]}]}]},
    {"name": "Player", "position": [5, 0, 5]},
    {"name": "Joystick"},
    {"name": "Level1", "active": false, "children": [
      {"name": "StartPoint", "tag": "StartPoint", "position": [-16, 0, -16]}]},
    {"name": "Set", "active": false, "children": [
      {"name": "Actor", "position": [3, 1.6, 3], "children": [
        {"name": "Camera", "components": [{"class": "FpsCameraShake"}]}]},
      {"name": "WalkStart", "position": [0, 1.6, 0]},
      {"name": "WalkEnd", "position": [0, 1.6, 15]},
      {"name": "NeighbourCopy", "active": false}]},
    {"name": "Opening", "components": [
      {"class": "AudioSource"},
      {"class": "GameStartingCutScne", "fpsThings": ["Player", "Joystick"], "spawnPointWalk": "Set/WalkStart",
       "EndPointWalk": "Set/WalkEnd", "bkImage": "Canvas/Cover", "room": "Set", "player": "Set/Actor",
       "cam": "Set/Actor/Camera", "GM": "GameManager", "objPanel": "Canvas/Objective",
       "copyNeighbour": "Set/NeighbourCopy", "btnSkip": "Canvas/Skip", "screamClip": "scream",
       "screamTalk": "screamTalk", "shovelTalk": "shovelTalk"}]}
  ]})";

const std::string kObjective = "Get inside the house and avoid Getting caught.";

class OpeningTest : public ::testing::Test {
 protected:
  void start(int32_t level, bool seenBefore = false) {
    stage.prefs().setInt(progress::kLevel, level);
    if (seenBefore) stage.prefs().setInt(progress::kLevel1CutScene, 1);
    stage.loadJson(kScene);
  }
  GameStartingCutScne& cutscene() { return stage.component<GameStartingCutScne>("Opening"); }
  AudioSource& audio() { return stage.component<AudioSource>("Opening"); }
  GameObject* ammo() { return stage.world().find("AmmoText(Clone)"); }
  // What the player has heard since the start, by clip, in order.
  std::string heard() {
    return audio().playCount() == 0 ? "" : audio().clip->name + "#" + std::to_string(audio().playCount());
  }
  void expectPausedWithObjectiveTyping() {
    EXPECT_EQ(stage.clock().timeScale(), 0);
    EXPECT_TRUE(stage.active("Canvas/Objective"));
    EXPECT_FALSE(stage.active("Opening"));
    EXPECT_FALSE(stage.active("Set"));
    EXPECT_FALSE(stage.active("Canvas/Cover"));
    EXPECT_FALSE(stage.active("Canvas/Skip"));
    EXPECT_TRUE(stage.active("Player"));
    EXPECT_TRUE(stage.component<AudioSource>("GameManager").enabled());
    // Typed in real time with the game frozen: 46 letters, 2.53 s.
    stage.stepSeconds(2.6);
    EXPECT_EQ(stage.text("Canvas/Objective/Text").text, kObjective);
    EXPECT_TRUE(stage.button("Canvas/Objective/OK").interactable);
  }
  test::Stage stage;
};

TEST_F(OpeningTest, TheScheduleStepByStepWithAFifteenUnitWalk) {
  stage.setStep(1.0 / 4096);
  start(1);
  double t0 = stage.clock().time();
  // Every state the table changes, read once a frame; a change is recorded with its time.
  std::map<std::string, std::function<std::string()>> probes = {
      {"audio", [&] { return heard(); }},
      {"ammo", [&] { return ammo() ? "on" : "off"; }},
      {"shake",
       [&] { return stage.component<FpsCameraShake>("Set/Actor/Camera").shakeDuration > 0 ? "on" : "off"; }},
      {"cover", [&] { return stage.active("Canvas/Cover") ? "on" : "off"; }},
      {"standUp", [&] { return cutscene().standUp ? "on" : "off"; }},
      {"moveRight", [&] { return cutscene().moveRight ? "on" : "off"; }},
      {"walk", [&] { return cutscene().startWalk ? "on" : "off"; }},
      {"copy", [&] { return stage.object("Set/NeighbourCopy").activeSelf() ? "on" : "off"; }},
      {"fades",
       [&] {
         int n = 0;
         for (auto* o : stage.object("Canvas").children()) n += o->name() == "Fade(Clone)";
         return std::to_string(n);
       }},
      {"panel", [&] { return stage.active("Canvas/Objective") ? "on" : "off"; }},
  };
  std::map<std::string, std::string> last;
  for (auto& [name, probe] : probes) last[name] = probe();
  std::vector<std::pair<double, std::string>> changes;
  while (stage.clock().time() - t0 < 31 && stage.clock().timeScale() > 0) {
    stage.stepFrames(1);
    for (auto& [name, probe] : probes)
      if (std::string now = probe(); now != last[name]) {
        changes.emplace_back(stage.clock().time() - t0, name + " " + now);
        last[name] = now;
      }
  }
  EXPECT_EQ(last["panel"], "on");
  // Fades are copies destroyed 2 s after they begin: one from 12.5 s to 14.5 s, one at 30.5 s.
  // The walk counts as arrived 0.1 units short of its end: 14.9 s after it began.
  const std::vector<std::pair<double, std::string>> expected = {
      {5, "audio scream#1"},   {5, "ammo off"},      {6, "shake on"},
      {6, "cover off"},        {6.3, "shake off"},   {6.5, "audio screamTalk#2"},
      {7.5, "standUp on"},     {8.5, "standUp off"}, {10.5, "moveRight on"},
      {11.5, "moveRight off"}, {12.5, "walk on"},    {12.5, "copy on"},
      {12.5, "fades 1"},       {14.5, "fades 0"},    {20.5, "audio shovelTalk#3"},
      {27.4, "walk off"},      {30.5, "fades 1"},    {30.5, "panel on"},
  };
  ASSERT_EQ(changes.size(), expected.size());
  // Events within a frame are in probe order; compare as sets of (time, event) sorted by time.
  std::sort(changes.begin(), changes.end());
  auto sorted = expected;
  std::sort(sorted.begin(), sorted.end());
  for (size_t i = 0; i < sorted.size(); ++i) {
    SCOPED_TRACE(sorted[i].second);
    EXPECT_EQ(changes[i].second, sorted[i].second);
    // Ten chained waits, each ending less than a step late; the walk adds its last frame.
    EXPECT_NEAR(changes[i].first, sorted[i].first, 0.01);
  }
  // The tilt and the turn were about 80 degrees each; the walk ended on the end marker, turned.
  GameObject& actor = stage.object("Set/Actor");
  EXPECT_NEAR(Vec3::distance(actor.position(), stage.object("Set/WalkEnd").position()), 0, 0.1f);
  Vec3 e = actor.localEulerAngles();
  EXPECT_NEAR(e.x, 25, 1e-3f);
  EXPECT_NEAR(e.y, 180, 1e-3f);
  expectPausedWithObjectiveTyping();
}

TEST_F(OpeningTest, TheTiltAndTheTurnAreEightyDegreesAboutTheActorsOwnAxes) {
  stage.setStep(1.0 / 1024);
  start(1);
  stage.stepGameSeconds(8.6);
  EXPECT_NEAR(stage.object("Set/Actor").localEulerAngles().x, 80, 0.5f);
  stage.stepGameSeconds(3);
  // Turned about its own (tilted) up axis: its forward swings left, away from +Z.
  Vec3 f = stage.object("Set/Actor").forward();
  EXPECT_LT(f.x, -0.1f);
}

TEST_F(OpeningTest, TheSkipButtonIsOfferedFromTheSecondShowingAndTheKeyIsStoredAtTheFirstStart) {
  start(1);
  EXPECT_FALSE(stage.active("Canvas/Skip"));
  EXPECT_EQ(stage.prefs().getInt(progress::kLevel1CutScene, 0), 1) << "stored at the start";
  EXPECT_EQ(stage.savedPref(progress::kLevel1CutScene), std::nullopt) << "but not saved by the cutscene";
  // Left half-way: the next start of level 1 offers the skip button.
  stage.stepSeconds(3);
  stage.loadJson(kScene);
  EXPECT_TRUE(stage.active("Canvas/Skip"));
  EXPECT_EQ(stage.prefs().getInt(progress::kLevel1CutScene, 0), 1);
}

TEST_F(OpeningTest, SkippingInTheFirstFiveSecondsNeverScreamsAndLeavesTheReadOutOn) {
  start(1, true);
  stage.stepSeconds(3);
  ASSERT_TRUE(stage.press("Canvas/Skip"));
  stage.stepSeconds(5);
  EXPECT_EQ(audio().playCount(), 0);
  ASSERT_NE(ammo(), nullptr);
  EXPECT_TRUE(ammo()->activeInHierarchy());
  EXPECT_FALSE(stage.object("Set/NeighbourCopy").activeSelf());
  expectPausedWithObjectiveTyping();
}

TEST_F(OpeningTest, SkippingAfterTheWalkBeganLeavesTheCopyOnAndTheActorWhereTheWalkBroughtIt) {
  start(1, true);
  stage.stepGameSeconds(14.5);
  ASSERT_TRUE(stage.press("Canvas/Skip"));
  EXPECT_TRUE(stage.object("Set/NeighbourCopy").activeSelf());
  Vec3 at = stage.object("Set/Actor").position();
  EXPECT_NEAR(at.z, 2, 0.1f);
  stage.stepSeconds(3.2);  // 46 letters at four frames each
  EXPECT_EQ(stage.object("Set/Actor").position(), at) << "the walk stopped with the cutscene";
  EXPECT_TRUE(stage.object("Set/NeighbourCopy").activeSelf());
  EXPECT_EQ(stage.text("Canvas/Objective/Text").text, kObjective);
  // The level start then puts the level manager's player at the level's start point.
  stage.setTimeScale(1);
  stage.call("ScriptManager.StartLevel");
  EXPECT_EQ(stage.object("Player").position(), (Vec3{-16, 0, -16}));
}

TEST_F(OpeningTest, LevelsTwoToTenSwitchTheCutsceneOffAndLeaveEverythingAsTheSceneHasIt) {
  for (int32_t level = 2; level <= 10; ++level) {
    SCOPED_TRACE(level);
    test::Stage s;
    s.prefs().setInt(progress::kLevel, level);
    s.loadJson(kScene);
    s.stepSeconds(6);
    EXPECT_FALSE(s.active("Opening"));
    EXPECT_FALSE(s.active("Set"));
    EXPECT_FALSE(s.active("Canvas/Cover"));
    EXPECT_FALSE(s.active("Canvas/Skip"));
    EXPECT_TRUE(s.active("Canvas/Objective"));
    EXPECT_TRUE(s.active("Player"));
    EXPECT_TRUE(s.active("Joystick"));
    EXPECT_TRUE(s.component<AudioSource>("GameManager").enabled());
    ASSERT_NE(s.world().find("AmmoText(Clone)"), nullptr);
    EXPECT_FALSE(s.prefs().hasKey(progress::kLevel1CutScene)) << "neither read nor written";
    EXPECT_EQ(s.component<AudioSource>("Opening").playCount(), 0);
  }
}

}  // namespace
}  // namespace hush
