// The level selection on its real scene: which buttons the lock scan opens, the pick on disk
// before the loading image shows and the game scene 0.5 s of game time later, and the way back.
#include "menus/level_select_manager.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>

#include "engine/pref_file.h"
#include "level/progress_keys.h"
#include "level/script_manager.h"
#include "story/loading_timer.h"
#include "support/stage.h"

namespace hush {
namespace {

std::string levelButton(int n) { return "LevelSelect/LevelSelectPanel/Level" + std::to_string(n); }

// ---- the lock scan

struct LockCase {
  const char* name;
  std::map<std::string, int32_t> stored;
  int openUpTo;  // levels 1 to this one are open, every later one locked
};

void PrintTo(const LockCase& c, std::ostream* os) { *os << c.name; }

class LevelSelectLocks : public ::testing::TestWithParam<LockCase> {};

std::map<std::string, int32_t> everyKey() {
  std::map<std::string, int32_t> keys;
  for (int n = 2; n <= 11; ++n) keys[progress::unlockKey(n)] = 1;
  return keys;
}

TEST_P(LevelSelectLocks, OpensTheRunOfUnlockedLevelsFromLevelTwoAndStopsAtTheFirstLockedOne) {
  const LockCase& c = GetParam();
  test::Stage stage;
  for (auto& [key, value] : c.stored) stage.prefs().setInt(key, value);
  stage.load("LevelSelect");
  ASSERT_EQ(stage.component<LevelSelectManager>("LevelSelect").levelBtns.size(), 9u);
  EXPECT_TRUE(stage.button(levelButton(1)).interactable) << "level 1 is always open";
  for (int n = 2; n <= 10; ++n) {
    bool open = n <= c.openUpTo;
    EXPECT_EQ(stage.button(levelButton(n)).interactable, open) << "level " << n;
    EXPECT_EQ(stage.active(levelButton(n) + "/Lock"), !open) << "lock image of level " << n;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Stores, LevelSelectLocks,
    ::testing::Values(
        LockCase{"FreshInstall", {}, 1},
        LockCase{"TwoAndFourButNotThree", {{"level2lock", 1}, {"level4lock", 1}}, 2},
        LockCase{"ThreeWithoutTwo", {{"level3lock", 1}}, 1},
        LockCase{"AValueOfTwo", {{"level2lock", 2}, {"level3lock", 1}}, 1},
        LockCase{
            "UpToFive",
            {{"level2lock", 1}, {"level3lock", 1}, {"level4lock", 1}, {"level5lock", 1}, {"level7lock", 1}},
            5},
        LockCase{"EveryKey", everyKey(), 10}),
    [](const ::testing::TestParamInfo<LockCase>& info) { return std::string(info.param.name); });

TEST(LevelSelectLocksLength, EveryKeySetOpensEveryButtonWhateverTheLengthOfTheArray) {
  std::string buttons, refs;
  for (int i = 0; i < 14; ++i) {
    std::string name = "B" + std::to_string(i);
    buttons +=
        std::string(i ? "," : "") + R"({"name": ")" + name +
        R"(", "components": [{"class": "Button", "interactable": false}], "children": [{"name": "Lock"}]})";
    refs += std::string(i ? "," : "") + "\"Panel/" + name + "\"";
  }
  test::Stage stage;
  for (int n = 2; n <= 15; ++n) stage.prefs().setInt(progress::unlockKey(n), 1);
  stage.loadJson(R"({"objects": [
    {"name": "Select", "components": [{"class": "LevelSelectManager", "levelBtns": [)" +
                 refs + R"(]}]},
    {"name": "Panel", "children": [)" +
                 buttons + "]}]}");
  for (int i = 0; i < 14; ++i) {
    std::string name = "Panel/B" + std::to_string(i);
    EXPECT_TRUE(stage.button(name).interactable) << name;
    EXPECT_FALSE(stage.active(name + "/Lock")) << name;
  }
}

// ---- the pick

// Records, at the moment its object is switched on, the level to play as saved on disk.
class DiskWitness : public Component {
  HUSH_COMPONENT(DiskWitness)
 public:
  std::string prefsPath;
  int32_t levelOnDisk = -1;
  void onEnable() override {
    if (!prefsPath.empty()) levelOnDisk = FilePrefs(prefsPath).getInt(progress::kLevel, -1);
  }
};
HUSH_CLASS(DiskWitness, 0) {}

class LevelSelectPick : public ::testing::Test {
 protected:
  void openSelection() {
    for (int n = 2; n <= 4; ++n) stage.prefs().setInt(progress::unlockKey(n), 1);
    stage.prefs().setInt(progress::kLevel, 1);
    stage.prefs().save();
    stage.load("LevelSelect");
    waitForLoadingScreen(stage);
  }
  // The first showing in a run plays the loading screen over the levels, and nobody presses
  // through it.
  static void waitForLoadingScreen(test::Stage& s) {
    auto up = [&] {
      GameObject* screen = s.tryObject("LoadingScreen");
      return screen && screen->activeInHierarchy();
    };
    for (int i = 0; i < 600 && up(); ++i) s.stepFrames(1);
    ASSERT_FALSE(up()) << "the loading screen never went";
  }
  test::Stage stage;
};

TEST_F(LevelSelectPick, ThePickIsOnDiskBeforeTheLoadingImageShowsAndTheGameSceneFollowsHalfASecondLater) {
  openSelection();
  // Woken once, so that showing the image again calls it at that very moment.
  GameObject& loading = stage.object("LevelSelect/Loading");
  auto* witness = loading.addComponent<DiskWitness>();
  loading.setActive(true);
  stage.stepFrames(1);
  loading.setActive(false);
  witness->prefsPath = stage.host().prefsPath();
  int adverts = stage.world().ads().interstitialRequests();

  stage.setStep(1.0 / 1024);
  double pickedAt = stage.clock().time();
  ASSERT_TRUE(stage.press(levelButton(4)));
  EXPECT_EQ(witness->levelOnDisk, 4);
  EXPECT_EQ(stage.world().ads().interstitialRequests(), adverts + 1);
  EXPECT_TRUE(stage.component<AudioSource>("LevelSelect").isPlaying()) << "the tap sound";
  EXPECT_FALSE(stage.active("LevelSelect/LevelSelectPanel"));
  EXPECT_TRUE(stage.active("LevelSelect/Loading"));

  // The game scene arrives in the frame after the wait's end, within a few fine steps of 0.5 s.
  for (int i = 0; i < 2048 && stage.world().scenes().activeScene() == "LevelSelect"; ++i) stage.stepFrames(1);
  ASSERT_EQ(stage.world().scenes().activeScene(), "MainGame");
  EXPECT_GE(stage.clock().time() - pickedAt, 0.5);
  EXPECT_LT(stage.clock().time() - pickedAt, 0.5 + 3.0 / 1024);
  EXPECT_EQ(stage.component<ScriptManager>("GameManager").level, 4);
}

TEST_F(LevelSelectPick, AnAppKilledDuringTheHalfSecondWaitKeepsThePick) {
  test::Stage::Options onDisk;
  onDisk.prefsDir = ::testing::TempDir() + "hush-pick-" + std::to_string(::getpid());
  {
    test::Stage first(onDisk);
    for (int n = 2; n <= 3; ++n) first.prefs().setInt(progress::unlockKey(n), 1);
    first.load("LevelSelect");
    waitForLoadingScreen(first);
    ASSERT_TRUE(first.press(levelButton(3)));
    first.stepSeconds(0.3);
    ASSERT_EQ(first.world().scenes().activeScene(), "LevelSelect");
    first.host().kill();  // nothing more is saved
  }
  {
    test::Stage second(onDisk);
    EXPECT_EQ(second.prefs().getInt(progress::kLevel, 0), 3);
    second.load("MainGame");
    EXPECT_EQ(second.component<ScriptManager>("GameManager").level, 3);
  }  // ended, and saved, before its folder goes
  std::filesystem::remove_all(onDisk.prefsDir);
}

TEST_F(LevelSelectPick, BackLoadsTheMainMenuAtOnceWithoutALoadingImage) {
  openSelection();
  int adverts = stage.world().ads().interstitialRequests();
  ASSERT_TRUE(stage.press("LevelSelect/LevelSelectPanel/Back"));
  EXPECT_EQ(stage.world().ads().interstitialRequests(), adverts + 1);
  EXPECT_TRUE(stage.component<AudioSource>("LevelSelect").isPlaying()) << "the tap sound";
  EXPECT_FALSE(stage.active("LevelSelect/Loading"));
  stage.stepFrames(1);
  EXPECT_EQ(stage.world().scenes().activeScene(), "MainMenu");
  EXPECT_EQ(stage.prefs().getInt(progress::kLevel, 0), 1) << "nothing picked";
}

}  // namespace
}  // namespace hush

namespace hush {
namespace {

// The store's folder gone while the game runs (a full or pulled card): the pick and the
// completion cannot be saved. The player is told nothing and keeps playing as if they were:
// the picked level is played, the completed screen comes, the level selection opens the next
// level, and the first save that works after that writes it all.
TEST(SaveFailure, APickAndACompletionThatCannotBeSavedStillPlayOnAndAreSavedOnceTheStoreIsBack) {
  namespace fs = std::filesystem;
  test::Stage::Options onDisk;
  onDisk.prefsDir = ::testing::TempDir() + "hush-save-failure-" + std::to_string(::getpid());
  fs::remove_all(onDisk.prefsDir);
  fs::create_directories(onDisk.prefsDir);
  {
    test::Stage stage(onDisk);
    stage.expectError("Preferences not saved");
    stage.prefs().setInt(progress::unlockKey(2), 1);
    stage.prefs().save();
    LoadingTimer::iterator = 1;  // a later showing: no loading screen over the levels
    stage.load("LevelSelect");
    fs::remove_all(onDisk.prefsDir);

    ASSERT_TRUE(stage.press(levelButton(2)));
    EXPECT_TRUE(stage.logged("Preferences not saved"));
    stage.stepSeconds(1);
    ASSERT_EQ(stage.world().scenes().activeScene(), "MainGame");
    EXPECT_EQ(stage.component<ScriptManager>("GameManager").level, 2) << "the pick is played";

    stage.call("ButtonControls.OkPressed");
    stage.call("ScriptManager.LevelComplete");
    stage.stepGameSeconds(1.3);
    EXPECT_TRUE(stage.active("Canvas/GamePanel/LevelComplete")) << "the result screen comes all the same";
    ASSERT_TRUE(stage.press("Canvas/GamePanel/LevelComplete/Next"));
    stage.stepSeconds(6);
    ASSERT_EQ(stage.world().scenes().activeScene(), "LevelSelect");
    EXPECT_TRUE(stage.button(levelButton(3)).reachable()) << "level 3 is open for the rest of the run";

    fs::create_directories(onDisk.prefsDir);
  }  // the app ends, and its save works again
  {
    test::Stage next(onDisk);
    EXPECT_EQ(next.prefs().getInt(progress::unlockKey(3), 0), 1);
    EXPECT_EQ(next.prefs().getInt(progress::kLevel, 0), 2);
  }  // ended, and saved, before its folder goes
  fs::remove_all(onDisk.prefsDir);
}

}  // namespace
}  // namespace hush
