// The notice over the main menu on its real scene: a store that could not be read is kept aside
// at the menu's start and the player told where, once, on a panel every front end draws.
#include "menus/progress_notice.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>

#include "app/terminal/game_view.h"
#include "support/stage.h"

namespace hush {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPanel = "ProgressNotice/Panel";

class ProgressNoticeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "hush-notice-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir = tmpl;
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  // A run of the game on the store in `dir`.
  test::Stage::Options onTheStore() {
    test::Stage::Options options;
    options.prefsDir = dir.string();
    return options;
  }

  fs::path dir;
};

TEST_F(ProgressNoticeTest, AStoreThatCouldNotBeReadIsToldOnceWithWhereItWasKept) {
  // A directory at the store's name: a file of mode 000 would not do, as root reads it.
  fs::create_directories(dir / "prefs.txt" / "inside");
  const std::string kept = (dir / "prefs.txt.unreadable").string();
  {
    test::Stage stage(onTheStore());
    stage.expectError("not read");
    stage.load("MainMenu");
    stage.stepFrames(2);
    ASSERT_TRUE(stage.active(kPanel));
    const std::string said = stage.text("ProgressNotice/Panel/Box/Message").text;
    EXPECT_NE(said.find("could not be read"), std::string::npos) << said;
    EXPECT_NE(said.find("It was kept in\n" + kept + "\n"), std::string::npos) << said;
    EXPECT_TRUE(fs::exists(dir / "prefs.txt.unreadable" / "inside")) << "moved aside as the player is told";

    // The terminal draws it over the menu, the path whole on a line of its own.
    GameView view;
    Screen screen(100, 30);
    view.draw(stage.world(), screen, {});
    std::string shown = screen.textDump();
    EXPECT_NE(shown.find(kept), std::string::npos) << shown;
    EXPECT_NE(shown.find("OK"), std::string::npos) << shown;

    // Nothing under it can be pressed until it is closed.
    EXPECT_FALSE(stage.button("MainMenu/MenuPanel/Play").reachable());
    EXPECT_TRUE(stage.press("ProgressNotice/Panel/Box/OK"));
    EXPECT_FALSE(stage.active(kPanel));
    EXPECT_TRUE(stage.button("MainMenu/MenuPanel/Play").reachable());

    // The menu loaded again in the same run says nothing more.
    stage.load("MainMenu");
    stage.stepFrames(2);
    EXPECT_FALSE(stage.active(kPanel));
  }
  {
    test::Stage stage(onTheStore());
    stage.load("MainMenu");
    stage.stepFrames(2);
    EXPECT_FALSE(stage.active(kPanel)) << "a later run has nothing to tell";
  }
}

}  // namespace
}  // namespace hush
