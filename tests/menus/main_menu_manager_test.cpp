// The main menu on its real scene: the start, play with its 10 s of game time behind the loading
// image, the sound toggle and the setting a menu loaded again shows, and the addresses it opens.
#include "menus/main_menu_manager.h"

#include <gtest/gtest.h>

#include "engine/desktop_app.h"
#include "engine/pref_file.h"
#include "engine/scene_file.h"
#include "menus/quit_app.h"
#include "menus/sound_manager.h"
#include "support/stage.h"

namespace hush {
namespace {

constexpr const char* kSoundOn = "MainMenu/MenuPanel/SoundOn";
constexpr const char* kSoundOff = "MainMenu/MenuPanel/SoundOff";

class MainMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SoundManager::instance = nullptr;
    QuitApp::instance = nullptr;
  }
  // The menu with its music playing (it starts 6.5 s after the first wake).
  void openMenu() {
    stage.load("MainMenu");
    stage.stepSeconds(7);
    ASSERT_TRUE(music().isPlaying());
  }
  MainMenuManager& menu() { return stage.component<MainMenuManager>("MainMenu"); }
  AudioSource& music() { return stage.component<AudioSource>("SoundManager"); }
  AudioSource& tap() { return stage.component<AudioSource>("MainMenu"); }

  test::Stage stage;
};

TEST_F(MainMenuTest, StartRunsTimeAtFullSpeedAndTakesTheMusicObjectAndItsOwnPlayer) {
  stage.setTimeScale(0);
  stage.load("MainMenu");
  EXPECT_EQ(stage.clock().timeScale(), 1);
  EXPECT_EQ(menu().SoundMgr.get(), &stage.object("SoundManager"));
  EXPECT_EQ(menu().tapSound.get(), &tap());
  EXPECT_TRUE(stage.active(kSoundOn));
  EXPECT_FALSE(stage.active(kSoundOff));
  EXPECT_TRUE(stage.active("MainMenu/MenuPanel"));
  EXPECT_FALSE(stage.active("MainMenu/Loading"));
}

TEST_F(MainMenuTest, PlayShowsTheLoadingImageForTheFullTenSecondsOfGameTimeBeforeTheLoadBegins) {
  stage.setStep(1.0 / 1024);
  openMenu();
  int adverts = stage.world().ads().interstitialRequests();
  ASSERT_TRUE(stage.press("MainMenu/MenuPanel/Play"));
  EXPECT_EQ(stage.world().ads().interstitialRequests(), adverts + 1);
  EXPECT_TRUE(tap().isPlaying());
  EXPECT_FALSE(stage.active("MainMenu/MenuPanel"));
  EXPECT_TRUE(stage.active("MainMenu/Loading"));

  stage.stepGameSeconds(4);
  stage.setTimeScale(0);  // the exit popup, say: the wait stands still with game time
  stage.stepSeconds(30);
  stage.setTimeScale(1);
  // A background load asked for arrives at the next frame; so at 9.99 s none was asked yet.
  stage.stepGameSeconds(5.99);
  stage.stepFrames(1);
  EXPECT_EQ(stage.world().scenes().activeScene(), "MainMenu");
  EXPECT_TRUE(stage.active("MainMenu/Loading"));
  stage.stepGameSeconds(0.01);
  stage.stepFrames(1);
  EXPECT_EQ(stage.world().scenes().activeScene(), "LevelSelect");
  EXPECT_TRUE(music().isPlaying()) << "the music runs on into the level selection";
}

TEST_F(MainMenuTest, ToggleSoundFalseStopsTheMusicAndShowsTheMuteButtonTrueTurnsItBackOn) {
  openMenu();
  ASSERT_TRUE(stage.press(kSoundOn));
  EXPECT_TRUE(stage.logged("False"));
  EXPECT_FALSE(music().isPlaying());
  EXPECT_FALSE(stage.active(kSoundOn));
  EXPECT_TRUE(stage.active(kSoundOff));
  // The button that turns the music on passes true.
  ASSERT_TRUE(stage.press(kSoundOff));
  EXPECT_TRUE(stage.logged("True"));
  EXPECT_TRUE(music().isPlaying());
  EXPECT_TRUE(stage.active(kSoundOn));
  EXPECT_FALSE(stage.active(kSoundOff));
}

TEST_F(MainMenuTest, ToggleSoundTrueWhileTheMusicPlaysStartsItAgainFromTheBeginning) {
  openMenu();
  // A clip that does not loop shows where it stands: it would end 96 s after it began.
  music().loop = false;
  stage.stepSeconds(90);
  ASSERT_TRUE(music().isPlaying());
  int starts = music().playCount();
  stage.call("MainMenu:MainMenuManager.ToggleSound", true);
  EXPECT_EQ(music().playCount(), starts + 1);
  stage.stepSeconds(60);
  EXPECT_TRUE(music().isPlaying()) << "it began again from its start";
  stage.stepSeconds(37);
  EXPECT_FALSE(music().isPlaying());
}

