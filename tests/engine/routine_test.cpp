// Resumable routines: when they run, what they wait for, and when they stop for good.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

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
  // A predicate that ends its own routine, by switching the object off or by a stop.
  Routine StopsItselfFromUntil(bool switchOff) {
    co_await until([this, switchOff] {
      if (switchOff)
        gameObject().setActive(false);
      else
        stopAllRoutines();
      return flag;
    });
    mark("after");  // never reached
  }
  Routine UntilThrows() {
    co_await until([]() -> bool { throw std::runtime_error("bad predicate"); });
    mark("after");  // never reached
  }
  Routine Tagged(int id, int n, double t) {
    for (int i = 0; i < n; ++i) {
      co_await seconds(t);
      mark(std::to_string(id));
    }
  }
  // Waits t three times. After its first wait, member 0 starts routines of its length and of
  // half of it, member 1 stops member 3, member 2 stops itself and waits again, member 4 fails.
  std::vector<Component::RoutineId> crowd;
  Routine Crowd(int id, double t) {
    for (int round = 0; round < 3; ++round) {
      co_await seconds(t);
      mark(std::to_string(id));
      if (round != 0) continue;
      if (id == 0) {
        startRoutine(Tagged(10, 2, t));
        startRoutine(Tagged(20, 3, t / 2));
      }
      if (id == 1) stopRoutine(crowd[3]);
      if (id == 2) stopRoutine(crowd[2]);
      if (id == 4) throw std::runtime_error("crowd");
    }
  }
  Routine LongWait(double t) {
    co_await seconds(t);
    mark("end");
    co_await seconds(t);
    mark("again");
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
  stage.expectError("Runner: Sequencer: routine stopped by an error: boom");
  s.startRoutine(s.Throws());
  stage.stepFrames(2);
  EXPECT_TRUE(stage.logged("boom"));
}

TEST_F(RoutineTest, APredicateThatStopsItsOwnRoutineEndsItThere) {
  for (bool switchOff : {true, false})
    for (bool holds : {true, false}) {
      SCOPED_TRACE(std::string(switchOff ? "switched off" : "stopped") + (holds ? ", holds" : ", waits"));
      auto& s = make();
      s.flag = holds;
      auto id = s.startRoutine(s.StopsItselfFromUntil(switchOff));
      stage.stepFrames(3);  // a resume of the released slot would call a null coroutine
      EXPECT_FALSE(s.routineRunning(id));
      EXPECT_TRUE(s.steps.empty());
      // The slot goes to the next routine, which runs as usual.
      s.gameObject().setActive(true);
      s.startRoutine(s.Waits(0, false));
      stage.stepFrames(1);
      EXPECT_EQ(s.steps.size(), 2u);
      w.destroy(s.gameObject());
    }
}

TEST_F(RoutineTest, AnErrorInAPredicateEndsTheRoutineAndIsLogged) {
  auto& s = make();
  stage.expectError("Runner: Sequencer: routine stopped by an error in its until(): bad predicate");
  auto id = s.startRoutine(s.UntilThrows());
  EXPECT_NO_THROW(stage.stepFrames(3));
  EXPECT_FALSE(s.routineRunning(id));
  EXPECT_EQ(stage.loggedCount("bad predicate"), 1);
  EXPECT_TRUE(s.steps.empty());
}

// The wheel spans about four seconds; a frame may be longer (a hitch, a stop in a debugger, a
// high time scale). A wait is due in the first frame whose clock reaches it all the same.
TEST_F(RoutineTest, AFrameLongerThanTheWheelResumesEveryWaitItReaches) {
  struct Case {
    double wait, frame;
  };
  for (Case c : {Case{5, 6}, Case{3, 10}, Case{100, 150}, Case{4.5, 4.5}}) {
    SCOPED_TRACE("wait " + std::to_string(c.wait) + " s, frames of " + std::to_string(c.frame) + " s");
    auto& s = make();
    s.startRoutine(s.LongWait(c.wait));
    stage.setStep(c.frame);
    uint64_t first = s.frame() + 1;
    stage.stepFrames(1);
    EXPECT_EQ(s.steps, (std::vector<std::string>{"end@" + std::to_string(first)}));
    stage.stepFrames(1);
    EXPECT_EQ(s.steps.back(), "again@" + std::to_string(first + 1));
    stage.setStep(1.0 / 60);
    w.destroy(s.gameObject());
  }
}

