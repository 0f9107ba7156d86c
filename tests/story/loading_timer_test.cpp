// The loading screen: played once per app run, with its sound events and the end event's count,
// then skipped in its first frame with an advert; played again after the app restarts.
#include "story/loading_timer.h"

#include <gtest/gtest.h>

#include "support/stage.h"

namespace hush {
namespace {

const char* kScene = R"({
  "assets": {
    "clips": {"loop1": {"length": 3}, "sound2": {"length": 1.5}},
    "animations": {"Loading": {"length": 4, "events": [
      {"time": 0.2, "operation": "Sound1"}, {"time": 1.5, "operation": "Sound2"},
      {"time": 2.5, "operation": "SlowVolume"}, {"time": 3.2, "operation": "Stop"},
      {"time": 4, "operation": "EndAnimation"}]}}
  },
  "objects": [
    {"name": "Menu", "children": [
      {"name": "Title", "components": [{"class": "PositionTween", "enabled": false, "from": [0, 800, 0], "to": [0, 300, 0]}]},
      {"name": "Play", "components": [{"class": "PositionTween", "enabled": false, "from": [0, -800, 0], "to": [0, 0, 0]}]}]},
    {"name": "LoadingPanel", "components": [{"class": "Image"}], "children": [
      {"name": "Timer", "components": [
        {"class": "AudioSource", "clip": "loop1"},
        {"class": "Animation", "clip": "Loading"},
        {"class": "LoadingTimer", "Sound": "sound2", "tweenObjects": ["Menu/Title", "Menu/Play"]}]}]}
  ]})";

class LoadingTimerTest : public ::testing::Test {
 protected:
  static bool tweensOn(test::Stage& s) {
    return s.component<PositionTween>("Menu/Title").enabled() &&
           s.component<PositionTween>("Menu/Play").enabled();
  }
  // The first showing of a run: the whole animation with its sounds, ending in "MenuCall1".
  static void playFirstShowing(test::Stage& s) {
    s.loadJson(kScene);
    AudioSource& audio = s.component<AudioSource>("LoadingPanel/Timer");
    EXPECT_TRUE(s.active("LoadingPanel"));
    EXPECT_FALSE(tweensOn(s));
    s.stepGameSeconds(0.3);
    EXPECT_TRUE(audio.isPlaying());
    EXPECT_EQ(audio.clip->name, "loop1");
    s.stepGameSeconds(1.3);
    EXPECT_EQ(audio.clip->name, "sound2");
    EXPECT_EQ(audio.playCount(), 2);
    EXPECT_EQ(audio.volume, 1);
    s.stepGameSeconds(1);
    EXPECT_FLOAT_EQ(audio.volume, 0.3f);
    s.stepGameSeconds(0.7);
    EXPECT_FALSE(audio.isPlaying());
    EXPECT_TRUE(s.active("LoadingPanel")) << "the panel stays until the end event";
    EXPECT_EQ(LoadingTimer::iterator, 0);
    s.stepGameSeconds(0.8);
    EXPECT_FALSE(s.active("LoadingPanel"));
    EXPECT_TRUE(tweensOn(s));
    EXPECT_EQ(LoadingTimer::iterator, 1);
    EXPECT_EQ(s.loggedCount("MenuCall1"), 1);
    EXPECT_EQ(s.world().ads().interstitialRequests(), 0);
  }
};

TEST_F(LoadingTimerTest, TheFirstShowingPlaysTheWholeAnimationAndLaterOnesAreSkippedWithAnAdvert) {
  test::Stage stage;
  playFirstShowing(stage);
  for (int showing = 2; showing <= 3; ++showing) {
    SCOPED_TRACE(showing);
    stage.loadJson(kScene);
    EXPECT_FALSE(stage.active("LoadingPanel")) << "gone in its first frame";
    EXPECT_TRUE(tweensOn(stage));
    EXPECT_EQ(stage.world().ads().interstitialRequests(), showing - 1);
    stage.stepGameSeconds(5);
    EXPECT_EQ(stage.component<AudioSource>("LoadingPanel/Timer").playCount(), 0) << "no sound plays";
    EXPECT_EQ(LoadingTimer::iterator, 1);
    EXPECT_EQ(stage.loggedCount("MenuCall1"), 1);
  }
}

// The count lives as long as the app runs: a new host is a new run, and starts it at 0.
TEST_F(LoadingTimerTest, AfterTheAppRestartsTheFirstShowingPlaysAgain) {
  {
    test::Stage firstRun;
    playFirstShowing(firstRun);
  }
  test::Stage secondRun;
  EXPECT_EQ(LoadingTimer::iterator, 0);
  playFirstShowing(secondRun);
}

// A scene whose showing ends two loading animations (a second panel beside the first) counts two
// end events: the next showing is no later one, so the player sees and hears it all again.
TEST_F(LoadingTimerTest, TwoEndEventsInOneShowingMeanTheNextShowingPlaysAgainWithoutAnAdvert) {
  std::string twoPanels = kScene;
  // The same panel again under another name, after the first.
  size_t from = twoPanels.find(R"({"name": "LoadingPanel")"), to = twoPanels.rfind("]}]}") + 4;
  std::string second = twoPanels.substr(from, to - from);
  second.replace(second.find("LoadingPanel"), std::string("LoadingPanel").size(), "SecondPanel");
  twoPanels.insert(to, ",\n    " + second);
  test::Stage stage;
  stage.loadJson(twoPanels);
  stage.stepGameSeconds(4.1);
  ASSERT_FALSE(stage.active("LoadingPanel"));
  ASSERT_FALSE(stage.active("SecondPanel"));
  ASSERT_EQ(stage.loggedCount("MenuCall1"), 2);

  stage.loadJson(kScene);
  EXPECT_TRUE(stage.active("LoadingPanel")) << "not skipped";
  EXPECT_FALSE(tweensOn(stage));
  stage.stepGameSeconds(0.3);
  EXPECT_TRUE(stage.component<AudioSource>("LoadingPanel/Timer").isPlaying()) << "its sound plays";
  stage.stepGameSeconds(3.8);
  EXPECT_FALSE(stage.active("LoadingPanel"));
  EXPECT_TRUE(tweensOn(stage));
  EXPECT_EQ(stage.loggedCount("MenuCall1"), 3);
  EXPECT_EQ(stage.world().ads().interstitialRequests(), 0);
}

TEST_F(LoadingTimerTest, SoundEventsBeforeSound1DoNothing) {
  test::Stage stage;
  stage.loadJson(kScene);
  auto& timer = stage.component<LoadingTimer>("LoadingPanel/Timer");
  timer.Sound2();
  timer.SlowVolume();
  timer.Stop();
  EXPECT_EQ(stage.component<AudioSource>("LoadingPanel/Timer").playCount(), 0);
  EXPECT_EQ(stage.component<AudioSource>("LoadingPanel/Timer").volume, 1);
}

}  // namespace
}  // namespace hush
