// The animation controller: bools and triggers by name, the state table taking one transition a
// frame, triggers kept until consumed, bad table lines and names, and the replay's anim check.
#include "platform/animation.h"

#include <gtest/gtest.h>

#include "app/host/host.h"
#include "app/replay/replay.h"
#include "support/stage.h"

namespace hush {
namespace {

// Drives Animators through frame steps: the tests set bools and triggers by name, step the stage
// and read back the state, the pending triggers and the fire counts. The fixture loads kScene
// afresh for each test and the replay test hands the same text to a Host as an inline scene, so a
// change here reaches both. Line order in a transition table matters, since the first line that
// fits the current state wins. Figure names no entryState and starts in Idle, the source of its
// first line.
const char* kScene = R"({
  "objects": [
    {"name": "Figure", "components": [{"class": "Animator",
      "bools": ["walk", "run"], "triggers": ["punch", "hit"],
      "transitions": ["Idle -> Walk : walk", "Walk -> Idle : !walk", "Walk -> Run : run, walk",
                      "Run -> Walk : !run", "* -> Punch : punch", "Punch -> Idle : !walk"]}]},
    {"name": "Waiting", "active": false, "components": [{"class": "Animator", "triggers": ["hit"],
      "entryState": "Stand", "transitions": ["Stand -> Flinch : hit"]}]}
  ]})";

class AnimatorTest : public ::testing::Test {
 protected:
  void SetUp() override { stage.loadJson(kScene); }
  Animator& figure() { return stage.component<Animator>("Figure"); }

  test::Stage stage;
};

TEST_F(AnimatorTest, BoolsMoveTheTableOneTransitionAFrameFromTheFirstSourceState) {
  EXPECT_EQ(figure().state, "Idle");
  figure().setBool("walk", true);
  figure().setBool("run", true);
  EXPECT_TRUE(figure().getBool("walk"));
  stage.stepFrames(1);
  EXPECT_EQ(figure().state, "Walk") << "one transition a frame, not straight through to Run";
  stage.stepFrames(1);
  EXPECT_EQ(figure().state, "Run");
  figure().setBool("run", false);
  stage.stepFrames(1);
  EXPECT_EQ(figure().state, "Walk");
  // Only one of the three frames is needed for Walk -> Idle; the other two show that Idle holds
  // while walk is false.
  figure().setBool("walk", false);
  stage.stepFrames(3);
  EXPECT_EQ(figure().state, "Idle");
}

TEST_F(AnimatorTest, ATriggerStaysSetUntilATransitionConsumesItAndAnyStateNeverReentersItself) {
  Animator& waiting = stage.component<Animator>("Waiting");
  // Fired on a switched-off figure: nothing runs the table, so it waits.
  waiting.setTrigger("hit");
  stage.stepFrames(5);
  EXPECT_TRUE(waiting.getTrigger("hit"));
  EXPECT_EQ(waiting.state, "Stand");
  stage.object("Waiting").setActive(true);
  stage.stepFrames(1);
  EXPECT_EQ(waiting.state, "Flinch");
  EXPECT_FALSE(waiting.getTrigger("hit"));
  // The count is of firings, so consuming the trigger clears the pending flag but leaves this at
  // 1.
  EXPECT_EQ(waiting.triggerCount("hit"), 1);

  // No transition names "hit" on the figure: it stays set for good, or until reset.
  figure().setTrigger("hit");
  stage.stepFrames(10);
  EXPECT_TRUE(figure().getTrigger("hit"));
  figure().resetTrigger("hit");
  EXPECT_FALSE(figure().getTrigger("hit"));

  // Two lines fit in the first frame, Idle -> Walk and * -> Punch, and the earlier one wins. In
  // Walk with run false only * -> Punch is left, so it fires next. Keeping walk true also blocks
  // Punch -> Idle, which would otherwise end the state the later checks look at.
  figure().setBool("walk", true);
  figure().setTrigger("punch");
  stage.stepFrames(1);
  EXPECT_EQ(figure().state, "Walk") << "Idle's own line comes first in the table";
  EXPECT_TRUE(figure().getTrigger("punch")) << "kept for a later frame";
  stage.stepFrames(1);
  EXPECT_EQ(figure().state, "Punch");
  EXPECT_FALSE(figure().getTrigger("punch"));
  figure().setTrigger("punch");
  stage.stepFrames(1);
  EXPECT_EQ(figure().state, "Punch");
  EXPECT_TRUE(figure().getTrigger("punch")) << "Punch does not re-enter itself, so it waits";
  EXPECT_EQ(figure().triggerCount("punch"), 2);
}

