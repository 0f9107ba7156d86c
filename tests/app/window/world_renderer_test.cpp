// What the view reads of the world, without drawing it: the neighbour's figure as his Animator
// poses it.
#include "app/window/world_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/animation.h"
#include "support/stage.h"

namespace hush {
namespace {

// A hit knocks him down: soon after it his figure is low on the floor, and a few seconds later he
// stands as tall as before. His state table leaves the hit state in a frame, so the pose must
// follow the hit itself, not the state.
TEST(WorldRenderer, AHitKnocksTheNeighboursFigureDownAndHeGetsUpAgain) {
  test::Stage stage;
  stage.loadJson(R"({"objects": [{"name": "Neighbour", "tag": "Chacha", "components": [
    {"class": "CapsuleCollider", "radius": 0.4, "height": 2, "center": [0, 1, 0]},
    {"class": "Animator", "bools": ["walk"], "triggers": ["hit"], "entryState": "Idle",
     "transitions": ["* -> Hit : hit", "Hit -> Idle : !walk"]}]}]})");
  GameObject* n = stage.world().find("Neighbour");
  ASSERT_NE(n, nullptr);
  WorldRenderer view;  // never initialised: capturing needs no GL
  double time = 0;
  auto height = [&] {
    stage.stepFrames(1);
    time += 1.0 / 60;
    view.capture(stage.world(), time);
    return view.figureHeight(*n);
  };
  float standing = height();
  EXPECT_GT(standing, 1.6f);
  n->component<Animator>()->setTrigger("hit");
  float lowest = standing;
  for (int i = 0; i < 60; ++i) lowest = std::min(lowest, height());
  EXPECT_LT(lowest, 0.4f * standing) << "down on the floor";
  float last = 0;
  for (int i = 0; i < 180; ++i) last = height();
  EXPECT_NEAR(last, standing, 0.01f) << "up again";
}

}  // namespace
}  // namespace hush
