// The clip player: clips on a timeline whose keyed events call operations by name, checked when
// the scene is read.
#include <gtest/gtest.h>

#include "engine/scene_file.h"
#include "platform/animation.h"
#include "support/stage.h"

namespace hush {
namespace {

// Plays clips on a stage and checks which operations their keyed events call, and when. Each Cue
// operation writes a log line, and heard() rebuilds the sequence of calls from the world's log, so
// the record is shared by the Cues of one world instead of being kept per component. The fixture
// tests step game time past event times and compare that sequence, while the last test only parses
// scene text and looks at the error.
class Cue : public Component {
  HUSH_COMPONENT(Cue)
 public:
  void A() { hear("A"); }
  void B() { hear("B"); }
  // Switches off its own object from inside the event call, so the Animation has to cope with
  // going inactive while it is handing out events.
  void End() {
    hear("End");
    gameObject().setActive(false);
  }
  // Starts another clip on the same Animation while the event of the current one is still being
  // handled.
  void Swing() {
    hear("Swing");
    if (auto* a = component<Animation>()) a->play("Other");
  }
  // Registered like the others but takes an argument, which a keyed event cannot supply; the
  // refusal test relies on it.
  void Take(int32_t) {}
  void hear(const char* what) {
    log(std::string("cue ") + what + " at " + std::to_string(world().clock().time()));
  }
  // Cuts the name out of each cue line: in "cue Swing at 0.25" the name starts at 4 and the next
  // space is at 9, so five characters are taken. The log keeps a bounded number of recent lines,
  // so calls that have dropped out of it are not returned.
  std::vector<std::string> heard() const {
    std::vector<std::string> out;
    const Log& log = world().log();
    for (size_t i = 0; i < log.recentCount(); ++i)
      if (std::string l(log.recent(i)); l.rfind("cue ", 0) == 0)
        out.push_back(l.substr(4, l.find(' ', 4) - 4));
    return out;
  }
};
HUSH_CLASS(Cue, 0) {
  HUSH_OP(Cue, A);
  HUSH_OP(Cue, B);
  HUSH_OP(Cue, End);
  HUSH_OP(Cue, Swing);
  HUSH_OP(Cue, Take);
}

// Show's events are written out of time order and two share 0.5, so a correct run gives A, B, A,
// B. Ending has an event at 1.5, after the one that switches the object off.
const char* kScene = R"({
  "assets": {"animations": {
    "Show": {"length": 1, "events": [
      {"time": 0.5, "operation": "B"}, {"time": 0, "operation": "A"}, {"time": 0.5, "operation": "A"},
      {"time": 1, "operation": "B"}]},
    "Ending": {"length": 2, "events": [{"time": 1, "operation": "End"}, {"time": 1.5, "operation": "A"}]},
    "Chain": {"length": 1, "events": [{"time": 0.25, "operation": "Swing"}, {"time": 0.5, "operation": "A"}]},
    "Other": {"length": 0.5, "events": [{"time": 0.5, "operation": "B"}]}
  }},
  "objects": [
    {"name": "Auto", "components": [{"class": "Cue"}, {"class": "Animation", "clip": "Show"}]},
    {"name": "Held", "components": [
      {"class": "Cue"},
      {"class": "Animation", "clip": "Ending", "clips": ["Chain", "Other"], "playAutomatically": false}]}
  ]})";

class ClipPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A power of two is exact in binary, so times such as 0.25 and 0.5 fall on whole steps (256
    // and 512) with no rounding drift.
    stage.setStep(1.0 / 1024);
    stage.loadJson(kScene);
  }
  Animation& anim(const char* object) { return stage.component<Animation>(object); }
  std::vector<std::string> heard() { return stage.component<Cue>("Auto").heard(); }
  test::Stage stage;
};

