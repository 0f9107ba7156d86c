// The quit object on the real main menu: the back key's 0.3 s window on the game clock, the exit
// popup and game time, a quit object that survives loads, and a later copy that goes.
#include "menus/quit_app.h"

#include <gtest/gtest.h>

#include <vector>

#include "level/progress_keys.h"
#include "level/script_manager.h"
#include "menus/sound_manager.h"
#include "support/stage.h"

namespace hush {
namespace {

class QuitAppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SoundManager::instance = nullptr;
    QuitApp::instance = nullptr;
    stage.load("MainMenu");
    stage.stepFrames(2);
  }
  QuitApp& quit() { return stage.component<QuitApp>("QuitApp"); }
  bool popupShown() { return stage.active("QuitApp/ExitPopup"); }
  // A release of the back key, seen by the next frame.
  void release() {
    stage.backKey();
    stage.stepFrames(1);
  }

  test::Stage stage;
};

TEST_F(QuitAppTest, TheFirstCopyRegistersAndSurvivesLoadsWithItsPopup) {
  EXPECT_EQ(QuitApp::instance.get(), &quit());
  stage.load("LevelSelect");
  ASSERT_EQ(QuitApp::instance.get(), &quit());
  release();
  release();
  EXPECT_TRUE(popupShown()) << "it answers the back key in the scenes loaded after its own";
}

TEST_F(QuitAppTest, OneReleaseShowsNothingAndIsForgottenAfterThreeTenthsOfASecondOfGameTime) {
  stage.setStep(1.0 / 1024);
  release();
  EXPECT_EQ(quit().exitCount, 1);
  EXPECT_TRUE(quit().isInvoking("disableDoubleClick"));
  stage.stepGameSeconds(0.29);
  EXPECT_EQ(quit().exitCount, 1);
  stage.stepGameSeconds(0.02);
  EXPECT_EQ(quit().exitCount, 0);
  EXPECT_FALSE(quit().isInvoking("disableDoubleClick"));
  EXPECT_FALSE(popupShown());
  EXPECT_EQ(stage.clock().timeScale(), 1);
}

struct PressCase {
  const char* name;
  float timeScale;
  std::vector<double> gaps;  // seconds of real time before each release after the first
  bool popup;
  int32_t count;  // exitCount after the last release
  bool windowOpen;
};

void PrintTo(const PressCase& c, std::ostream* os) { *os << c.name; }

class QuitAppPresses : public QuitAppTest, public ::testing::WithParamInterface<PressCase> {};

TEST_P(QuitAppPresses, TheSecondReleaseInsideTheWindowOpensThePopupAndFreezesGameTime) {
  const PressCase& c = GetParam();
  stage.setTimeScale(c.timeScale);
  release();
  for (double gap : c.gaps) {
    stage.stepSeconds(gap);
    release();
  }
  EXPECT_EQ(popupShown(), c.popup);
  EXPECT_EQ(quit().exitCount, c.count);
  EXPECT_EQ(quit().isInvoking("disableDoubleClick"), c.windowOpen);
  EXPECT_EQ(stage.clock().timeScale(), c.popup ? 0 : c.timeScale);
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, QuitAppPresses,
    ::testing::Values(PressCase{"TwoWithinTheWindow", 1, {0.2}, true, 0, false},
                      PressCase{"TwoInNextFrames", 1, {0}, true, 0, false},
                      // The second opens the popup; the third starts a new window, which the
                      // frozen clock keeps open.
                      PressCase{"Three", 1, {0.1, 0.1}, true, 1, true},
                      // The window runs from the first release; the second one starts a new one.
                      PressCase{"TwoFarApart", 1, {0.5}, false, 1, true},
                      // Paused: the window never runs out.
                      PressCase{"TwoFarApartWhilePaused", 0, {20}, true, 0, false}),
    [](const ::testing::TestParamInfo<PressCase>& info) { return std::string(info.param.name); });

