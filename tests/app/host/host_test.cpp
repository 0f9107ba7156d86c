// The host ends the game as the platform does: it saves the preference store, so a value the game
// wrote without a save reaches the disk.
#include "app/host/host.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/replay/replay.h"
#include "engine/pref_file.h"
#include "house/touch_handler.h"
#include "menus/quit_app.h"
#include "menus/sound_manager.h"
#include "story/loading_timer.h"

namespace hush {
namespace {

namespace fs = std::filesystem;

class HostExitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("hush-host-exit-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  bool onDisk(const char* key, int32_t* value) {
    FilePrefs disk((dir / "prefs.txt").string());
    *value = disk.getInt(key, -1);
    return disk.hasKey(key);
  }
  fs::path dir;
};

// The opening cutscene stores "Level1CutScene" and never saves: a replay that ends half-way
// through it still leaves the key on disk.
TEST_F(HostExitTest, AReplayThatNeverSavedLeavesLevel1CutSceneOnDiskWhenItEnds) {
  fs::path script = dir / "opening.replay";
  fs::create_directories(dir);
  std::ofstream(script) << "0 load MainGame\n"
                           "2 expect field GameStartingCutScne.standUp false\n"
                           "2 expect pref Level1CutScene none   # not saved while the game runs\n";
  std::string prefs = (dir / "store").string();
  std::ostringstream out, err;
  ASSERT_EQ(replayMain({script.string(), "--prefs", prefs}, out, err), 0) << err.str();
  FilePrefs disk(prefs + "/prefs.txt");
  ASSERT_TRUE(disk.hasKey("Level1CutScene"));
  EXPECT_EQ(disk.getInt("Level1CutScene", 0), 1);
}

TEST_F(HostExitTest, EndingTheHostSavesWhatWasOnlyInMemory) {
  {
    Host::Options options;
    options.prefsDir = dir.string();
    Host host(options);
    host.prefs().setInt("Level1CutScene", 1);
    int32_t value;
    EXPECT_FALSE(onDisk("Level1CutScene", &value));
  }
  int32_t value;
  ASSERT_TRUE(onDisk("Level1CutScene", &value));
  EXPECT_EQ(value, 1);
}

TEST_F(HostExitTest, AKilledHostSavesNothingMore) {
  {
    Host::Options options;
    options.prefsDir = dir.string();
    Host host(options);
    host.prefs().setInt("level", 4);
    host.kill();
  }
  int32_t value;
  EXPECT_FALSE(onDisk("level", &value));
}

// A host is a new run of the app: what the game keeps class-wide from the run before (the
// single-object references, the loading screen's count, gesture results) does not leak into it.
TEST(HostClassState, ANewHostStartsTheClassWideStateAfresh) {
  {
    Host first(Host::Options{});
    first.world().scenes().load("MainMenu");
    first.world().step(1.0 / 60);
    ASSERT_NE(SoundManager::instance.raw(), nullptr);
    ASSERT_NE(QuitApp::instance.raw(), nullptr);
    LoadingTimer::iterator = 3;
    TouchHandler::pinchDistance = 12;
  }
  Host second(Host::Options{});
  // raw(): the references as set, so a reference left to a destroyed object counts as kept.
  EXPECT_EQ(SoundManager::instance.raw(), nullptr);
  EXPECT_EQ(QuitApp::instance.raw(), nullptr);
  EXPECT_EQ(LoadingTimer::iterator, 0);
  EXPECT_EQ(TouchHandler::pinchDistance, 0);
}

}  // namespace
}  // namespace hush