TEST_F(ClipPlayerTest, EventsAreCalledInTimeOrderAtTheirTimesAndTheClipEndsAtItsLength) {
  EXPECT_TRUE(anim("Auto").isPlaying("Show"));
  // The test has not stepped yet, so the event at 0 was already called while the fixture loaded
  // the scene.
  EXPECT_EQ(heard(), (std::vector<std::string>{"A"})) << "an event at 0 is called in the first frame";
  // The steps stop just either side of each event: 0.49 and 0.51 around 0.5, then 0.99 and 1.01
  // around the clip's end.
  stage.stepGameSeconds(0.49);
  EXPECT_EQ(heard().size(), 1u);
  stage.stepGameSeconds(0.02);
  // Same time: in the order written.
  EXPECT_EQ(heard(), (std::vector<std::string>{"A", "B", "A"}));
  stage.stepGameSeconds(0.48);
  EXPECT_TRUE(anim("Auto").isPlaying());
  stage.stepGameSeconds(0.02);
  EXPECT_EQ(heard(), (std::vector<std::string>{"A", "B", "A", "B"}));
  EXPECT_FALSE(anim("Auto").isPlaying());
  stage.stepGameSeconds(2);
  EXPECT_EQ(heard().size(), 4u) << "clips do not loop";
}

TEST_F(ClipPlayerTest, APausedGameHoldsTheClip) {
  stage.setTimeScale(0);
  // Three real seconds are well past the clip's length of 1, yet only the event at 0 has been
  // called.
  stage.stepSeconds(3);
  EXPECT_EQ(heard().size(), 1u);
  EXPECT_TRUE(anim("Auto").isPlaying());
  stage.setTimeScale(1);
  stage.stepSeconds(1.1);
  EXPECT_EQ(heard().size(), 4u);
}

TEST_F(ClipPlayerTest, AnEventThatSwitchesTheObjectOffEndsTheClipThere) {
  EXPECT_FALSE(anim("Held").isPlaying()) << "not played automatically";
  ASSERT_TRUE(anim("Held").play());
  stage.stepGameSeconds(3);
  // Asked of Held's Cue, but the log also holds Auto's calls: Show gives two A's, and a third
  // would mean Ending ran on past End.
  auto heardHere = stage.component<Cue>("Held").heard();
  EXPECT_EQ(std::count(heardHere.begin(), heardHere.end(), "End"), 1);
  EXPECT_EQ(std::count(heardHere.begin(), heardHere.end(), "A"), 2) << "only Auto's own A events";
  EXPECT_FALSE(stage.active("Held"));
  EXPECT_FALSE(anim("Held").isPlaying());
}

TEST_F(ClipPlayerTest, ClipsArePlayedByNameAndAnEventMayStartAnotherClip) {
  ASSERT_TRUE(anim("Held").play("Chain"));
  stage.stepGameSeconds(0.3);
  EXPECT_TRUE(anim("Held").isPlaying("Other")) << "Swing replaced Chain, whose A never comes";
  // Other started at 0.25 and lasts 0.5, so it ends near 0.75, before the 0.8 reached here.
  stage.stepGameSeconds(0.5);
  EXPECT_FALSE(anim("Held").isPlaying());
  stage.expectError("no clip 'Nope'");
  EXPECT_FALSE(anim("Held").play("Nope"));
}

// The scene file refuses animation data that could not run, naming file, object and event.
TEST(ClipPlayerScene, EventsAndClipsThatCannotRunAreRefusedAtLoad) {
  struct Case {
    const char* events;
    const char* message;
  };
  // Each message is matched as a part of the error, so a case spells out only the part it is
  // about. The clip is 2 s long, which puts the event at 3 outside it.
  const Case cases[] = {
      {R"([{"time": 0.5, "operation": "Sound3"}])",
       "Test: Timer: Animation.clip: animation 'Loading' event 0 (at 0.5 s): no component on 'Timer' has an "
       "operation 'Sound3' without an argument"},
      {R"([{"time": 0.2, "operation": "A"}, {"time": 0.4, "operation": "Take"}])",
       "event 1 (at 0.4 s): no component on 'Timer' has an operation 'Take' without an argument"},
      {R"([{"time": 3, "operation": "A"}])",
       "Test: assets.animations.Loading: events[0]: time: an event lies on its clip"},
      {R"([{"time": 1, "operation": "A", "argument": 2}])", "unknown key 'argument'"},
      {R"([{"operation": "A"}])", "events[0]: time: missing"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.events);
    std::string json = std::string(R"({"assets": {"animations": {"Loading": {"length": 2, "events": )") +
                       c.events + R"(}}}, "objects": [{"name": "Timer", "components": [
          {"class": "Cue"}, {"class": "Animation", "clip": "Loading"}]}]})";
    std::string error;
    EXPECT_FALSE(SceneFiles::parse(json, "Test", &error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace hush
