// The level manager on the real game scene: what it types at the start, how it starts a level,
// the completion and failure sequences with their timings, and bad level numbers.
#include "level/script_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "level/progress_keys.h"
#include "platform/fps_kit.h"
#include "platform/minimap.h"
#include "story/animate_text.h"
#include "support/stage.h"

#include "neighbour/neighbour_controller.h"

namespace hush {
namespace {

class ScriptManagerTest : public ::testing::Test {
 protected:
  // Loads the game scene with `level` stored (nothing stored when empty).
  void startScene(std::optional<int32_t> level) {
    if (level) stage.prefs().setInt(progress::kLevel, *level);
    stage.load("MainGame");
  }
  ScriptManager& manager() { return stage.component<ScriptManager>("GameManager"); }
  AudioSource& gmAudio() { return stage.component<AudioSource>("GameManager"); }
  Text& objective() { return stage.text("Canvas/GamePanel/Objective/Text"); }
  Button& ok() { return stage.button("Canvas/GamePanel/Objective/OK"); }
  // Starts play as the OK button does, once the typewriter is done (it shares the game manager's
  // audio player with the result sounds). Level 1's opening cutscene is skipped first: its end
  // types the objective and gives the game manager its audio player back.
  void play() {
    if (manager().level <= 1) stage.call("GameStartingCutScne.Skip");
    for (int i = 0; i < 40000 && !ok().interactable; ++i) stage.stepFrames(1);
    stage.call("ButtonControls.OkPressed");
  }
  bool loggedLine(const std::string& line) {
    auto& lines = stage.lines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  // Whether every kit piece that the result sequence stops is enabled.
  std::vector<bool> controlsEnabled() {
    GameObject& p = stage.object("Player");
    return {p.component<FpsBodyWalker>()->enabled(), p.component<FpsInputReader>()->enabled(),
            p.component<FpsHeadBobHorizontal>()->enabled(), p.component<FpsHeadBobVertical>()->enabled(),
            stage.object("Player/Main Camera").component<FpsCameraLook>()->enabled()};
  }

  test::Stage stage;
};

const std::vector<bool> kAllOn(5, true), kAllOff(5, false);
// A binary fraction of a second, so that the clocks add up exactly and a wait ends less than one
// step after it is due.
constexpr double kFineStep = 1.0 / 8192;

// ---- scene start

struct StartCase {
  std::optional<int32_t> stored;
  int32_t level;
  const char* typed;  // what the objective panel shows once typing has had time
};

void PrintTo(const StartCase& c, std::ostream* os) {
  *os << "stored " << (c.stored ? std::to_string(*c.stored) : "none");
}

class ScriptManagerStart : public ScriptManagerTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(ScriptManagerStart, ReadsTheLevelAndTypesItsObjectiveInRealTimeExceptLevelOne) {
  const StartCase& c = GetParam();
  startScene(c.stored);
  EXPECT_EQ(manager().level, c.level);
  EXPECT_TRUE(loggedLine(std::to_string(c.level)));
  ASSERT_EQ(manager().Objectives.size(), 10u);
  EXPECT_EQ(manager().Objectives[3], "Get to his Room, and search For more clues.\n!");
  // 86 letters, the longest objective, at four frames a letter; typed while time is frozen.
  stage.stepSeconds(6);
  EXPECT_EQ(objective().text, c.typed);
  EXPECT_EQ(ok().interactable, std::string(c.typed) != "");
}

INSTANTIATE_TEST_SUITE_P(
    Levels, ScriptManagerStart,
    ::testing::Values(
        // Level 1's objective comes from the opening cutscene, not from here.
        StartCase{std::nullopt, 1, ""}, StartCase{1, 1, ""},
        StartCase{2, 2, "Check other rooms to find clues."},
        StartCase{3, 3,
                  "The image is still unclear, I could find the rest of the story in his Room.Find A key.."},
        StartCase{9, 9, "Find the mobile phone to call the police"},
        StartCase{10, 10, "Escape from neighbour's house."}));

TEST_F(ScriptManagerTest, ObjectiveOfLevelTwoTypesInRealTimeWhileFrozenAndOkBecomesPressableAtTheEnd) {
  stage.setStep(kFineStep);
  startScene(2);
  double frozenAt = stage.clock().time();
  EXPECT_EQ(stage.clock().timeScale(), 0);
  EXPECT_FALSE(ok().interactable);
  // "Check other rooms to find clues." is 32 letters: 1.76 s from the scene's first frame, and
  // each of the 32 waits ends less than a step late.
  stage.stepSeconds(1.759);
  EXPECT_EQ(objective().text, "Check other rooms to find clues");
  EXPECT_FALSE(ok().interactable);
  stage.stepSeconds(0.006);
  EXPECT_EQ(objective().text, "Check other rooms to find clues.");
  EXPECT_TRUE(ok().interactable);
  EXPECT_EQ(stage.clock().time(), frozenAt) << "game time stayed frozen";
}

TEST_F(ScriptManagerTest, MusicObjectIsStoppedWhenThereIsOneAndItsAbsenceChangesNothing) {
  for (bool withMusic : {true, false}) {
    SCOPED_TRACE(withMusic ? "with SoundManager" : "without SoundManager");
    test::Stage s;
    AudioSource* music = nullptr;
    if (withMusic) {
      GameObject& o = s.world().createObject("SoundManager");
      s.world().keepAcrossLoads(o);
      music = o.addComponent<AudioSource>();
      music->clip = std::make_shared<AudioClip>(AudioClip{"bgm", 60});
      music->loop = true;
      s.stepFrames(1);
      music->play();
      ASSERT_TRUE(music->isPlaying());
    }
    s.prefs().setInt(progress::kLevel, 4);
    s.load("MainGame");
    if (music) {
      EXPECT_FALSE(music->isPlaying());
    }
    s.stepSeconds(4);
    EXPECT_EQ(s.text("Canvas/GamePanel/Objective/Text").text,
              "Get to his Room, and search For more clues.\n!");
  }
}

// ---- StartLevel

TEST_F(ScriptManagerTest, StartLevelSwitchesOnOnlyItsLevelPlacesPlayerAndNeighbourAndEnablesEveryMarker) {
  startScene(2);
  int adsBefore = stage.world().ads().interstitialRequests();
  GameObject& player = stage.object("Player");
  GameObject& start = stage.object("Levels/Level2/StartPoint");
  // A level object turned in the house: the position is the world one, the rotation the local one.
  stage.object("Levels/Level2").setLocalEulerAngles({0, 90, 0});
  play();
  EXPECT_EQ(stage.world().ads().interstitialRequests(), adsBefore + 1);
  for (int i = 1; i <= 10; ++i)
    EXPECT_EQ(stage.object("Levels").child("Level" + std::to_string(i))->activeSelf(), i == 2) << i;
  EXPECT_LT(Vec3::distance(player.position(), start.position()), 1e-4f);
  EXPECT_LT(Quat::angle(player.localRotation(), start.localRotation()), 0.01f);
  EXPECT_GT(Quat::angle(player.rotation(), start.rotation()), 89.0f);
  GameObject& neighbour = stage.object("Neighbour");
  EXPECT_TRUE(neighbour.activeSelf());
  EXPECT_LT(
      Vec3::distance(neighbour.position(), stage.object("Levels/Level2/NeighbourStartPoint").position()),
      1e-4f);
  // The second task is still switched off, yet its marker is enabled: it shows once handed on to.
  auto* later = stage.object("Levels/Level2").child("Task2")->component<MinimapMarker>();
  EXPECT_TRUE(later->enabled());
  EXPECT_FALSE(later->shown());
  EXPECT_TRUE(stage.object("Levels/Level2/Task1").component<MinimapMarker>()->shown());
  EXPECT_FALSE(stage.object("Levels").child("Level3")->child("Task1")->component<MinimapMarker>()->enabled());
}

TEST_F(ScriptManagerTest, LevelTenTunesTheNeighbourWhateverTheSceneSetAndOtherLevelsLeaveHimAlone) {
  for (int32_t level : {9, 10}) {
    SCOPED_TRACE(level);
    test::Stage s;
    s.prefs().setInt(progress::kLevel, level);
    s.load("MainGame");
    GameObject& neighbour = s.object("Neighbour");
    auto* controller = neighbour.component<NeighbourController>();
    if (!controller) controller = neighbour.addComponent<NeighbourController>();
    controller->maxFollowRange = 30;
    controller->minFollowRange = 20;
    controller->runSpeed = 1;
    // Tuned whether or not the level places him: here it does not, so he stays off.
    s.object("ScriptManager.levels[" + std::to_string(level - 1) + "]/NeighbourStartPoint")
        .setTag("Untagged");
    s.call("ScriptManager.StartLevel");
    EXPECT_EQ(controller->maxFollowRange, level == 10 ? 25 : 30);
    EXPECT_EQ(controller->minFollowRange, level == 10 ? 11 : 20);
    EXPECT_EQ(controller->runSpeed, level == 10 ? 5 : 1);
    EXPECT_FALSE(neighbour.activeSelf());
  }
}

TEST_F(ScriptManagerTest, LastStartPointInChildOrderWinsAndNoNeighbourStartPointLeavesHimOff) {
  startScene(5);
  GameObject& level = stage.object("Levels/Level5");
  GameObject& extra = stage.world().createObject("LaterStart", &level);
  extra.setTag("StartPoint");
  extra.setLocalPosition({3, 0, 3});
  stage.object("Levels/Level5/NeighbourStartPoint").setTag("Untagged");
  stage.stepFrames(1);
  play();
  EXPECT_LT(Vec3::distance(stage.object("Player").position(), {3, 0, 3}), 1e-4f);
  EXPECT_FALSE(stage.object("Neighbour").activeSelf());
}

// ---- results

TEST_F(ScriptManagerTest, FailureShowsBloodAtOnceTurnsAfterOneSecondAndShowsTheScreenAfterAFurtherFifth) {
  stage.setStep(kFineStep);
  startScene(6);
  play();
  stage.stepFrames(1);
  GameObject& player = stage.object("Player");
  GameObject& cam = stage.object("Player/Main Camera");
  Quat playerBefore = player.localRotation(), camBefore = cam.localRotation();
  ASSERT_EQ(controlsEnabled(), kAllOn);

  stage.call("ScriptManager.LevelFailed");
  EXPECT_TRUE(manager().levelfailed);
  EXPECT_FALSE(manager().levelcomplete);
  EXPECT_TRUE(stage.logged("level failed"));
  EXPECT_TRUE(stage.active("Canvas/GamePanel/Blood"));
  EXPECT_FALSE(stage.active("Canvas/GamePanel/GameUI"));
  EXPECT_FALSE(stage.active("Canvas/GamePanel/Map"));
  EXPECT_FALSE(stage.active("Canvas/GamePanel/Joystick"));
  EXPECT_EQ(controlsEnabled(), kAllOff);
  EXPECT_EQ(gmAudio().clip->name, "die");
  EXPECT_FALSE(gmAudio().loop);
  EXPECT_TRUE(gmAudio().isPlaying());

  stage.stepGameSeconds(0.99);
  EXPECT_TRUE(stage.active("Canvas/GamePanel/Blood"));
  EXPECT_LT(Quat::angle(player.localRotation(), playerBefore), 0.01f);
  stage.stepGameSeconds(0.02);
  EXPECT_FALSE(stage.active("Canvas/GamePanel/Blood"));
  // Each turned about its own X axis: the body falls over, its heading unchanged.
  EXPECT_LT(Quat::angle(player.localRotation(), playerBefore * Quat::euler(-90, 0, 0)), 0.01f);
  EXPECT_LT(Quat::angle(cam.localRotation(), camBefore * Quat::euler(-90, 0, 0)), 0.01f);
  EXPECT_FALSE(stage.active("Canvas/GamePanel/LevelFailed"));
  EXPECT_TRUE(stage.active("Neighbour"));

  stage.stepGameSeconds(0.17);
  EXPECT_FALSE(stage.active("Canvas/GamePanel/LevelFailed"));
  stage.stepGameSeconds(0.03);
  EXPECT_TRUE(stage.active("Canvas/GamePanel/LevelFailed"));
  EXPECT_FALSE(stage.active("Canvas/GamePanel/LevelComplete"));
  EXPECT_FALSE(stage.object("Neighbour").activeSelf());
  EXPECT_EQ(gmAudio().clip->name, "levelResult");
  EXPECT_TRUE(gmAudio().loop);
  EXPECT_TRUE(gmAudio().isPlaying());
  // A failure saves nothing.
  EXPECT_FALSE(stage.savedPref(progress::unlockKey(7)));
  EXPECT_FALSE(stage.prefs().hasKey(progress::unlockKey(7)));
}

struct CompletionCase {
  std::optional<int32_t> stored;
  const char* key;  // the unlock key written
  const char* line;
};

void PrintTo(const CompletionCase& c, std::ostream* os) { *os << c.key; }

class ScriptManagerCompletion : public ScriptManagerTest,
                                public ::testing::WithParamInterface<CompletionCase> {};

TEST_P(ScriptManagerCompletion, SavesTheNextUnlockKeyBeforeTheCompletedScreenShows) {
  const CompletionCase& c = GetParam();
  stage.setStep(kFineStep);
  startScene(c.stored);
  play();
  stage.stepFrames(1);
  Quat before = stage.object("Player").localRotation();
  int plays = gmAudio().playCount();
  stage.call("ScriptManager.LevelComplete");
  EXPECT_TRUE(manager().levelcomplete);
  EXPECT_TRUE(stage.logged("level Complete"));
  EXPECT_TRUE(stage.logged(c.line));
  EXPECT_EQ(stage.savedPref(c.key), 1) << c.key << " on disk at once";
  EXPECT_EQ(controlsEnabled(), kAllOff);
  EXPECT_FALSE(stage.active("Canvas/GamePanel/GameUI"));
  EXPECT_FALSE(stage.active("Canvas/GamePanel/Map"));
  EXPECT_FALSE(stage.active("Canvas/GamePanel/Joystick"));

  stage.stepGameSeconds(1.19);
  EXPECT_FALSE(stage.active("Canvas/GamePanel/LevelComplete"));
  EXPECT_FALSE(stage.active("Canvas/GamePanel/Blood"));
  stage.stepGameSeconds(0.02);
  EXPECT_TRUE(stage.active("Canvas/GamePanel/LevelComplete"));
  EXPECT_FALSE(stage.active("Canvas/GamePanel/LevelFailed"));
  EXPECT_LT(Quat::angle(stage.object("Player").localRotation(), before), 0.01f) << "no fall on a completion";
  EXPECT_EQ(gmAudio().playCount(), plays + 1) << "the result sound only, no death sound";
  EXPECT_EQ(gmAudio().clip->name, "levelResult");
  EXPECT_TRUE(gmAudio().loop);
  // The level to play is the level selection's to write.
  EXPECT_EQ(stage.savedPref(progress::kLevel), c.stored);
}

INSTANTIATE_TEST_SUITE_P(Levels, ScriptManagerCompletion,
                         ::testing::Values(CompletionCase{2, "level3lock", "win level 2"},
                                           // No button reads it, but the chain writes it all the same.
                                           CompletionCase{10, "level11lock", "win level 10"},
                                           // No level stored: level 1 is played, and its win
                                           // opens level 2.
                                           CompletionCase{std::nullopt, "level2lock", "win level 1"}));

TEST_F(ScriptManagerTest, DoFadeCoversTheScreenInBlackThatClearsOverASecondAndGoesAfterTwo) {
  startScene(2);
  play();
  stage.call("ScriptManager.DoFade");
  stage.stepFrames(1);
  GameObject& copy = stage.object("Canvas/FadeTemplate(Clone)");
  auto* fade = copy.component<ScreenFade>();
  ASSERT_TRUE(fade);
  EXPECT_GT(copy.component<Image>()->color.a, 0.9f);
  EXPECT_EQ(copy.component<Image>()->color.r, 0);
  stage.stepGameSeconds(1.05);
  EXPECT_EQ(copy.component<Image>()->color.a, 0);
  EXPECT_TRUE(stage.tryObject("Canvas/FadeTemplate(Clone)"));
  stage.stepGameSeconds(1);
  EXPECT_FALSE(stage.tryObject("Canvas/FadeTemplate(Clone)"));
  EXPECT_FALSE(stage.object("Canvas").child("FadeTemplate")->activeSelf()) << "the template stays off";
}

// The opening cutscene fades and pauses the game in the same breath: the fade clears in real
// time all the same, so the paused objective panel is not left under a black screen.
TEST_F(ScriptManagerTest, AFadeClearsWhileTheGameIsPaused) {
  startScene(2);
  play();
  stage.call("ScriptManager.DoFade");
  stage.setTimeScale(0);
  stage.stepSeconds(1.05);
  EXPECT_EQ(stage.object("Canvas/FadeTemplate(Clone)").component<Image>()->color.a, 0);
}

// ---- bad level numbers

class ScriptManagerBadLevel : public ScriptManagerTest, public ::testing::WithParamInterface<int32_t> {};

TEST_P(ScriptManagerBadLevel, StopsTheOperationWithTheErrorInTheLogAndSwitchesNoLevelOn) {
  int32_t level = GetParam();
  if (level > 1) stage.expectError("outside the objective table");
  stage.expectError("outside the levels table");
  startScene(level);
  EXPECT_EQ(manager().level, level);
  EXPECT_EQ(stage.loggedCount("outside the objective table"), level > 1 ? 1 : 0);
  stage.stepSeconds(3);
  EXPECT_EQ(objective().text, "");
  Vec3 before = stage.object("Player").position();
  int adsBefore = stage.world().ads().interstitialRequests();
  play();
  EXPECT_EQ(stage.loggedCount("outside the levels table"), 1);
  EXPECT_EQ(stage.world().ads().interstitialRequests(), adsBefore + 1) << "the advert comes before the index";
  for (GameObject* l : stage.object("Levels").children()) EXPECT_FALSE(l->activeSelf()) << l->name();
  EXPECT_EQ(stage.object("Player").position(), before);
  EXPECT_FALSE(stage.object("Neighbour").activeSelf());
  EXPECT_FALSE(stage.logged("NeighbourController")) << "stopped before the level 10 tuning";
}

INSTANTIATE_TEST_SUITE_P(OutOfRange, ScriptManagerBadLevel, ::testing::Values(0, -3, 11, 2147483647));

}  // namespace
}  // namespace hush