TEST_F(MainMenuTest, MutedGoingToTheLevelSelectionAndBackStillSaysSoundOffAndTheMusicStaysOff) {
  openMenu();
  ASSERT_TRUE(stage.press(kSoundOn));
  ASSERT_TRUE(stage.press("MainMenu/MenuPanel/Play"));
  stage.stepSeconds(10.1);
  ASSERT_EQ(stage.world().scenes().activeScene(), "LevelSelect");
  stage.stepSeconds(6);  // the loading screen plays over the levels first
  ASSERT_TRUE(stage.press("LevelSelect/LevelSelectPanel/Back"));
  stage.stepFrames(1);
  ASSERT_EQ(stage.world().scenes().activeScene(), "MainMenu");
  // What the menu says is what is heard.
  EXPECT_FALSE(stage.active(kSoundOn));
  EXPECT_TRUE(stage.active(kSoundOff));
  stage.stepSeconds(10);
  EXPECT_FALSE(music().isPlaying()) << "nothing turned it on, and the menu's copy did not start one";
  EXPECT_TRUE(stage.press(kSoundOff));
  EXPECT_TRUE(music().isPlaying());
  EXPECT_TRUE(stage.active(kSoundOn));
}

TEST_F(MainMenuTest, MutedBeforeTheMusicBeginsItNeverStartsUntilTurnedOn) {
  stage.load("MainMenu");
  stage.stepSeconds(2);
  ASSERT_TRUE(stage.press(kSoundOn));
  stage.stepSeconds(10);
  EXPECT_FALSE(music().isPlaying()) << "the 6.5 s start follows the setting";
  EXPECT_TRUE(stage.active(kSoundOff));
  ASSERT_TRUE(stage.press(kSoundOff));
  EXPECT_TRUE(music().isPlaying());
}

TEST_F(MainMenuTest, MutedTheWayBackFromALevelToTheMenuLeavesTheMusicOff) {
  openMenu();
  ASSERT_TRUE(stage.press(kSoundOn));
  stage.prefs().setInt("level", 3);
  stage.load("MainGame");
  stage.call("ButtonControls.LoadMenu");  // the result screen's or the pause screen's Menu
  stage.stepFrames(2);
  ASSERT_EQ(stage.world().scenes().activeScene(), "MainMenu");
  EXPECT_FALSE(music().isPlaying());
  EXPECT_TRUE(stage.active(kSoundOff));
}

TEST_F(MainMenuTest, AMenuThatSaysSoundOnPlaysTheMusicALevelStopped) {
  openMenu();
  stage.prefs().setInt("level", 3);
  stage.load("MainGame");
  ASSERT_FALSE(music().isPlaying()) << "a level starts in silence";
  stage.load("LevelSelect");
  stage.load("MainMenu");
  EXPECT_TRUE(stage.active(kSoundOn));
  EXPECT_TRUE(music().isPlaying());
}

TEST_F(MainMenuTest, ToggleSoundWithoutAMusicObjectStillSwitchesTheButtons) {
  stage.load("MainMenu");
  stage.world().destroy(stage.object("SoundManager"));
  stage.stepFrames(1);
  ASSERT_FALSE(menu().SoundMgr);
  stage.call("MainMenu:MainMenuManager.ToggleSound", false);
  EXPECT_TRUE(stage.active(kSoundOff));
  EXPECT_FALSE(stage.active(kSoundOn));
}

TEST_F(MainMenuTest, RateOpensTheGamesOwnStoreDetailsPageAndMoreHandsOnTheEmptyTextWhichIsRefused) {
  openMenu();
  int taps = tap().playCount();
  ASSERT_TRUE(stage.press("MainMenu/MenuPanel/MoreGames"));
  EXPECT_EQ(tap().playCount(), taps + 1);
  EXPECT_TRUE(stage.app().opened.empty());
  EXPECT_TRUE(stage.logged("openURL refused \"\": not an http or https address"));

  ASSERT_TRUE(stage.press("MainMenu/MenuPanel/RateUs"));
  EXPECT_EQ(tap().playCount(), taps + 2);
  EXPECT_EQ(stage.app().opened,
            std::vector<std::string>{"https://play.google.com/store/apps/details?id=com.hushgame.hush"});
}

// The desktop opener applies the same check: the empty text never reaches it, the store page does.
TEST(MainMenuDesktop, TheDesktopOpenerRefusesMoreAndStartsTheOpenerForRate) {
  SoundManager::instance = nullptr;
  QuitApp::instance = nullptr;
  Log appLog;
  DesktopAppServices desktop(appLog);
  desktop.setOpener("/nonexistent/hush-test-opener");
  MemoryPrefs prefs;
  SceneFiles files(Host::defaultScenesDir());
  World world{World::Services{&prefs, &desktop, &files}};
  world.scenes().load("MainMenu");
  world.step(1.0 / 60);
  auto menus = world.componentsOfClass("MainMenuManager");
  ASSERT_EQ(menus.size(), 1u);
  std::string error;
  ASSERT_TRUE(World::callOperation(*menus[0], "More", {}, &error)) << error;
  ASSERT_EQ(appLog.lineCount(), 1u);
  EXPECT_EQ(appLog.recent(0), "openURL refused \"\": not an http or https address");
  ASSERT_TRUE(World::callOperation(*menus[0], "RateUs", {}, &error)) << error;
  ASSERT_EQ(appLog.lineCount(), 2u);
  EXPECT_NE(appLog.recent(1).find("could not start /nonexistent/hush-test-opener for "
                                  "https://play.google.com/store/apps/details?id=com.hushgame.hush"),
            std::string::npos)
      << appLog.recent(1);
}

}  // namespace
}  // namespace hush
