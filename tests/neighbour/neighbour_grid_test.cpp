// Nowhere in the house does the neighbour stand hunting: on every level a still, standing player is
// put at each walkable point of a grid for one round of the neighbour's patrol, and the player is
// either never noticed, or caught, or lost again, and the neighbour never spends more than 2 s of
// a chase without moving.
//
// Each level is its own test, so ctest runs the levels side by side in separate processes. Under
// the sanitizers (ten times slower or more) the grid is 2 m instead of 1 m.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "level/progress_keys.h"
#include "neighbour/neighbour_controller.h"
#include "platform/navigation.h"
#include "support/stage.h"

namespace hush {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr float kGrid = 2;
#else
constexpr float kGrid = 1;
#endif
constexpr double kStep = 1.0 / 30;
constexpr float kStillRange = 0.5f;        // moving less than this is standing
constexpr float kMostStillInChase = 2;     // seconds
constexpr float kChaseSettleSeconds = 20;  // a chase running at the round's end must end in this

void startLevel(test::Stage& stage, int32_t level) {
  stage.prefs().setInt(progress::kLevel, level);
  stage.load("MainGame");
  // Level 10 opens with a cutscene, which freezes the game when it shows the objective.
  for (int i = 0; level == 10 && stage.clock().timeScale() > 0 && i < 60 * 30; ++i) stage.stepFrames(1);
  stage.call("ButtonControls.OkPressed");  // as the objective panel's OK does
}

struct Round {
  double seconds = 0;       // one round: out to his far end, back, both pauses
  std::vector<Vec3> trail;  // where he walks in it
};

// His round with nobody near: until the pause at his first waypoint is over.
Round walkRound(int32_t level) {
  test::Stage stage;
  stage.setStep(kStep);
  startLevel(stage, level);
  stage.object("Player").setPosition({0, 0, -60});
  auto& nc = stage.component<NeighbourController>("Neighbour");
  GameObject& him = stage.object("Neighbour");
  Round round;
  int pausesEnded = 0;
  bool waiting = false;
  double start = stage.clock().time();
  while (pausesEnded < 2 && stage.clock().time() - start < 120) {
    stage.stepFrames(1);
    if (waiting && !nc.startWait) ++pausesEnded;
    waiting = nc.startWait;
    if (round.trail.empty() || Vec3::distance(round.trail.back(), him.position()) > 0.5f)
      round.trail.push_back(him.position());
  }
  EXPECT_EQ(pausesEnded, 2) << "level " << level << ": he did not walk his round in 120 s";
  round.seconds = stage.clock().time() - start;
  return round;
}

// The walkable points of the grid (on the navigation mesh, on any storey) within his patrol
// noticing range of some point of his round: farther ones are never noticed, and a player who is
// not noticed does not change his round.
std::vector<Vec3> pointsNear(const Round& round, float range) {
  test::Stage stage;
  stage.load("MainGame");
  const Navigation& nav = stage.world().navigation();
  std::vector<Vec3> points;
  for (float x = -14; x <= 14; x += kGrid) {
    for (float z = -28; z <= 20; z += kGrid) {
      for (float y : {0.0f, -1.3f, -2.6f}) {
        Vec3 p{x, y, z};
        Vec3 on;
        if (!nav.samplePosition(p, 0.7f, &on) || std::hypot(on.x - x, on.z - z) > 0.05f) continue;
        bool known = false;
        for (const Vec3& q : points) known = known || Vec3::distance(q, on) < 0.1f;
        bool near = false;
        for (const Vec3& t : round.trail) near = near || Vec3::distance(t, on) < range + 0.5f;
        if (!known && near) points.push_back(on);
      }
    }
  }
  return points;
}

class NeighbourGrid : public ::testing::TestWithParam<int32_t> {};

TEST_P(NeighbourGrid, AStillPlayerAnywhereIsIgnoredCaughtOrLostAndHeNeverStandsHunting) {
  const int32_t level = GetParam();
  Round round = walkRound(level);
  float range = 0;
  {
    test::Stage stage;
    startLevel(stage, level);
    stage.stepFrames(1);
    range = stage.component<NeighbourController>("Neighbour").minFollowRange;
  }
  std::vector<Vec3> points = pointsNear(round, range);
  ASSERT_FALSE(points.empty());
  int noticed = 0, caughtThere = 0;
  test::Stage stage;
  stage.setStep(kStep);
  for (const Vec3& p : points) {
    startLevel(stage, level);
    GameObject& player = stage.object("Player");
    player.setPosition(p);
    auto& nc = stage.component<NeighbourController>("Neighbour");
    GameObject& him = stage.object("Neighbour");
    stage.stepFrames(1);
    bool chased = false;
    Vec3 stillAt = him.position();
    double stillInChase = 0, worstStill = 0;
    double start = stage.clock().time();
    for (int frame = 0;; ++frame) {
      double t = stage.clock().time() - start;
      if (frame > (round.seconds + kChaseSettleSeconds) / kStep + 10) {
        ADD_FAILURE() << "level " << level << ": game time stopped, at " << t << " s";
        break;
      }
      if (nc.caught || (t >= round.seconds && (nc.canPatrol || t >= round.seconds + kChaseSettleSeconds)))
        break;
      stage.stepFrames(1);
      if (!nc.canPatrol) chased = true;
      if (Vec3::distance(him.position(), stillAt) > kStillRange) {
        stillAt = him.position();
        stillInChase = 0;
      } else if (!nc.canPatrol && !nc.caught) {
        stillInChase += stage.clock().deltaTime();
        worstStill = std::max(worstStill, stillInChase);
      }
    }
    SCOPED_TRACE("level " + std::to_string(level) + ", player at (" + std::to_string(p.x) + ", " +
                 std::to_string(p.y) + ", " + std::to_string(p.z) + ")");
    EXPECT_LE(worstStill, kMostStillInChase)
        << "he stood hunting, at " << him.position().x << ", " << him.position().z;
    EXPECT_TRUE(nc.caught || nc.canPatrol)
        << "still chasing " << kChaseSettleSeconds << " s after his round, at " << him.position().x << ", "
        << him.position().z;
    noticed += chased;
    caughtThere += nc.caught;
  }
  RecordProperty("points", static_cast<int>(points.size()));
  RecordProperty("noticed", noticed);
  RecordProperty("caught", caughtThere);
}

INSTANTIATE_TEST_SUITE_P(Levels, NeighbourGrid, ::testing::Range(1, 11));

}  // namespace
}  // namespace hush
