// The head bobs: the head sways on its own axis while the body walks, and comes back to rest when
// the walk stops or the bob is switched off.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/fps_kit.h"
#include "support/stage.h"

namespace hush {
namespace {

// Walks a body with both bobs moving the one head they share, records how far the head strays on
// each axis, then checks the two ways back to rest: stopping the input and disabling the bobs.
const char* kScene = R"({
  "objects": [
    {"name": "Player", "components": [
      {"class": "FpsInputReader"}, {"class": "FpsBodyWalker"},
      {"class": "FpsHeadBobHorizontal", "head": "Player/Head", "amplitude": 0.03},
      {"class": "FpsHeadBobVertical", "head": "Player/Head", "amplitude": 0.05}],
     "children": [{"name": "Head", "position": [0, 1.6, 0]}]}
  ]})";

TEST(FpsHeadBob, SwaysEachAxisWithinItsAmplitudeWhileWalkingAndSettlesBackWhenStoppedOrSwitchedOff) {
  test::Stage stage;
  stage.loadJson(kScene);
  GameObject& head = stage.object("Player/Head");
  auto& input = stage.component<FpsInputReader>("Player");
  input.moveY = 1;
  // Both vertical extremes start at the rest height, so a head that never moves leaves minY at 1.6
  // and fails the check for a dip below 1.57.
  float maxX = 0, minY = 1.6f, maxY = 1.6f;
  for (int i = 0; i < 120; ++i) {
    stage.stepFrames(1);
    Vec3 p = head.localPosition();
    maxX = std::max(maxX, std::fabs(p.x));
    minY = std::min(minY, p.y);
    maxY = std::max(maxY, p.y);
    EXPECT_EQ(p.z, 0);
  }
  EXPECT_GT(maxX, 0.02f);
  EXPECT_LE(maxX, 0.03f + 1e-5f);
  EXPECT_LT(minY, 1.6f - 0.03f);
  EXPECT_LE(maxY, 1.6f + 1e-5f) << "the vertical bob dips from the rest height";
  EXPECT_GE(minY, 1.6f - 0.05f - 1e-5f);

  input.moveY = 0;
  stage.stepSeconds(1);
  EXPECT_NEAR(head.localPosition().x, 0, 1e-6);
  EXPECT_NEAR(head.localPosition().y, 1.6f, 1e-6);

  input.moveY = 1;
  stage.stepFrames(10);
  // The head must be off its rest height first, or the last check would pass without anything
  // being put back.
  ASSERT_NE(head.localPosition().y, 1.6f);
  stage.component<FpsHeadBobHorizontal>("Player").setEnabled(false);
  stage.component<FpsHeadBobVertical>("Player").setEnabled(false);
  // No frame is stepped after the disabling, so setEnabled(false) itself has to restore the head.
  EXPECT_EQ(head.localPosition(), (Vec3{0, 1.6f, 0})) << "switched off mid-sway, back at rest at once";
}

}  // namespace
}  // namespace hush
