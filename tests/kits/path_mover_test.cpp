// The waypoint path kit: a mover that sets off by itself and walks its path in game time.
#include <gtest/gtest.h>

#include "platform/path_kit.h"
#include "support/stage.h"

namespace hush {
namespace {

// The legs measure 2, 2 and 4 units, so at speed 2 the whole walk from the origin takes 4 s.
const char* kScene = R"({
  "objects": [
    {"name": "Path", "components": [{"class": "WaypointPath", "waypoints": ["Path/W0", "Path/W1", "Path/W2"]}],
     "children": [{"name": "W0", "position": [0, 0, 2]}, {"name": "W1", "position": [2, 0, 2]},
                  {"name": "W2", "position": [2, 0, 6]}]},
    {"name": "Walker", "components": [{"class": "PathMover", "path": "Path", "speed": 2}]}
  ]})";

class PathMoverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // One step moves the walker 2/128 = 0.0156 units, so the 0.03 tolerances leave room for almost
    // two steps.
    stage.setStep(1.0 / 128);
    stage.loadJson(kScene);
  }
  PathMover& mover() { return stage.component<PathMover>("Walker"); }
  Vec3 at() { return stage.object("Walker").position(); }
  test::Stage stage;
};

TEST_F(PathMoverTest, ItWalksFromWaypointToWaypointAtItsSpeedFacingAheadAndStandsAtTheLast) {
  EXPECT_TRUE(mover().moving());
  stage.stepGameSeconds(0.5);
  EXPECT_NEAR(at().z, 1, 0.03f);
  EXPECT_NEAR(stage.object("Walker").forward().z, 1, 1e-3f);
  stage.stepGameSeconds(1);  // 2 units: at W0 at 1 s, half way to W1
  EXPECT_EQ(mover().currentWaypoint, 1);
  EXPECT_NEAR(at().x, 1, 0.03f);
  EXPECT_NEAR(stage.object("Walker").forward().x, 1, 1e-3f);
  stage.stepGameSeconds(3.6);  // 8 units in all
  EXPECT_FALSE(mover().moving());
  EXPECT_EQ(mover().currentWaypoint, 2);
  EXPECT_NEAR(Vec3::distance(at(), {2, 0, 6}), 0, 1e-3f);
}

TEST_F(PathMoverTest, StopEndsTheWalkWhereItIsAndANewWaypointSetsItGoingAgain) {
  stage.stepGameSeconds(1.5);
  mover().stop();
  Vec3 stoppedAt = at();
  stage.stepGameSeconds(2);
  EXPECT_EQ(at(), stoppedAt);
  mover().setCurrentWaypoint(2);
  stage.stepGameSeconds(0.5);
  // From about (1, 0, 2) the straight line to (2, 0, 6) is 4.12 units long, so 0.5 s gains about
  // 0.97 in z. Going by way of W1 would spend that whole unit on x.
  EXPECT_GT(at().z, stoppedAt.z + 0.5f) << "straight toward the last waypoint";
  stage.expectError("PathMover.path: no waypoint 3");
  // Valid indexes are 0 to 2; the refused 3 leaves the waypoint at 2.
  mover().setCurrentWaypoint(3);
  EXPECT_EQ(mover().currentWaypoint, 2);
}

TEST_F(PathMoverTest, APausedGameHoldsTheWalk) {
  Vec3 before = at();
  stage.setTimeScale(0);
  // Stepped in real seconds, because game time stands still at time scale 0.
  stage.stepSeconds(2);
  EXPECT_EQ(at(), before);
}

}  // namespace
}  // namespace hush
