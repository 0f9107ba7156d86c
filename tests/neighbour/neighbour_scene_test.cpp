// The neighbour's content in the shipped game scene: every level gives him a route he can set up
// on, starting where the level places him; trigger volumes do not stop his sight; every hiding
// spot's point lies inside its volume and its button hides there.
#include <gtest/gtest.h>

#include <cmath>

#include "house/p_layer_hiding.h"
#include "level/progress_keys.h"
#include "neighbour/neighbour_controller.h"
#include "platform/navigation.h"
#include "platform/physics.h"
#include "platform/ui.h"
#include "support/stage.h"

namespace hush {
namespace {

class NeighbourLevel : public ::testing::TestWithParam<int32_t> {};

TEST_P(NeighbourLevel, SetsUpOnARouteFromHisStartPointAndWalksItWithoutAnError) {
  int32_t level = GetParam();
  test::Stage stage;
  stage.prefs().setInt(progress::kLevel, level);
  stage.load("MainGame");
  stage.call("ButtonControls.OkPressed");  // as the objective panel's OK does
  stage.stepFrames(1);
  auto& nc = stage.component<NeighbourController>("Neighbour");
  ASSERT_TRUE(nc.ready());
  EXPECT_GE(nc.wps.size(), 2u);
  GameObject* start =
      stage.tryObject("ScriptManager.levels[" + std::to_string(level - 1) + "]/NeighbourStartPoint");
  ASSERT_TRUE(start);
  EXPECT_LT(Vec3::distance(start->position(), nc.wps[0]->position()), 0.01f) << "his start is on his route";
  // Every waypoint where he can stand: on the mesh, clear of walls and furniture by his radius,
  // so that he reaches it rather than stopping short.
  for (auto& wp : nc.wps) {
    Vec3 onMesh;
    ASSERT_TRUE(stage.world().navigation().samplePosition(wp->position(), 1, &onMesh)) << wp->path();
    Vec3 off = onMesh - wp->position();
    EXPECT_LT(std::hypot(off.x, off.z), 0.05f) << wp->path() << " is off the mesh";
  }
  // Nobody near him: he walks his whole round and comes back to where he began.
  stage.object("Player").setPosition({0, 0, -60});
  GameObject& him = stage.object("Neighbour");
  float farthest = 0;
  for (int i = 0; i < 60 * 40; ++i) {
    stage.stepFrames(1);
    farthest = std::max(farthest, Vec3::distance(him.position(), nc.wps[0]->position()));
  }
  EXPECT_GT(farthest, 3) << "he walked his round";
  EXPECT_FALSE(nc.caught);
  EXPECT_TRUE(nc.canPatrol);
}

INSTANTIATE_TEST_SUITE_P(Levels, NeighbourLevel, ::testing::Range(1, 11));

// Across the storeys of the house: a standing player on the stairs is noticed; the neighbour runs
// round by the stairs, up or down the ramp, upright all the way (his look at a player below or
// above him keeps only its heading), and catches him. Through the floor, within 3 m but a storey
// apart, neither notices the other.
TEST(NeighbourAcrossHeights, NoticesOnTheStairsNotThroughTheFloorAndChasesUprightToTheCatch) {
  struct Case {
    const char* name;
    Vec3 neighbour, player;
    bool noticed;
  };
  const Case cases[] = {
      {"in the corridor, the player in the basement below", {5.5f, 0, -0.3f}, {5.5f, -2.6f, -1.0f}, false},
      {"in the basement, the player in the corridor above", {5.5f, -2.6f, -1.0f}, {5.5f, 0, -0.3f}, false},
      {"at the ramp's foot, the player up the ramp", {1.5f, -2.6f, -5.6f}, {1.5f, -0.7f, -2.2f}, true},
      {"on the landing, the player at the ramp's foot", {1.5f, 0, -1.6f}, {1.5f, -2.6f, -4.2f}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::Stage stage;
    stage.prefs().setInt(progress::kLevel, 7);
    stage.load("MainGame");
    stage.call("ButtonControls.OkPressed");
    stage.stepFrames(1);
    auto& nc = stage.component<NeighbourController>("Neighbour");
    GameObject& him = stage.object("Neighbour");
    GameObject& player = stage.object("Player");
    him.setPosition(c.neighbour);
    player.setPosition(c.player);
    stage.stepFrames(1);
    if (!c.noticed) {
      // He walks on along his route, which takes him away from the spot in a few steps.
      for (int i = 0; i < 60 * 3; ++i) {
        stage.stepFrames(1);
        ASSERT_TRUE(nc.canPatrol) << "noticed through the floor";
      }
      EXPECT_FALSE(nc.caught);
      EXPECT_FALSE(stage.logged("stop"));
      continue;
    }
    ASSERT_FALSE(nc.canPatrol) << "noticed";
    float lowest = him.position().y, highest = lowest, worstTilt = 0;
    for (int i = 0; i < 60 * 20 && !nc.caught; ++i) {
      stage.stepFrames(1);
      if (nc.caught) break;
      ASSERT_FALSE(nc.canPatrol) << "lost at " << him.position().x << ", " << him.position().y << ", "
                                 << him.position().z;
      Vec3 e = him.localEulerAngles();
      for (float a : {e.x, e.z}) worstTilt = std::max(worstTilt, std::min(std::fabs(a), std::fabs(360 - a)));
      lowest = std::min(lowest, him.position().y);
      highest = std::max(highest, him.position().y);
    }
    EXPECT_TRUE(nc.caught);
    EXPECT_LT(worstTilt, 1e-3f) << "he leaned toward the player";
    EXPECT_GT(highest - lowest, 1) << "he took the stairs";
    EXPECT_LT(Vec3::distance(him.position(), player.position()), nc.caughtRange + 0.1f);
  }
}

// His agent climbs out of the basement from every side of it, and down again, on the ramp's
// surface: from the east the way bends round the ramp's side at its foot, where a corner stands a
// little above the floor, and goes up the ramp near its east edge.
TEST(NeighbourScene, HisAgentTakesTheStairsFromEverySideOfTheBasement) {
  const Vec3 landing{1.5f, 0, -1.5f};
  const Vec3 basement[] = {
      {6.5f, -2.6f, -1.5f}, {7, -2.6f, -4.5f}, {6.5f, -2.6f, 0.2f}, {4.5f, -2.6f, -3}, {3, -2.6f, -5.4f}};
  for (Vec3 from : basement)
    for (bool up : {true, false}) {
      SCOPED_TRACE(testing::Message() << (up ? "up from " : "down to ") << from.x << ", " << from.z);
      test::Stage stage;
      stage.prefs().setInt(progress::kLevel, 7);
      stage.load("MainGame");
      stage.call("ButtonControls.OkPressed");
      stage.stepFrames(1);
      stage.object("Player").setPosition({0, 0, -60});
      stage.component<NeighbourController>("Neighbour").setEnabled(false);
      auto& agent = stage.component<NavMeshAgent>("Neighbour");
      GameObject& him = stage.object("Neighbour");
      Vec3 to = up ? landing : from;
      him.setPosition(up ? from : landing);
      stage.stepFrames(1);
      agent.speed = 4;
      agent.resume();
      agent.setDestination(to);
      // Under 4 s at his running speed; on the mesh, at its height, all the way.
      float offMesh = 0;
      for (int f = 0; f < 8 * 60; ++f) {
        stage.stepFrames(1);
        Vec3 onMesh;
        ASSERT_TRUE(stage.world().navigation().samplePosition(him.position(), 0.5f, &onMesh));
        offMesh = std::max(offMesh, Vec3::distance(onMesh, him.position()));
      }
      EXPECT_LT(offMesh, 0.1f) << "he left the mesh's surface";
      EXPECT_LT(std::hypot(him.position().x - to.x, him.position().z - to.z), 0.5f)
          << "stood at " << him.position().x << ", " << him.position().y << ", " << him.position().z;
      EXPECT_NEAR(him.position().y, to.y, 0.3f);
    }
}

TEST(NeighbourScene, EveryTriggerVolumeIsOnTheLayerThatSightRaysIgnore) {
  test::Stage stage;
  stage.load("MainGame");
  int triggers = 0;
  for (Component* c : stage.world().componentsOfClass("BoxCollider")) {
    auto* collider = static_cast<Collider*>(c);
    if (!collider->isTrigger) continue;
    ++triggers;
    EXPECT_EQ(collider->gameObject().layer(), kIgnoreRaycastLayer) << collider->gameObject().path();
  }
  EXPECT_GT(triggers, 10);
}

TEST(NeighbourScene, EveryHidingSpotHidesInsideItsOwnVolumeWithItsOwnButton) {
  test::Stage stage;
  stage.load("MainGame");
  auto spots = stage.world().componentsOfClass("PLayerHiding");
  EXPECT_GE(spots.size(), 3u);
  for (Component* c : spots) {
    auto& spot = static_cast<PLayerHiding&>(*c);
    GameObject& o = spot.gameObject();
    SCOPED_TRACE(o.path());
    auto* volume = o.component<BoxCollider>();
    ASSERT_TRUE(volume && volume->isTrigger);
    EXPECT_EQ(o.layer(), kIgnoreRaycastLayer);
    ASSERT_TRUE(spot.hidingSpot && spot.btnHide && spot.player);
    Vec3 local = o.rotation().inverse() * (spot.hidingSpot->position() - o.position()) - volume->center;
    EXPECT_LE(std::fabs(local.x), volume->size.x / 2);
    EXPECT_LE(std::fabs(local.y), volume->size.y / 2);
    EXPECT_LE(std::fabs(local.z), volume->size.z / 2);
    auto* button = spot.btnHide->component<Button>();
    ASSERT_TRUE(button);
    ASSERT_EQ(button->onClick.size(), 1u);
    EXPECT_EQ(button->onClick[0].target.get(), &o);
    EXPECT_EQ(button->onClick[0].operation, "HidingToggle");
    EXPECT_FALSE(spot.btnHide->activeSelf()) << "shown only by its volume";
    EXPECT_FALSE(spot.playerControls.empty());
  }
}

}  // namespace
}  // namespace hush
