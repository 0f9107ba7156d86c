// The weapon selector: one weapon out at a time, in scene order, and a select run on its caller.
#include <gtest/gtest.h>

#include "platform/fps_kit.h"
#include "support/stage.h"

namespace hush {
namespace {

// Runs selects as routines on Caller, an object apart from the selector's own, and checks which
// weapons are active on either side of the 0.25 s wait between putting one away and drawing the
// next.
const char* kScene = R"({
  "objects": [
    {"name": "Weapons", "components": [
      {"class": "FpsWeaponSelector", "weapons": ["Weapons/Hands", "Weapons/Katana"], "switchSeconds": 0.25}],
     "children": [{"name": "Hands", "active": false}, {"name": "Katana"}]},
    {"name": "Caller", "components": [{"class": "FpsInputReader"}]}
  ]})";

class WeaponSelectorTest : public ::testing::Test {
 protected:
  void SetUp() override { stage.loadJson(kScene); }
  FpsWeaponSelector& selector() { return stage.component<FpsWeaponSelector>("Weapons"); }
  void select(int32_t index) {
    stage.component<FpsInputReader>("Caller").startRoutine(selector().selectWeapon(index, false, false));
  }
  test::Stage stage;
};

TEST_F(WeaponSelectorTest, OnlyTheCurrentWeaponIsOutFromTheStartWhateverTheSceneSwitchedOn) {
  // The scene sets these two flags the other way round and no frame has been stepped, so loading
  // alone must have settled them.
  EXPECT_TRUE(stage.active("Weapons/Hands"));
  EXPECT_FALSE(stage.active("Weapons/Katana"));
}

TEST_F(WeaponSelectorTest, ASelectPutsTheWeaponAwayAtOnceAndDrawsTheOtherAfterTheSwitchTime) {
  select(1);
  EXPECT_FALSE(stage.active("Weapons/Hands"));
  EXPECT_FALSE(stage.active("Weapons/Katana"));
  EXPECT_EQ(selector().current, 1);
  // 0.2 s falls short of the 0.25 s switch time; the further 0.1 s makes 0.3 and passes it.
  stage.stepGameSeconds(0.2);
  EXPECT_FALSE(stage.active("Weapons/Katana"));
  stage.stepGameSeconds(0.1);
  EXPECT_TRUE(stage.active("Weapons/Katana"));

  // A second select during the draw wins: the first one's draw does not bring its weapon out.
  select(0);
  select(1);
  // Long enough for both waits to run out, so a stale draw of Hands would show here.
  stage.stepGameSeconds(0.5);
  EXPECT_TRUE(stage.active("Weapons/Katana"));
  EXPECT_FALSE(stage.active("Weapons/Hands"));
}

TEST_F(WeaponSelectorTest, TheSelectRunsOnTheCallerAndStopsWithItsObject) {
  select(1);
  // Caller goes off during the wait while Weapons stays on, so the draw can only be stopped
  // through the routine's host.
  stage.object("Caller").setActive(false);
  stage.stepGameSeconds(0.5);
  EXPECT_FALSE(stage.active("Weapons/Katana"));
}

TEST_F(WeaponSelectorTest, AnIndexOutsideTheWeaponsChangesNothing) {
  stage.expectError("no weapon 2");
  // Two weapons give indices 0 and 1, so 2 is the first past the end.
  select(2);
  stage.stepGameSeconds(0.5);
  EXPECT_TRUE(stage.active("Weapons/Hands"));
  EXPECT_EQ(selector().current, 0);
}

}  // namespace
}  // namespace hush
