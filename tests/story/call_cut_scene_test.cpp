// The police call: its schedule and five lines, held whole by a pause, completing the level
// exactly once at 25.1 s of game time, with no two typing runs overlapping.
#include "story/call_cut_scene.h"

#include <gtest/gtest.h>

#include "level/script_manager.h"
#include "support/stage.h"

namespace hush {
namespace {

const char* kScene = R"({
  "assets": {"clips": {"ring": {"length": 1.5}, "type": {"length": 0.1}}},
  "objects": [
    {"name": "GameManager", "components": [
      {"class": "ScriptManager", "levelCompleteContainer": "Complete"}, {"class": "AudioSource"}]},
    {"name": "Complete", "active": false},
    {"name": "Hud"},
    {"name": "Player", "children": [{"name": "Main Camera"}]},
    {"name": "CallCam", "active": false, "position": [0, 1.6, 0]},
    {"name": "CallScreen", "active": false, "children": [
      {"name": "Text", "components": [{"class": "Text", "text": "Calling..."}]}]},
    {"name": "Phone", "children": [{"name": "Light", "active": false}, {"name": "Screen", "active": false}]},
    {"name": "NeighbourCopy", "active": false, "position": [4, 1.6, 0]},
    {"name": "Call", "active": false, "components": [
      {"class": "AudioSource", "clip": "ring"},
      {"class": "AnimateText", "letterType": "type"},
      {"class": "CallCutScene", "objsToTurnOff": ["Hud", "Player/Main Camera"], "duplicateChacha": "NeighbourCopy",
       "callUI": "CallScreen", "GM": "GameManager", "cam": "CallCam", "mobileLight": "Phone/Light",
       "mobileScreen": "Phone/Screen", "convText": "CallScreen/Text"}]}
  ]})";

const std::vector<std::string> kLines = {
    "Police: Hello 911 .. whats the emergency?",
    "John: I am john and live on the 10th street and my nieghbour killed his wife.",
    "Police: How did you find out?",
    "John: I am in my nieghbours house and found the dead body. Please come quickly!",
    "Police: Don't worry kid, we are on our way.",
};

constexpr double kFineStep = 1.0 / 4096;

class CallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    stage.setStep(kFineStep);
    stage.loadJson(kScene);
    stage.object("Call").setActive(true);
    stage.stepFrames(1);
    t0 = stage.clock().time();
  }
  double now() { return stage.clock().time() - t0; }
  std::string shown() { return stage.text("CallScreen/Text").text; }
  int completions() { return stage.loggedCount("level Complete"); }

  // Steps to `until` seconds of game time after the start, noting when each line's first letter
  // and its last letter appear and checking that the widget only ever shows the beginning of the
  // line being typed.
  void watch(double until) {
    while (now() < until - 1e-9) {
      stage.stepFrames(1);
      const std::string text = shown();
      if (text == lastText) continue;
      // A run only ever lengthens what it shows: a shorter text is the next line's first letter.
      bool newLine = currentLine < 0 || text.size() < lastText.size();
      lastText = text;
      if (newLine) {
        ASSERT_LT(currentLine + 1, static_cast<int>(kLines.size())) << "more lines than the call has";
        ASSERT_EQ(wholeAt.size(), firstLetterAt.size())
            << "line " << currentLine + 1 << " began before the last was whole: runs overlap";
        ++currentLine;
        firstLetterAt.push_back(now());
      }
      const std::string& line = kLines[currentLine];
      ASSERT_EQ(line.rfind(text, 0), 0u) << "\"" << text << "\" is not the start of line " << currentLine;
      if (text == line) wholeAt.push_back(now());
    }
  }

  test::Stage stage;
  double t0 = 0;
  std::string lastText = "Calling...";
  int currentLine = -1;
  std::vector<double> firstLetterAt, wholeAt;
};

TEST_F(CallTest, TheCallRingsThenTypesFiveLinesFiveSecondsApartAndCompletesTheLevelAtTwentyFivePointOne) {
  EXPECT_FALSE(stage.active("Hud"));
  EXPECT_FALSE(stage.active("Player/Main Camera"));
  EXPECT_TRUE(stage.active("CallCam"));
  EXPECT_TRUE(stage.active("CallScreen"));
  EXPECT_TRUE(stage.active("Phone/Light"));
  EXPECT_TRUE(stage.active("Phone/Screen"));
  EXPECT_TRUE(stage.component<AudioSource>("Call").isPlaying()) << "the call sound";
  EXPECT_EQ(stage.component<CallCutScene>("Call").conversation, kLines);

  watch(25.09);
  EXPECT_EQ(completions(), 0);
  ASSERT_EQ(firstLetterAt.size(), 5u);
  ASSERT_EQ(wholeAt.size(), 5u);
  const double whole[] = {4.355, 11.335, 13.695, 21.445, 24.465};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    // The line begins at 2.1 s + 5 s each, its first letter 0.055 s later.
    EXPECT_NEAR(firstLetterAt[i], 2.1 + 5 * i + 0.055, 0.02);
    EXPECT_NEAR(wholeAt[i], whole[i], 0.03);
  }
  EXPECT_EQ(shown(), kLines[4]);
  EXPECT_TRUE(stage.active("CallScreen"));

  watch(25.11);
  EXPECT_EQ(completions(), 1);
  EXPECT_TRUE(stage.component<ScriptManager>("GameManager").levelcomplete);
  EXPECT_FALSE(stage.active("CallScreen"));
  EXPECT_TRUE(stage.active("NeighbourCopy"));
  EXPECT_NEAR(stage.object("CallCam").forward().x, 1, 1e-4f) << "looking at the neighbour's copy";
  // Afterwards it does nothing more; what it switched stays as it is.
  watch(60);
  EXPECT_EQ(completions(), 1);
  EXPECT_TRUE(stage.active("Call"));
  EXPECT_TRUE(stage.active("Phone/Light"));
  EXPECT_FALSE(stage.active("Hud"));
}

TEST_F(CallTest, APauseHoldsTheWholeCallTypingIncluded) {
  watch(9);
  std::string atPause = shown();
  ASSERT_NE(atPause, kLines[1]) << "paused half-way through line 1";
  stage.setTimeScale(0);
  stage.stepSeconds(20);
  EXPECT_EQ(shown(), atPause);
  EXPECT_EQ(completions(), 0);
  stage.setTimeScale(1);
  watch(25.09);
  EXPECT_EQ(completions(), 0);
  EXPECT_EQ(wholeAt.size(), 5u);
  watch(25.11);
  EXPECT_EQ(completions(), 1);
}

}  // namespace
}  // namespace hush
