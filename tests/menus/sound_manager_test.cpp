// The music object on the real main menu: the 6.5 s wait in game time, one object for the life of
// the app whatever the scene loads, and copies that arrive with a reloaded menu removing
// themselves in the frame they wake.
#include "menus/sound_manager.h"

#include <gtest/gtest.h>

#include "level/progress_keys.h"
#include "menus/main_menu_manager.h"
#include "menus/quit_app.h"
#include "support/stage.h"

namespace hush {
namespace {

class SoundManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SoundManager::instance = nullptr;
    QuitApp::instance = nullptr;
  }
  AudioSource& music() { return stage.component<AudioSource>("SoundManager"); }
  // Objects named "SoundManager", switched on or not, about to go or not.
  size_t musicObjects() { return stage.world().componentsOfClass("SoundManager").size(); }

  test::Stage stage;
};

// A binary fraction of a second, so the clock adds up exactly and the wait ends within a step.
constexpr double kFineStep = 1.0 / 1024;

TEST_F(SoundManagerTest, MusicStartsSixAndAHalfSecondsOfGameTimeAfterTheFirstWakeAndStandsStillWhileFrozen) {
  stage.setStep(kFineStep);
  stage.load("MainMenu");
  ASSERT_EQ(SoundManager::instance.get(), &stage.component<SoundManager>("SoundManager"));
  stage.stepGameSeconds(3);
  // Frozen for a while: the wait is in game time.
  stage.setTimeScale(0);
  stage.stepSeconds(20);
  EXPECT_FALSE(music().isPlaying());
  stage.setTimeScale(1);
  stage.stepGameSeconds(3.49);
  EXPECT_FALSE(music().isPlaying());
  stage.stepGameSeconds(0.02);
  EXPECT_TRUE(music().isPlaying());
  EXPECT_EQ(music().playCount(), 1);
  EXPECT_TRUE(music().loop) << "clip, volume and looping come from the scene";
}

TEST_F(SoundManagerTest, ReloadingTheMenuKeepsOneMusicObjectRunningWithoutARestartAndTimeAtFullSpeed) {
  stage.load("MainMenu");
  stage.stepSeconds(7);
  Ref<GameObject> first(&stage.object("SoundManager"));
  ASSERT_TRUE(music().isPlaying());
  // Frozen by the exit popup, say, when the menu is loaded again.
  stage.setTimeScale(0);
  stage.world().scenes().load("MainMenu");
  stage.stepFrames(1);
  // The copy that came with the scene went in that same frame, before a second one could start.
  EXPECT_EQ(musicObjects(), 1u);
  ASSERT_TRUE(first);
  EXPECT_EQ(&stage.object("SoundManager"), first.get());
  EXPECT_EQ(SoundManager::instance->gameObject().name(), "SoundManager");
  EXPECT_EQ(&SoundManager::instance->gameObject(), first.get());
  EXPECT_EQ(stage.clock().timeScale(), 1);
  EXPECT_TRUE(music().isPlaying());
  EXPECT_EQ(music().playCount(), 1) << "the music went on without a restart";
  EXPECT_EQ(stage.object("MainMenu").component<MainMenuManager>()->SoundMgr.get(), first.get());
  stage.stepSeconds(10);
  EXPECT_EQ(music().playCount(), 1) << "no second wait started the music again";
}

TEST_F(SoundManagerTest, TheOneMusicObjectPlaysOnThroughTheLevelSelectionAndTheLevelStopsIt) {
  stage.load("MainMenu");
  stage.stepSeconds(7);
  GameObject* first = &stage.object("SoundManager");
  stage.load("LevelSelect");
  EXPECT_EQ(&stage.object("SoundManager"), first);
  EXPECT_TRUE(music().isPlaying());
  stage.prefs().setInt(progress::kLevel, 2);
  stage.load("MainGame");
  EXPECT_EQ(&stage.object("SoundManager"), first);
  EXPECT_FALSE(music().isPlaying()) << "the level manager stops it when a level starts";
  EXPECT_EQ(musicObjects(), 1u);
}

}  // namespace
}  // namespace hush