TEST_F(QuitAppTest, ThePopupStopsGameTimeWaitsAndNoLetsThemRunAgain) {
  // The menu's play waits 10 s of game time before the level selection loads.
  ASSERT_TRUE(stage.press("MainMenu/MenuPanel/Play"));
  stage.stepSeconds(5);
  release();
  release();
  ASSERT_TRUE(popupShown());
  stage.stepSeconds(30);
  EXPECT_EQ(stage.world().scenes().activeScene(), "MainMenu") << "frozen with game time";
  ASSERT_TRUE(stage.press("QuitApp/ExitPopup/No"));
  EXPECT_FALSE(popupShown());
  EXPECT_EQ(stage.clock().timeScale(), 1);
  stage.stepSeconds(5.2);
  EXPECT_EQ(stage.world().scenes().activeScene(), "LevelSelect");
  EXPECT_FALSE(stage.app().quitRequested);
}

TEST_F(QuitAppTest, NoBehindTheInLevelPauseScreenLeavesTheGamePausedUntilResume) {
  stage.prefs().setInt(progress::kLevel, 3);
  stage.load("MainGame");
  stage.call("ButtonControls.OkPressed");
  stage.stepFrames(2);
  ASSERT_TRUE(stage.press("Canvas/GamePanel/GameUI/PauseButton"));
  ASSERT_EQ(stage.clock().timeScale(), 0);
  release();
  stage.stepSeconds(3);
  release();
  ASSERT_TRUE(popupShown());
  EXPECT_FALSE(stage.button("Canvas/GamePanel/Pause/Resume").reachable()) << "under the popup";
  ASSERT_TRUE(stage.press("QuitApp/ExitPopup/No"));
  EXPECT_EQ(stage.clock().timeScale(), 0);
  EXPECT_TRUE(stage.active("Canvas/GamePanel/Pause")) << "the pause screen stays up";
  // The neighbour, the doors and every wait stay where they were while the player reads.
  double before = stage.clock().time();
  stage.stepSeconds(5);
  EXPECT_EQ(stage.clock().time(), before);
  ASSERT_TRUE(stage.press("Canvas/GamePanel/Pause/Resume"));
  EXPECT_EQ(stage.clock().timeScale(), 1);
  stage.stepSeconds(1);
  EXPECT_GT(stage.clock().time(), before + 0.9);
}

TEST_F(QuitAppTest, YesQuitsTheApp) {
  release();
  release();
  ASSERT_TRUE(stage.press("QuitApp/ExitPopup/Yes"));
  EXPECT_TRUE(stage.app().quitRequested);
}

TEST_F(QuitAppTest, AReloadedMenusCopyGoesSoThatOnePopupAnswersTheBackKey) {
  Ref<QuitApp> first(&quit());
  stage.load("MainMenu");
  stage.stepFrames(1);
  ASSERT_TRUE(first);
  EXPECT_EQ(QuitApp::instance.get(), first.get()) << "the later copy does not register";
  EXPECT_EQ(stage.world().componentsOfClass("QuitApp").size(), 1u);
  release();
  release();
  EXPECT_TRUE(first->ExitPopup->activeSelf());
  EXPECT_EQ(stage.clock().timeScale(), 0);
  ASSERT_TRUE(stage.press("QuitApp/ExitPopup/No")) << "one popup, one path to its buttons";
  EXPECT_EQ(stage.clock().timeScale(), 1);
}

TEST_F(QuitAppTest, ChangeToGamePlayLoadsTheGameSceneUnderItsOtherNameAtOnce) {
  stage.prefs().setInt(progress::kLevel, 5);
  stage.call("QuitApp.ChangeToGamePlay");
  stage.stepFrames(1);
  EXPECT_EQ(stage.world().scenes().activeScene(), "GamePlay");
  // The stored level, waiting behind its objective panel, as the game scene plays it.
  EXPECT_EQ(stage.component<ScriptManager>("GameManager").level, 5);
  EXPECT_EQ(stage.clock().timeScale(), 0);
}

}  // namespace
}  // namespace hush
