// The typewriter: one letter every 0.055 s in game or real time, the typing sound, and the OK
// button made pressable at the end.
#include "story/animate_text.h"

#include <gtest/gtest.h>

#include "support/stage.h"

namespace hush {
namespace {

const char* kScene = R"({
  "assets": {"clips": {"type": {"length": 0.2}}},
  "objects": [
    {"name": "Typer", "components": [
      {"class": "AudioSource"},
      {"class": "AnimateText", "okBtn": "Panel/OK", "letterType": "type"}]},
    {"name": "Mute", "components": [{"class": "AudioSource"}, {"class": "AnimateText"}]},
    {"name": "Panel", "children": [
      {"name": "Text", "components": [{"class": "Text", "text": "old"}]},
      {"name": "OK", "components": [{"class": "Button", "interactable": false}]}]}
  ]})";

// A binary fraction of a second: the clocks add up exactly and each wait ends within a step
// (15 µs), so 46 chained waits end less than a millisecond late.
constexpr double kFineStep = 1.0 / 65536;
const std::string kLevelOne = "Get inside the house and avoid Getting caught.";

class AnimateTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    stage.setStep(kFineStep);
    stage.loadJson(kScene);
  }
  AnimateText& typer() { return stage.component<AnimateText>("Typer"); }
  Text& text() { return stage.text("Panel/Text"); }
  bool okPressable() { return stage.button("Panel/OK").interactable; }
  void type(const std::string& s, bool realTime) { typer().DoTypeLetters(s, Ref<Text>(&text()), realTime); }

  test::Stage stage;
};

struct TimingCase {
  bool realTime;
  float timeScale;
};

void PrintTo(const TimingCase& c, std::ostream* os) {
  *os << (c.realTime ? "real time" : "game time") << " at scale " << c.timeScale;
}

class AnimateTextTiming : public AnimateTextTest, public ::testing::WithParamInterface<TimingCase> {};

TEST_P(AnimateTextTiming, FortySixLettersAreFullyShownAfterTwoPointFiveThreeSecondsWhenOkTurnsPressable) {
  stage.setTimeScale(GetParam().timeScale);
  ASSERT_EQ(kLevelOne.size(), 46u);
  type(kLevelOne, GetParam().realTime);
  // The wait comes before each letter: the old text stays up for the first 0.055 s.
  stage.stepSeconds(0.054);
  EXPECT_EQ(text().text, "old");
  stage.stepSeconds(0.002);
  EXPECT_EQ(text().text, "G");
  stage.stepSeconds(2.529 - 0.056);
  EXPECT_EQ(text().text, kLevelOne.substr(0, 45));
  EXPECT_FALSE(okPressable());
  stage.stepSeconds(0.002);
  EXPECT_EQ(text().text, kLevelOne);
  EXPECT_TRUE(okPressable());
}

INSTANTIATE_TEST_SUITE_P(Clocks, AnimateTextTiming,
                         ::testing::Values(TimingCase{true, 0},  // the objectives: typed while frozen
                                           TimingCase{true, 1}, TimingCase{false, 1}));

// Each letter is due on the run's own clock, not 0.055 s after the frame that typed the last: at
// 60 frames a second the call's longest line (79 letters, 4.345 s) is whole within a frame of
// that, and never runs into the next line 5 s later.
TEST_F(AnimateTextTest, AtSixtyFramesASecondALineTakesItsLettersTimeAndNotAFrameMorePerLetter) {
  stage.setStep(1.0 / 60);
  const std::string line = "John: I am in my nieghbours house and found the dead body. Please come quickly!";
  ASSERT_EQ(line.size(), 79u);
  type(line, false);
  stage.stepSeconds(4.3);
  EXPECT_NE(text().text, line);
  stage.stepSeconds(0.07);
  EXPECT_EQ(text().text, line);
}

TEST_F(AnimateTextTest, AGameTimeRunStandsStillWhileTheTimeScaleIsZeroAndGoesOnWhenItIsRaised) {
  stage.setTimeScale(0);
  type("Hello", false);
  stage.stepSeconds(3);
  EXPECT_EQ(text().text, "old");
  stage.setTimeScale(1);
  stage.stepSeconds(0.276);
  EXPECT_EQ(text().text, "Hello");
  EXPECT_TRUE(okPressable());
}

TEST_F(AnimateTextTest, AnEmptyStringEndsAtOnceKeepingTheOldTextAndMakingOkPressable) {
  type("", true);
  EXPECT_TRUE(okPressable());
  stage.stepSeconds(0.2);
  EXPECT_EQ(text().text, "old");
}

TEST_F(AnimateTextTest, SwitchingTheObjectOffHalfWayLeavesThePartlyTypedTextAndTheOkButtonAsTheyWere) {
  type("Halfway there", true);
  stage.stepSeconds(0.056 * 4);
  EXPECT_EQ(text().text, "Half");
  stage.object("Typer").setActive(false);
  stage.stepSeconds(1);
  stage.object("Typer").setActive(true);
  stage.stepSeconds(1);
  EXPECT_EQ(text().text, "Half");
  EXPECT_FALSE(okPressable());
}

// Both clocks the game types in: the call's lines in game time, the objectives in real time
// behind the frozen panel, where the sound must end and start again just the same.
TEST_P(AnimateTextTiming, TheTypingSoundIsNotRestartedWhileItPlaysAndStartsAgainWithTheFirstLetterAfterIt) {
  stage.setTimeScale(GetParam().timeScale);
  AudioSource& source = stage.component<AudioSource>("Typer");
  type("abcdefghij", GetParam().realTime);
  // Letters at 0.055, 0.110, ...: the 0.2 s clip started by the first plays until 0.255, so the
  // fifth letter (0.275) starts it again, and the ninth (0.495) once more.
  stage.stepSeconds(0.25);
  EXPECT_EQ(text().text, "abcd");
  EXPECT_EQ(source.playCount(), 1);
  EXPECT_EQ(source.clip->name, "type");
  stage.stepSeconds(0.03);
  EXPECT_EQ(text().text, "abcde");
  EXPECT_EQ(source.playCount(), 2);
  stage.stepSeconds(0.22);
  EXPECT_EQ(text().text, "abcdefghi");
  EXPECT_EQ(source.playCount(), 3);
  stage.stepSeconds(0.3);
  EXPECT_FALSE(source.isPlaying()) << "the last start ends 0.2 s after the ninth letter";
}

TEST_F(AnimateTextTest, WithoutATypingSoundTheLettersComeSilently) {
  AnimateText& mute = stage.component<AnimateText>("Mute");
  mute.DoTypeLetters("xyz", Ref<Text>(&text()), true);
  stage.stepSeconds(0.2);
  EXPECT_EQ(text().text, "xyz");
  EXPECT_EQ(stage.component<AudioSource>("Mute").playCount(), 0);
}

TEST_F(AnimateTextTest, ACharacterOutsideTheBasicPlaneTakesTwoLettersTime) {
  // "é" is one 16-bit unit, the ghost emoji two, "!" one: four letters, 0.22 s.
  type("\xC3\xA9\xF0\x9F\x91\xBB!", true);
  stage.stepSeconds(0.112);
  EXPECT_EQ(text().text, "\xC3\xA9");
  stage.stepSeconds(0.056);
  EXPECT_EQ(text().text, "\xC3\xA9\xF0\x9F\x91\xBB");
  EXPECT_FALSE(okPressable());
  stage.stepSeconds(0.056);
  EXPECT_EQ(text().text, "\xC3\xA9\xF0\x9F\x91\xBB!");
  EXPECT_TRUE(okPressable());
}

}  // namespace
}  // namespace hush
