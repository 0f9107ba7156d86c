// Tutorial tips: 4 s of a tip when the player walks in, the control it talks about hidden or
// pulsing meanwhile, then gone.
#include "level/user_indication.h"

#include <gtest/gtest.h>

#include "support/stage.h"

namespace hush {
namespace {

// Builds a scene around one trigger volume whose counter picks the tip, with a tagged Player and
// an untagged Stranger waiting 20 units away on either side. The fixture loads it, walks a body
// into the volume and steps game time past the 4 s showing. Results are read from the tip panel,
// the active flags of the joystick and buttons, and whether each button's ScaleTween is enabled.
// Two switches leave out the references to the controls or keep the volume after its tip.
std::string scene(int counter, bool controls, bool canDestroy = true) {
  // The fragment brings its own leading comma because it is spliced in right after the counter;
  // when empty, the JSON stays valid.
  std::string c = controls ? R"(, "joystick": "UI/Joystick", "btnRun": "UI/Run", "btnHint": "UI/Hint")" : "";
  return R"({"objects": [
    {"name": "UI", "children": [
      {"name": "Tip", "active": false, "children": [{"name": "Text", "components": [{"class": "Text"}]}]},
      {"name": "Joystick"},
      {"name": "Run", "components": [{"class": "ScaleTween", "enabled": false}]},
      {"name": "Hint", "components": [{"class": "ScaleTween", "enabled": false}]}]},
    {"name": "Player", "tag": "Player", "position": [0, 0, -20], "components": [
      {"class": "Rigidbody", "isKinematic": true, "useGravity": false},
      {"class": "CapsuleCollider", "radius": 0.4, "height": 2, "center": [0, 1, 0]}]},
    {"name": "Stranger", "position": [0, 0, 20], "components": [
      {"class": "Rigidbody", "isKinematic": true, "useGravity": false},
      {"class": "CapsuleCollider", "radius": 0.4, "height": 2, "center": [0, 1, 0]}]},
    {"name": "TipVolume", "layer": 2, "components": [
      {"class": "BoxCollider", "isTrigger": true, "size": [3, 3, 3], "center": [0, 1.5, 0]},
      {"class": "UserIndication", "description": "UI/Tip", "counter": )" +
         std::to_string(counter) + c + R"(, "canDestroy": )" + (canDestroy ? "true" : "false") + R"(}]}
  ]})";
}

class TipTest : public ::testing::Test {
 protected:
  void start(int counter, bool controls = true, bool canDestroy = true) {
    stage.loadJson(scene(counter, controls, canDestroy));
  }
  void walkIn() { stage.walkInto("Player", "TipVolume"); }
  void walkOut() {
    stage.object("Player").setPosition({0, 0, -20});
    // The frame after the move lets the trigger notice that the player has left.
    stage.stepFrames(1);
  }
  bool pulsing(const std::string& button) { return stage.component<ScaleTween>(button).enabled(); }
  std::string tip() { return stage.text("UI/Tip/Text").text; }
  test::Stage stage;
};

TEST_F(TipTest, TipOneHidesTheJoystickAndRunButtonForFourSecondsThenGoes) {
  start(1);
  walkIn();
  EXPECT_TRUE(stage.active("UI/Tip"));
  EXPECT_EQ(tip(), "Observe the movement of door.");
  EXPECT_FALSE(stage.active("UI/Joystick"));
  EXPECT_FALSE(stage.active("UI/Run"));
  // Walking out does not hide it, and walking back in while it shows does not restart it.
  walkOut();
  stage.stepGameSeconds(2);
  walkIn();
  // At least 3.9 s have now passed since the first entry, and 4.05 s after the next step. Had the
  // second entry restarted the timer at about 2 s, the tip would stay up until about 6 s.
  stage.stepGameSeconds(1.9);
  EXPECT_TRUE(stage.active("UI/Tip"));
  stage.stepGameSeconds(0.15);
  EXPECT_FALSE(stage.active("UI/Tip"));
  EXPECT_TRUE(stage.active("UI/Joystick"));
  EXPECT_TRUE(stage.active("UI/Run"));
  EXPECT_EQ(stage.tryObject("TipVolume"), nullptr);
}

struct PulseCase {
  int counter;
  const char* text;
  bool run, hint;
};

// TipTest is a plain fixture, so the parameter comes from WithParamInterface; TestWithParam would
// bring in a second Test base.
class TipPulse : public TipTest, public ::testing::WithParamInterface<PulseCase> {};

TEST_P(TipPulse, PulsesTheButtonItTalksAboutWhileShown) {
  const PulseCase& c = GetParam();
  start(c.counter);
  // Stranger has the same body and collider as Player but no tag, so only the tag can make the
  // difference.
  stage.walkInto("Stranger", "TipVolume");
  EXPECT_FALSE(stage.active("UI/Tip"));
  walkIn();
  EXPECT_EQ(tip(), c.text);
  EXPECT_EQ(pulsing("UI/Run"), c.run);
  EXPECT_EQ(pulsing("UI/Hint"), c.hint);
  EXPECT_TRUE(stage.active("UI/Joystick"));
  stage.stepGameSeconds(4.05);
  EXPECT_FALSE(pulsing("UI/Run"));
  EXPECT_FALSE(pulsing("UI/Hint"));
}

INSTANTIATE_TEST_SUITE_P(Tips, TipPulse,
                         ::testing::Values(PulseCase{0, "Swipe to look around.", false, false},
                                           PulseCase{2, "Enter quickly when the door is open.", true, false},
                                           PulseCase{3, "Press this button to take hints.", false, true}));

TEST_F(TipTest, AnEarlyHideTakesThePanelAtOnceButTheControlWaitsForTheFirstTimer) {
  start(1);
  walkIn();
  stage.stepGameSeconds(1);
  // Hides the tip 1 s in. The joystick still returns 4 s after the entry, between 3.9 s and 4.05
  // s, and not 4 s after this call.
  stage.component<UserIndication>("TipVolume").SetDescription(false);
  EXPECT_FALSE(stage.active("UI/Tip"));
  EXPECT_FALSE(stage.active("UI/Joystick"));
  stage.stepGameSeconds(2.9);
  EXPECT_FALSE(stage.active("UI/Joystick"));
  stage.stepGameSeconds(0.15);
  EXPECT_TRUE(stage.active("UI/Joystick"));
}

TEST_F(TipTest, WithoutItsControlsATipOnlyShowsItsText) {
  // The joystick and run button are still in the scene; only the component's references to them
  // are missing, so the counter that hides them in the first test leaves them alone.
  start(1, false);
  walkIn();
  EXPECT_EQ(tip(), "Observe the movement of door.");
  EXPECT_TRUE(stage.active("UI/Joystick"));
  EXPECT_TRUE(stage.active("UI/Run"));
}

TEST_F(TipTest, AKeptTipReArmsAndShowsItsFullTimeAgain) {
  start(0, true, false);
  walkIn();
  stage.stepGameSeconds(4.05);
  EXPECT_FALSE(stage.active("UI/Tip"));
  // With canDestroy false the volume outlives its tip, and the rest of the test needs it to walk
  // into again.
  ASSERT_NE(stage.tryObject("TipVolume"), nullptr);
  walkOut();
  // Long after: no older timer is left to cut the second showing short.
  stage.stepGameSeconds(7);
  walkIn();
  // The second showing gets the same bracket as a first one, still up at 3.9 s and gone by 4.05 s,
  // so it has its own full timer.
  stage.stepGameSeconds(3.9);
  EXPECT_TRUE(stage.active("UI/Tip"));
  stage.stepGameSeconds(0.15);
  EXPECT_FALSE(stage.active("UI/Tip"));
}

}  // namespace
}  // namespace hush
