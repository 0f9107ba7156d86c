// The ammunition read-out is made at run time, so the object in play is the template's copy.
#include <gtest/gtest.h>

#include "platform/fps_kit.h"
#include "support/stage.h"

namespace hush {
namespace {

TEST(FpsAmmoReadout, StartingMakesAnActiveCopyOfTheTemplateNamedWithClone) {
  test::Stage stage;
  stage.loadJson(R"({"objects": [{"name": "Hud", "components": [
      {"class": "FpsAmmoReadout", "textTemplate": "Hud/AmmoText"}],
    "children": [{"name": "AmmoText", "active": false, "components": [{"class": "Text", "text": "0/0"}]}]}]})");
  GameObject* copy = stage.world().find("AmmoText(Clone)");
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->parent(), &stage.object("Hud"));
  EXPECT_EQ(copy->component<Text>()->text, "--");
  EXPECT_FALSE(stage.active("Hud/AmmoText")) << "the template stays off";
  EXPECT_EQ(stage.component<FpsAmmoReadout>("Hud").readout(), copy);
  // Switched off and on again, it makes no second copy.
  stage.object("Hud").setActive(false);
  stage.stepFrames(1);
  stage.object("Hud").setActive(true);
  stage.stepFrames(2);
  EXPECT_EQ(stage.object("Hud").children().size(), 2u);
}

}  // namespace
}  // namespace hush
