// Resumable routines: when they run, what they wait for, and when they stop for good.
#include <gtest/gtest.h>

#include "platform/routine.h"
#include "support/stage.h"

namespace hush {
namespace {

class Sequencer : public Component {
  HUSH_COMPONENT(Sequencer)
 public:
  std::vector<std::string> steps;
  bool flag = false;

  uint64_t frame() const { return world().clock().frameCount(); }
  void mark(const std::string& s) { steps.push_back(s + "@" + std::to_string(frame())); }

  Routine Waits(double t, bool real) {
    mark("begin");
    if (real)
      co_await realSeconds(t);
    else
      co_await seconds(t);
    mark("end");
  }
  Routine Letters(int n, double t) {
    for (int i = 0; i < n; ++i) {
      co_await seconds(t);
      mark("letter");
    }
  }
  Routine Frames() {
    co_await nextFrame();
    mark("next");
    co_await until([this] { return flag; });
    mark("flag");
  }
  Routine SwitchesItselfOff() {
    mark("before");
    gameObject().setActive(false);
    co_await nextFrame();
    mark("after");  // never reached
  }
  Routine Throws() {
    co_await nextFrame();
    throw std::runtime_error("boom");
  }
};
HUSH_CLASS(Sequencer, 0) {}

class RoutineTest : public ::testing::Test {
 protected:
  Sequencer& make() {
    auto& o = w.createObject("Runner");
    auto* s = o.addComponent<Sequencer>();
    stage.stepFrames(1);  // frame 1: woken and started
    return *s;
  }
  test::Stage stage;
  World& w = stage.world();
};

TEST_F(RoutineTest, FirstStepRunsInsideTheStartCall) {
  auto& s = make();
  s.startRoutine(s.Waits(1, false));
  EXPECT_EQ(s.steps, (std::vector<std::string>{"begin@1"}));
}

TEST_F(RoutineTest, AWaitIsDueAtItsFramesClockPlusTAndResumesInTheFirstFrameThatReachesIt) {
  auto& s = make();
  // 0.055 s at 60 frames a second: 3 frames is 0.05, the 4th (0.0667) reaches it.
  s.startRoutine(s.Letters(2, 0.055));
  stage.stepFrames(8);
  EXPECT_EQ(s.steps, (std::vector<std::string>{"letter@5", "letter@9"}));
}

TEST_F(RoutineTest, ChainedZeroWaitsResumeAtMostOnceAFrame) {
  auto& s = make();
  s.startRoutine(s.Letters(3, 0));
  stage.stepFrames(3);
  EXPECT_EQ(s.steps, (std::vector<std::string>{"letter@2", "letter@3", "letter@4"}));
}

TEST_F(RoutineTest, GameWaitsStandStillAtTimeScaleZeroAndRealWaitsDoNot) {
  stage.setStep(1.0 / 64);  // exact in binary: the due frame is exact
  auto& s = make();
  s.startRoutine(s.Waits(0.5, false));
  s.startRoutine(s.Waits(0.5, true));
  stage.setTimeScale(0);
  stage.stepSeconds(2);
  EXPECT_EQ(std::count(s.steps.begin(), s.steps.end(), "end@33"), 1) << "real wait";
  EXPECT_EQ(s.steps.size(), 3u) << "the game wait has not ended";
  stage.setTimeScale(1);
  stage.stepSeconds(0.5);
  EXPECT_EQ(s.steps.size(), 4u);
}

TEST_F(RoutineTest, NextFrameAndUntil) {
  auto& s = make();
  s.flag = true;  // already true: until still waits for the next frame's check
  s.startRoutine(s.Frames());
  stage.stepFrames(3);
  EXPECT_EQ(s.steps, (std::vector<std::string>{"next@2", "flag@3"}));
}

TEST_F(RoutineTest, SwitchingTheObjectOffStopsItsRoutinesForGood) {
  auto& s = make();
  auto id = s.startRoutine(s.Waits(0.5, false));
  stage.stepSeconds(0.2);
  s.gameObject().setActive(false);
  EXPECT_FALSE(s.routineRunning(id));
  s.gameObject().setActive(true);
  stage.stepSeconds(1);
  EXPECT_EQ(s.steps, (std::vector<std::string>{"begin@1"}));
}

TEST_F(RoutineTest, SwitchingAnAncestorOffStopsThemToo) {
  auto& parent = w.createObject("Parent");
  auto& child = w.createObject("Child", &parent);
  auto* s = child.addComponent<Sequencer>();
  stage.stepFrames(1);
  s->startRoutine(s->Waits(0.1, false));
  parent.setActive(false);
  parent.setActive(true);
  stage.stepSeconds(1);
  EXPECT_EQ(s->steps, (std::vector<std::string>{"begin@1"}));
}

TEST_F(RoutineTest, ARoutineThatSwitchesItsOwnObjectOffEndsThere) {
  auto& s = make();
  s.startRoutine(s.SwitchesItselfOff());
  s.gameObject().setActive(true);
  stage.stepFrames(3);
  EXPECT_EQ(s.steps, (std::vector<std::string>{"before@1"}));
}

TEST_F(RoutineTest, DestroyStopsRoutinesAndASwitchedOffObjectStartsNone) {
  auto& s = make();
  s.startRoutine(s.Waits(0.1, false));
  w.destroy(s.gameObject());
  stage.stepSeconds(0.5);  // the frame is freed with the object: ASan would see a late resume

  auto& off = w.createObject("Off");
  auto* t = off.addComponent<Sequencer>();
  off.setActive(false);
  auto id = t->startRoutine(t->Waits(0.1, false));
  EXPECT_FALSE(t->routineRunning(id));
  EXPECT_TRUE(t->steps.empty());
}

TEST_F(RoutineTest, StopRoutineEndsOnlyThatOne) {
  auto& s = make();
  auto a = s.startRoutine(s.Waits(0.1, false));
  auto b = s.startRoutine(s.Waits(0.1, false));
  s.stopRoutine(a);
  EXPECT_FALSE(s.routineRunning(a));
  EXPECT_TRUE(s.routineRunning(b));
  stage.stepSeconds(0.2);
  EXPECT_EQ(std::count_if(s.steps.begin(), s.steps.end(), [](auto& x) { return x.rfind("end", 0) == 0; }), 1);
}

TEST_F(RoutineTest, AnErrorInARoutineEndsItAndIsLogged) {
  auto& s = make();
  stage.expectError("routine stopped by an error: boom");
  s.startRoutine(s.Throws());
  stage.stepFrames(2);
  EXPECT_TRUE(stage.logged("boom"));
}

}  // namespace
}  // namespace hush
