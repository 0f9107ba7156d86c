// Audio players: when a clip counts as playing, in real time.
#include <gtest/gtest.h>

#include "support/stage.h"

namespace hush {
namespace {

Asset<const AudioClip> clipOf(float length) {
  return std::make_shared<const AudioClip>(AudioClip{"clip" + std::to_string(length), length});
}

class AudioSourceTest : public ::testing::Test {
 protected:
  AudioSource& player(float clipLength, bool loop = false) {
    auto* s = speaker.addComponent<AudioSource>();
    s->clip = clipOf(clipLength);
    s->loop = loop;
    stage.stepFrames(1);  // woken and started
    return *s;
  }
  test::Stage stage;
  GameObject& speaker = stage.world().createObject("Speaker");
};

// Sound runs on real time: a frozen game does not hold a clip, so one started behind the
// objective panel ends when its length is up instead of reading as playing for ever.
TEST_F(AudioSourceTest, AClipPlaysForItsLengthInRealTimeWhateverTheTimeScale) {
  for (float scale : {1.0f, 0.0f, 0.5f}) {
    SCOPED_TRACE(scale);
    stage.setTimeScale(scale);
    AudioSource& s = player(0.5f);
    EXPECT_FALSE(s.isPlaying());
    s.play();
    EXPECT_TRUE(s.isPlaying());
    stage.stepSeconds(0.45);
    EXPECT_TRUE(s.isPlaying());
    stage.stepSeconds(0.06);
    EXPECT_FALSE(s.isPlaying());
    EXPECT_EQ(s.playCount(), 1);
    stage.world().destroy(s);
  }
}

TEST_F(AudioSourceTest, PlayStartsAgainFromTheBeginning) {
  AudioSource& s = player(0.5f);
  s.play();
  stage.stepGameSeconds(0.4);
  s.play();
  stage.stepGameSeconds(0.4);
  EXPECT_TRUE(s.isPlaying());
  stage.stepGameSeconds(0.11);
  EXPECT_FALSE(s.isPlaying());
  EXPECT_EQ(s.playCount(), 2);
}

TEST_F(AudioSourceTest, ALoopingClipPlaysUntilStopped) {
  AudioSource& s = player(0.5f, true);
  s.play();
  stage.stepGameSeconds(10);
  EXPECT_TRUE(s.isPlaying());
  s.stop();
  EXPECT_FALSE(s.isPlaying());
}

// What silences a player, and whether it comes back by itself (it does not: it was stopped).
TEST_F(AudioSourceTest, StopDisableSwitchOffAndLosingTheClipSilenceIt) {
  struct Case {
    const char* name;
    void (*silence)(AudioSource&);
    void (*undo)(AudioSource&);
    bool playsAgain;
  };
  const Case cases[] = {
      {"stop", [](AudioSource& s) { s.stop(); }, [](AudioSource&) {}, false},
      {"disabled", [](AudioSource& s) { s.setEnabled(false); }, [](AudioSource& s) { s.setEnabled(true); },
       false},
      {"object off", [](AudioSource& s) { s.gameObject().setActive(false); },
       [](AudioSource& s) { s.gameObject().setActive(true); }, false},
      // An unassigned clip is silence, but playback was never stopped: the clip comes back.
      {"clip removed", [](AudioSource& s) { s.clip = nullptr; }, [](AudioSource& s) { s.clip = clipOf(1); },
       true},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    AudioSource& s = player(1, true);
    s.play();
    c.silence(s);
    EXPECT_FALSE(s.isPlaying());
    stage.stepFrames(1);
    c.undo(s);
    stage.stepFrames(1);
    EXPECT_EQ(s.isPlaying(), c.playsAgain);
    stage.world().destroy(s);
    stage.stepFrames(1);
  }
}

TEST_F(AudioSourceTest, NothingStartsWithoutAClipOrOnASwitchedOffPlayer) {
  AudioSource& s = player(1);
  s.clip = nullptr;
  s.play();
  EXPECT_FALSE(s.isPlaying());
  s.clip = clipOf(1);
  s.setEnabled(false);
  s.play();
  s.setEnabled(true);
  EXPECT_FALSE(s.isPlaying());
  EXPECT_EQ(s.playCount(), 0);
}

// The typewriter swaps clips on a playing player and only restarts it once it has gone quiet.
TEST_F(AudioSourceTest, AssigningAClipWhilePlayingKeepsTheStartedPlaybackLength) {
  AudioSource& s = player(0.2f);
  s.play();
  s.clip = clipOf(5);
  stage.stepGameSeconds(0.1);
  EXPECT_TRUE(s.isPlaying());
  stage.stepGameSeconds(0.11);
  EXPECT_FALSE(s.isPlaying());
  s.play();
  stage.stepGameSeconds(1);
  EXPECT_TRUE(s.isPlaying());
}

TEST_F(AudioSourceTest, AOneShotLeavesTheClipAlone) {
  AudioSource& s = player(1);
  auto main = s.clip;
  s.playOneShot(clipOf(0.3f));
  EXPECT_EQ(s.clip, main);
  EXPECT_FALSE(s.isPlaying());
  EXPECT_EQ(s.playCount(), 1);
}

TEST_F(AudioSourceTest, PlayOnAwakeStartsWhenTheObjectWakesAndOnlyIfEnabled) {
  auto* on = speaker.addComponent<AudioSource>();
  auto* off = speaker.addComponent<AudioSource>();
  for (auto* s : {on, off}) {
    s->clip = clipOf(1);
    s->playOnAwake = true;
  }
  off->setEnabled(false);
  EXPECT_FALSE(on->isPlaying());
  stage.stepFrames(1);
  EXPECT_TRUE(on->isPlaying());
  EXPECT_FALSE(off->isPlaying());
  EXPECT_EQ(off->playCount(), 0);
}

}  // namespace
}  // namespace hush
