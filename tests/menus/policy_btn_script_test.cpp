// The policy button opens the privacy page on the maker's site from whatever scene holds it, and
// stores nothing.
#include "menus/policy_btn_script.h"

#include <gtest/gtest.h>

#include "menus/quit_app.h"
#include "menus/sound_manager.h"
#include "support/stage.h"

namespace hush {
namespace {

TEST(PolicyBtnScript, OpensThePrivacyPageFromTheMenuAndFromAnyOtherSceneAndStoresNothing) {
  SoundManager::instance = nullptr;
  QuitApp::instance = nullptr;
  struct Case {
    const char* scene;  // empty: a scene of its own
    const char* button;
  };
  for (const Case& c : {Case{"MainMenu", "MainMenu/MenuPanel/Privacy"}, Case{"", "Corner/Privacy"}}) {
    SCOPED_TRACE(c.button);
    test::Stage stage;
    if (*c.scene)
      stage.load(c.scene);
    else
      stage.loadJson(R"({"objects": [{"name": "Corner", "children": [
        {"name": "Privacy", "components": [{"class": "PolicyBtnScript"},
          {"class": "Button", "onClick": [{"target": "Corner/Privacy", "class": "PolicyBtnScript",
                                           "operation": "BtnClicked"}]}]}]}]})");
    ASSERT_TRUE(stage.press(c.button));
    EXPECT_EQ(stage.app().opened, std::vector<std::string>{"https://hushgame.example/privacy.html"});
    EXPECT_FALSE(stage.savedPref("level"));
    EXPECT_FALSE(stage.prefs().hasKey("level"));
  }
}

}  // namespace
}  // namespace hush
