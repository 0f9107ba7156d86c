// The door glow: a ping-pong on the game clock in its own level only, on the renderer's own copy
// of the material, so that the other doors wearing the same material stay plain.
#include "house/door_hint.h"

#include <gtest/gtest.h>

#include "level/script_manager.h"
#include "support/stage.h"

namespace hush {
namespace {

// The two looks are picked so that each reading shows the blend directly: from black with glow 0
// to (1, 0.5, 0) with glow 2, red is the blend factor itself, green half of it and glow twice.
// "Hinted" and "Plain" wear the same asset, while "OtherLevel" starts in the glowing one, so its
// plain look can only come from the component.
const char* kScene = R"({
  "assets": {"materials": {
    "plain": {"color": [0, 0, 0, 1], "floats": {"glow": 0}},
    "glowing": {"color": [1, 0.5, 0, 1], "floats": {"glow": 2}}}},
  "objects": [
    {"name": "GameManager", "components": [{"class": "ScriptManager"}]},
    {"name": "Hinted", "components": [
      {"class": "MeshRenderer", "materials": ["plain"]},
      {"class": "DoorHint", "level": 1, "GM": "GameManager", "doorSimple": "plain", "doorGlow": "glowing"}]},
    {"name": "OtherLevel", "components": [
      {"class": "MeshRenderer", "materials": ["glowing"]},
      {"class": "DoorHint", "level": 2, "GM": "GameManager", "doorSimple": "plain", "doorGlow": "glowing"}]},
    {"name": "Plain", "components": [{"class": "MeshRenderer", "materials": ["plain"]}]}
  ]})";

class DoorHintTest : public ::testing::Test {
 protected:
  // Half-second frames: the clock reads 0.5, 1, 1.5, ... at the frames' updates.
  DoorHintTest() : stage(test::Stage::Options{0.5, {}, {}}) {}
  void SetUp() override { stage.loadJson(kScene); }
  const Material& shown(const char* object) { return *stage.component<MeshRenderer>(object).shownMaterial(); }
  test::Stage stage;
};

TEST_F(DoorHintTest, GlowsToFullInTwoSecondsAndBackOnTheGameClock) {
  struct Reading {
    double time;
    float factor;
  };
  // The load's frame read 0.5; each later one adds 0.5.
  for (Reading r : {Reading{0.5, 0.25f}, Reading{1, 0.5f}, Reading{2, 1}, Reading{3, 0.5f}, Reading{4, 0},
                    Reading{5, 0.5f}, Reading{6.5, 0.75f}, Reading{9, 0.5f}}) {
    // One stage runs through the whole table, so the times must rise. The pulse climbs for 2 s and
    // falls for 2 s: 6.5 s is 2.5 s into the second cycle, hence (4 - 2.5) / 2 = 0.75.
    SCOPED_TRACE(r.time);
    while (stage.clock().time() < r.time - 1e-9) stage.stepFrames(1);
    const Material& m = shown("Hinted");
    EXPECT_NEAR(m.color().r, r.factor, 1e-5);
    EXPECT_NEAR(m.color().g, 0.5f * r.factor, 1e-5);
    EXPECT_NEAR(m.getFloat("glow"), 2 * r.factor, 1e-5);
  }
}

TEST_F(DoorHintTest, ThePulseStandsStillWhileTheGameIsPaused) {
  stage.stepFrames(1);  // 1 s: half glow
  stage.setTimeScale(0);
  // Had the clock run on, it would read 2.5 s here and the factor would be 0.75, so 0.5 does show
  // a standstill.
  stage.stepFrames(3);
  EXPECT_NEAR(shown("Hinted").color().r, 0.5f, 1e-5);
}

TEST_F(DoorHintTest, AHintForAnotherLevelTakesThePlainLookAndNeverPulses) {
  // Ten half-second frames outlast a full 4 s cycle, and each is checked, because a pulse would
  // pass through the plain look at its low point.
  for (int i = 0; i < 10; ++i) {
    stage.stepFrames(1);
    EXPECT_EQ(shown("OtherLevel").color(), (Color{0, 0, 0, 1}));
    EXPECT_EQ(shown("OtherLevel").getFloat("glow"), 0);
  }
  EXPECT_FALSE(stage.component<DoorHint>("OtherLevel").startGlow);
}

TEST_F(DoorHintTest, OnlyTheHintedDoorChangesNotTheSharedMaterial) {
  // This brings the clock to 2 s, the top of the pulse, where a change to the shared asset would
  // show most.
  stage.stepFrames(3);
  EXPECT_NE(shown("Hinted").color(), (Color{0, 0, 0, 1}));
  EXPECT_EQ(shown("Plain").color(), (Color{0, 0, 0, 1}));
  EXPECT_EQ(stage.component<DoorHint>("Hinted").doorSimple->color(), (Color{0, 0, 0, 1}));
}

TEST(DoorHintMissing, ADoorWithoutRendererOrMaterialsOrManagerStaysIdle) {
  test::Stage stage;
  stage.loadJson(R"({"objects": [
    {"name": "GameManager", "components": [{"class": "ScriptManager"}]},
    {"name": "NoRenderer", "components": [{"class": "DoorHint", "GM": "GameManager"}]},
    {"name": "NoManager", "components": [{"class": "MeshRenderer"}, {"class": "DoorHint"}]},
    {"name": "NoMaterials", "components": [{"class": "MeshRenderer"}, {"class": "DoorHint", "GM": "GameManager"}]}
  ]})");
  stage.stepSeconds(3);
  EXPECT_FALSE(stage.component<DoorHint>("NoManager").startGlow);
  // startGlow needs the manager but not the materials. This door starts its glow with nothing to
  // blend and must leave the renderer without a material.
  EXPECT_TRUE(stage.component<DoorHint>("NoMaterials").startGlow);
  EXPECT_EQ(stage.component<MeshRenderer>("NoMaterials").shownMaterial(), nullptr);
}

}  // namespace
}  // namespace hush