// Many routines on one length share a queue that must grow, keep their order, skip the stopped
// ones and take them again for the next wait; waits of more lengths than there are queues for
// go to the wheel and end on time all the same.
TEST_F(RoutineTest, WaitsOfOneLengthResumeInTheOrderTheyBeganAndStoppedOnesAreSkipped) {
  auto& s = make();
  std::vector<Component::RoutineId> ids;
  for (int i = 0; i < 150; ++i) ids.push_back(s.startRoutine(s.Tagged(i, 2, 0.055)));
  for (int i = 0; i < 150; i += 3) s.stopRoutine(ids[i]);
  // 1 + ceil(t × 60): the first frame whose clock reaches the start's clock plus t.
  const std::vector<std::pair<double, int>> others = {{0.02, 3}, {0.03, 3}, {0.045, 4}, {0.07, 6}, {0.09, 7}};
  for (auto [t, frame] : others) s.startRoutine(s.Waits(t, false));
  stage.stepFrames(8);

  std::vector<std::string> expected;
  for (int frame : {5, 9})
    for (int i = 0; i < 150; ++i)
      if (i % 3 != 0) expected.push_back(std::to_string(i) + "@" + std::to_string(frame));
  std::vector<std::string> tagged, ends;
  for (auto& step : s.steps) {
    if (step.rfind("end", 0) == 0)
      ends.push_back(step);
    else if (step.rfind("begin", 0) != 0)
      tagged.push_back(step);
  }
  EXPECT_EQ(tagged, expected);
  std::vector<std::string> expectedEnds;
  for (auto [t, frame] : others) expectedEnds.push_back("end@" + std::to_string(frame));
  std::sort(ends.begin(), ends.end());
  std::sort(expectedEnds.begin(), expectedEnds.end());
  EXPECT_EQ(ends, expectedEnds);
}

// Routines that fall due together are resumed in one walk: what one of them does to the others,
// or to itself, on the way holds within that walk.
TEST_F(RoutineTest, WhatARoutineDoesToOthersDueInTheSameFrameHoldsAtOnce) {
  auto& s = make();
  for (int i = 0; i < 5; ++i) s.crowd.push_back(s.startRoutine(s.Crowd(i, 0.055)));
  stage.expectError("Runner: Sequencer: routine stopped by an error: crowd");
  stage.stepFrames(12);
  // Frame 5: the five are due; 3 was stopped by 1 before its turn, 2 ends at its next wait, 4
  // fails. 10 began its wait of the same length in the walk, before 0 and 1 waited again: it is
  // due with them and before them, and not in the frame it began.
  EXPECT_EQ(s.steps, (std::vector<std::string>{"0@5", "1@5", "2@5", "4@5", "20@7", "10@9", "0@9", "1@9",
                                               "20@9", "20@11", "10@13", "0@13", "1@13"}));
  for (int i : {2, 3, 4}) EXPECT_FALSE(s.routineRunning(s.crowd[i])) << i;
  EXPECT_EQ(stage.loggedCount("crowd"), 1);
}

TEST_F(RoutineTest, WaitsBeyondAnyClockNeverEndAndBreakNothing) {
  auto& s = make();
  // A wait this long overflowed the wheel's bucket arithmetic (UBSan sees the conversion).
  s.startRoutine(s.Waits(1e30, false));
  s.startRoutine(s.Waits(std::numeric_limits<double>::infinity(), true));
  s.startRoutine(s.Waits(std::numeric_limits<double>::quiet_NaN(), false));  // no length
  stage.setTimeScale(1e30f);
  stage.setStep(1000);
  stage.stepFrames(3);
  EXPECT_EQ(std::count(s.steps.begin(), s.steps.end(), "begin@1"), 3);
  EXPECT_EQ(std::count_if(s.steps.begin(), s.steps.end(), [](auto& x) { return x.rfind("end", 0) == 0; }), 1);
}

TEST(ClockTest, TheTimeScaleAndTheStepStayFiniteAndInRange) {
  constexpr float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float scale, expected;
  };
  for (Case c : {Case{0.5f, 0.5f}, Case{-3, 0}, Case{1e30f, Clock::kMaxTimeScale},
                 Case{inf, Clock::kMaxTimeScale}, Case{-inf, 0}, Case{nan, 2}}) {
    SCOPED_TRACE(c.scale);
    Clock clock;
    clock.setTimeScale(2);
    clock.setTimeScale(c.scale);
    EXPECT_EQ(clock.timeScale(), c.expected);
  }
  Clock clock;
  for (double step : {-1.0, static_cast<double>(nan), static_cast<double>(-inf)}) clock.advance(step);
  EXPECT_EQ(clock.time(), 0);
  EXPECT_EQ(clock.realTime(), 0);
  clock.advance(inf);
  EXPECT_EQ(clock.realTime(), Clock::kMaxStep);
}

}  // namespace
}  // namespace hush
