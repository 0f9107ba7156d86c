// The loading screen's walking figure: it stands for 3 s at "Waypoint 5" or "Waypoint 6", exactly
// those names, and then heads for the last waypoint.
#include "story/loading_neighbour_walk.h"

#include <gtest/gtest.h>

#include "support/stage.h"

namespace hush {
namespace {

// The figure walks from the origin along +Z at 2 units a second: the probe waypoint at z = 4
// (its trigger from z = 3.5), then the last at z = 10.
std::string scene() {
  return R"({"objects": [
    {"name": "Path", "components": [{"class": "WaypointPath", "waypoints": ["Path/First", "Path/Probe", "Path/Last"]}],
     "children": [
       {"name": "First", "position": [0, 0, 1]},
       {"name": "Probe", "position": [0, 0, 4], "components": [{"class": "BoxCollider", "isTrigger": true, "size": [1, 1, 1]}]},
       {"name": "Last", "position": [0, 0, 10]}]},
    {"name": "Figure", "components": [
      {"class": "Animator", "bools": ["walk"], "transitions": ["Idle -> Walk : walk", "Walk -> Idle : !walk"]},
      {"class": "Rigidbody", "isKinematic": true, "useGravity": false},
      {"class": "SphereCollider", "isTrigger": true, "radius": 0.1},
      {"class": "PathMover", "path": "Path", "speed": 2},
      {"class": "LoadingNeighbourWalk", "path": "Path"}]}
  ]})";
}

struct NameCase {
  const char* name;
  bool stops;
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << "'" << c.name << "'"; }

class FigureTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(FigureTest, StandsThreeSecondsOnlyAtWaypointFiveOrSixThenHeadsForTheLastWaypoint) {
  test::Stage stage;
  stage.setStep(1.0 / 128);
  // The probe is given the name under test after the load: a path cannot hold every one of them.
  stage.loadJson(scene());
  stage.object("Path/Probe").setName(GetParam().name);
  Animator& anim = stage.component<Animator>("Figure");
  auto& mover = stage.component<PathMover>("Figure");
  EXPECT_TRUE(anim.getBool("walk"));
  stage.stepGameSeconds(2.5);
  GameObject& figure = stage.object("Figure");
  if (!GetParam().stops) {
    EXPECT_TRUE(anim.getBool("walk"));
    EXPECT_GT(figure.position().z, 4.5f) << "walked straight past";
    return;
  }
  EXPECT_FALSE(anim.getBool("walk"));
  EXPECT_FALSE(mover.moving());
  float stoodAt = figure.position().z;
  // The trigger is entered at z = 3.4 (its edge less the figure's radius), 1.7 s after the start.
  EXPECT_NEAR(stoodAt, 3.4f, 0.05f) << "stopped where the trigger was entered";
  stage.stepGameSeconds(2.15);
  EXPECT_FALSE(anim.getBool("walk"));
  EXPECT_EQ(figure.position().z, stoodAt);
  stage.stepGameSeconds(0.1);
  EXPECT_TRUE(anim.getBool("walk"));
  EXPECT_EQ(mover.currentWaypoint, 2);
  stage.stepGameSeconds(1);
  EXPECT_GT(figure.position().z, stoodAt + 1.5f) << "on toward the last waypoint";
}

INSTANTIATE_TEST_SUITE_P(Names, FigureTest,
                         ::testing::Values(NameCase{"Waypoint 5", true}, NameCase{"Waypoint 6", true},
                                           NameCase{"Waypoint 50", false}, NameCase{"Waypoint 4", false},
                                           NameCase{"waypoint 5", false}, NameCase{"Waypoint  5", false},
                                           NameCase{" Waypoint 5", false}, NameCase{"Waypoint 5 ", false},
                                           NameCase{"Waypoint5", false}, NameCase{"WAYPOINT 6", false}));

}  // namespace
}  // namespace hush