TEST(Animator, BadTableLinesAndUnknownNamesAreOneErrorEachAndChangeNothing) {
  test::Stage stage;
  // The expected texts are declared before the scene loads, so an error raised during the load is
  // already expected.
  stage.expectError("Figure: Animator.transitions: 'Idle Walk' is not");
  stage.expectError("Figure: Animator.transitions: 'Idle -> Walk : jump' is not");
  // punch is a declared trigger, and a condition may negate a bool but not a trigger.
  stage.expectError("Figure: Animator.transitions: 'Idle -> Walk : !punch' is not");
  stage.expectError("Figure: Animator: no bool jump to set");
  // walk exists, but as a bool: setTrigger does not find a name declared on the other list.
  stage.expectError("Figure: Animator: no trigger walk to fire");
  stage.loadJson(R"({"objects": [{"name": "Figure", "components": [{"class": "Animator",
      "bools": ["walk"], "triggers": ["punch"],
      "transitions": ["Idle Walk", "Idle -> Walk : jump", "Idle -> Walk : !punch", "Idle -> Walk : walk"]}]}]})");
  auto& a = stage.component<Animator>("Figure");
  for (int i = 0; i < 3; ++i) {
    a.setBool("jump", true);
    a.setTrigger("walk");
    stage.stepFrames(1);
  }
  EXPECT_EQ(a.state, "Idle");
  EXPECT_FALSE(a.getBool("jump"));
  // Three bad table lines plus two unknown names make five, although the loop sets each unknown
  // name three times.
  EXPECT_EQ(stage.log().errors().size(), 5u) << "each once, though set every frame";
  a.setBool("walk", true);
  stage.stepFrames(1);
  EXPECT_EQ(a.state, "Walk") << "the good line is kept";
}

TEST(Animator, ReplaysReadBoolsPendingTriggersAndFireCounts) {
  // Each script gets its own Host, so no run sees another's state; the result pairs the replay's
  // status with its failure text.
  auto run = [](const std::string& script) {
    std::vector<ReplayAction> actions;
    std::string error;
    EXPECT_TRUE(parseReplay(script, &actions, &error)) << error;
    Host::Options options;
    options.inlineScenes["Figures"] = kScene;
    Host host(options);
    std::string failure;
    int status = runReplay(host, actions, ReplayOptions{}, &failure);
    return std::make_pair(status, failure);
  };
  // The form of the expected value picks what is read: true or false reads a bool or a pending
  // trigger, a number reads the fire count. Waiting is switched off and can still be read.
  auto held = run(R"(0 load Figures
0.1 expect anim Figure walk false
0.1 expect anim Waiting hit false
0.1 expect anim Waiting hit 0
0.1 expect field Figure:Animator.state Idle
)");
  EXPECT_EQ(held.first, 0) << held.second;
  auto wrong = run("0 load Figures\n0.1 expect anim Figure walk true\n");
  EXPECT_EQ(wrong.first, 1);
  EXPECT_NE(wrong.second.find("expected anim walk true, found false"), std::string::npos) << wrong.second;
  // A misspelt parameter fails the replay instead of reading as false.
  auto unknown = run("0 load Figures\n0.1 expect anim Figure jump true\n");
  EXPECT_NE(unknown.second.find("has no animation parameter jump"), std::string::npos) << unknown.second;
}

}  // namespace
}  // namespace hush
