// The neighbour: noticing by distance, crouch and sight; the chase and its ranges; the patrol
// with its pauses at both ends; the catch sequence; level 10's tuning; bad scene data.
#include "neighbour/neighbour_controller.h"

#include <gtest/gtest.h>

#include <functional>

#include "level/progress_keys.h"
#include "level/script_manager.h"
#include "support/stage.h"

namespace hush {
namespace {

// The neighbour stands at the origin (level 2's single waypoint) or walks the line W0-W1-W2 along
// +X (level 1). The player is placed along +Z; the obstacles sit between at z = 1.5.
const char* kScene = R"({
  "assets": {"clips": {"shout": {"length": 1}, "die": {"length": 2.5}, "result": {"length": 4}}},
  "objects": [
    {"name": "GameManager", "components": [
      {"class": "ScriptManager", "player": "Player", "neighbour": "Neighbour", "fpsCam": "Player/Cam",
       "levelFailedContainer": "UI/Failed", "gameUIContainer": "UI/Game", "bloodImage": "UI/Blood",
       "dieSound": "die", "levelResultSound": "result",
       "levels": ["Level", "Level", "Level", "Level", "Level", "Level", "Level", "Level", "Level", "Level"]},
      {"class": "AudioSource"}]},
    {"name": "UI", "children": [{"name": "Game"}, {"name": "Failed", "active": false},
                                {"name": "Blood", "active": false}]},
    {"name": "Floor", "position": [10, -0.5, 10], "components": [{"class": "BoxCollider", "size": [40, 1, 40]}]},
    {"name": "Obstacles", "children": [
      {"name": "Wall", "active": false, "position": [0, 2, 1.5],
       "components": [{"class": "BoxCollider", "size": [4, 4, 0.2]}]},
      {"name": "Door", "active": false, "position": [0, 0, 1.5],
       "components": [{"class": "Rigidbody", "isKinematic": true, "useGravity": false}],
       "children": [{"name": "Leaf", "position": [0, 1.1, 0],
                     "components": [{"class": "BoxCollider", "size": [1, 2.2, 0.05]}]}]},
      {"name": "Volume", "active": false, "layer": 2, "position": [0, 1, 1.5],
       "components": [{"class": "BoxCollider", "isTrigger": true, "size": [4, 2, 1]}]},
      {"name": "Ceiling", "active": false, "position": [0, 2.45, 0],
       "components": [{"class": "BoxCollider", "size": [8, 0.3, 8]}]}]},
    {"name": "Player", "tag": "Player", "position": [0, 0, -60], "components": [
      {"class": "FpsInputReader"}, {"class": "FpsBodyWalker"},
      {"class": "Rigidbody", "isKinematic": true, "useGravity": false},
      {"class": "CapsuleCollider", "radius": 0.4, "height": 2, "center": [0, 1, 0]}],
     "children": [{"name": "Cam", "position": [0, 1.6, 0],
                   "components": [{"class": "FpsCameraLook", "body": "Player"}]}]},
    {"name": "Neighbour", "tag": "Chacha", "active": false, "components": [
      {"class": "NeighbourController", "target": "Player", "GM": "GameManager", "cam": "Player/Cam",
       "rayOrigin": "Neighbour/Head", "stopThereClip": "shout",
       "wayPointsMainObject": ["Waypoints/Line", "Waypoints/Single", "Waypoints/Empty", "Waypoints/Single",
         "Waypoints/Single", "Waypoints/Single", "Waypoints/Single", "Waypoints/Single", "Waypoints/Single",
         "Waypoints/Single"]},
      {"class": "NavMeshAgent"},
      {"class": "Animator", "bools": ["walk", "run"], "triggers": ["punch", "hit"],
       "transitions": ["Idle -> Walk : walk", "Idle -> Run : run", "Walk -> Run : run", "Walk -> Idle : !walk",
                       "Run -> Walk : !run, walk", "Run -> Idle : !run, !walk", "* -> Punch : punch"]},
      {"class": "AudioSource"},
      {"class": "Rigidbody", "isKinematic": true, "useGravity": false},
      {"class": "CapsuleCollider", "radius": 0.4, "height": 2, "center": [0, 1, 0]}],
     "children": [{"name": "Head", "position": [0, 1.7, 0]}]},
    {"name": "Level", "active": false,
     "children": [{"name": "NeighbourStart", "tag": "NeighbourStartPoint", "position": [0, 0, 0]}]},
    {"name": "Waypoints", "children": [
      {"name": "Line", "children": [{"name": "W0", "position": [0, 0, 0]}, {"name": "W1", "position": [10, 0, 0]},
                                    {"name": "W2", "position": [20, 0, 0]}]},
      {"name": "Single", "children": [{"name": "Only", "position": [0, 0, 0]}]},
      {"name": "Empty"}]}
  ]})";

class NeighbourTest : public ::testing::Test {
 protected:
  // Loads the scene for `level`, lets `tweak` change it before the neighbour is switched on, then
  // starts the level as the OK button does and runs the neighbour's first frame.
  void begin(int32_t level, const std::function<void()>& tweak = {}) {
    stage.prefs().setInt(progress::kLevel, level);
    stage.loadJson(kScene);
    if (tweak) tweak();
    stage.call("ScriptManager.StartLevel");
    stage.stepFrames(1);
  }
  NeighbourController& nc() { return stage.component<NeighbourController>("Neighbour"); }
  ScriptManager& manager() { return stage.component<ScriptManager>("GameManager"); }
  Animator& anim() { return stage.component<Animator>("Neighbour"); }
  NavMeshAgent& agent() { return stage.component<NavMeshAgent>("Neighbour"); }
  GameObject& neighbour() { return stage.object("Neighbour"); }
  GameObject& player() { return stage.object("Player"); }
  // The player `d` ahead of the neighbour along +Z (from wherever the neighbour stands).
  void placePlayer(float d) { player().setPosition(neighbour().position() + Vec3{0, 0, d}); }
  bool chasing() { return !nc().canPatrol; }

  test::Stage stage;
};

// ---- noticing and catching, one frame after the player is placed

struct NoticeCase {
  const char* name;
  float distance;
  const char* obstacle;  // switched on between them, or null
  bool crouched;
  const char* ended;  // "complete", "failed" or null
  float caughtRange;
  bool chases, caught;
  const char* rayHit;  // the name the sight ray logs, or null when no ray is cast
};

void PrintTo(const NoticeCase& c, std::ostream* os) { *os << c.name; }

class NeighbourNotice : public NeighbourTest, public ::testing::WithParamInterface<NoticeCase> {};

TEST_P(NeighbourNotice, DecidesByDistanceCrouchLevelStateAndSight) {
  const NoticeCase& c = GetParam();
  begin(2, [&] { stage.object("Neighbour").component<NeighbourController>()->caughtRange = c.caughtRange; });
  if (c.obstacle) stage.object(std::string("Obstacles/") + c.obstacle).setActive(true);
  player().component<FpsBodyWalker>()->crouched = c.crouched;
  if (c.ended)
    stage.call(std::string("ScriptManager.") +
               (std::string(c.ended) == "complete" ? "LevelComplete" : "LevelFailed"));
  size_t logBefore = stage.lines().size();
  placePlayer(c.distance);
  stage.stepFrames(1);

  EXPECT_EQ(chasing(), c.chases);
  EXPECT_EQ(nc().caught, c.caught);
  std::vector<std::string> rayLines;
  for (size_t i = logBefore; i < stage.lines().size(); ++i) {
    const std::string& line = stage.lines()[i];
    if (line == "Player" || line == "Wall" || line == "Door" || line == "Leaf" || line == "Volume")
      rayLines.push_back(line);
  }
  const DebugDraw& lines = stage.world().debugDraw();
  if (c.rayHit) {
    EXPECT_EQ(rayLines, std::vector<std::string>{c.rayHit});
    // The ray drawn red from the head, as cast (he may have walked a step since).
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_LT(Vec3::distance(lines[0].start, stage.object("Neighbour/Head").position()), 0.1f);
    EXPECT_EQ(lines[0].color, Color::red());
    EXPECT_NEAR(Vec3::distance(lines[0].start, lines[0].end), NeighbourController::kSightLength, 1e-3f);
  } else {
    EXPECT_TRUE(rayLines.empty()) << "no ray is cast";
    EXPECT_EQ(lines.size(), 0u);
  }
  EXPECT_EQ(stage.logged("stop"), c.chases && !c.caught);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NeighbourNotice,
    ::testing::Values(
        NoticeCase{"CloserThanThreeBehindAWall", 2.5f, "Wall", false, nullptr, 1, true, false, nullptr},
        NoticeCase{"InCatchRangeOutOfSight", 4, "Wall", false, nullptr, 5, false, true, "Wall"},
        NoticeCase{"InCatchRangeInSight", 4, nullptr, false, nullptr, 5, true, true, "Player"},
        NoticeCase{"InRangeInSight", 7, nullptr, false, nullptr, 5, true, false, "Player"},
        NoticeCase{"InRangeBehindAWall", 7, "Wall", false, nullptr, 5, false, false, "Wall"},
        // The ray reports the door's body, not the leaf it struck.
        NoticeCase{"InRangeBehindADoorLeaf", 7, "Door", false, nullptr, 5, false, false, "Door"},
        NoticeCase{"InRangeThroughATriggerVolume", 7, "Volume", false, nullptr, 5, true, false, "Player"},
        NoticeCase{"BeyondTheNoticingRange", 9.5f, nullptr, false, nullptr, 5, false, false, nullptr},
        NoticeCase{"CrouchedInCatchRange", 1, nullptr, true, nullptr, 5, false, false, nullptr},
        NoticeCase{"CrouchedInSight", 7, nullptr, true, nullptr, 5, false, false, nullptr},
        NoticeCase{"LevelComplete", 1, nullptr, false, "complete", 5, false, false, nullptr},
        NoticeCase{"LevelCompleteInSight", 7, nullptr, false, "complete", 5, false, false, nullptr},
        NoticeCase{"LevelFailed", 1, nullptr, false, "failed", 5, false, false, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- storeys: nearness and the catch need the two on one floor

// A player a metre aside and a storey up or down (2.8 m away, inside both 3 m and the default
// catch range of 5 m) is neither noticed nor caught through the floor between them; a step up
// the stairs is the same storey.
TEST_F(NeighbourTest, NearnessAndTheCatchDoNotReachThroughAFloor) {
  struct Case {
    const char* name;
    float height;
    const char* floorBetween;  // switched on, or null (the ground floor's slab is always there)
    bool noticed;
  };
  const Case cases[] = {
      {"upstairs, above the ceiling", 2.6f, "Ceiling", false},
      {"downstairs, under the floor", -2.6f, nullptr, false},
      {"up the stairs, the same storey", 1.3f, nullptr, true},
      {"level with him", 0, nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::Stage s;
    s.prefs().setInt(progress::kLevel, 2);
    s.loadJson(kScene);
    s.call("ScriptManager.StartLevel");
    s.stepFrames(1);
    if (c.floorBetween) s.object(std::string("Obstacles/") + c.floorBetween).setActive(true);
    auto& n = s.component<NeighbourController>("Neighbour");
    s.object("Player").setPosition(s.object("Neighbour").position() + Vec3{1, c.height, 0});
    s.stepFrames(2);
    EXPECT_EQ(n.caught, c.noticed);
    EXPECT_EQ(s.logged("level failed"), c.noticed);
    if (!c.noticed) {
      EXPECT_TRUE(n.canPatrol) << "no chase";
      EXPECT_FALSE(s.logged("stop"));
    }
  }
}

// ---- the chase's ranges and the shout

TEST_F(NeighbourTest, TheChaseHoldsOutToMaxRangeInSightAndOnlyCrouchingEndsItAtOnce) {
  // Standing still (run speed 0 and no headway limit in reach: the chase is checked for a few
  // frames at a time), so that only the player's moves change the distance.
  begin(2, [&] {
    auto* c = stage.object("Neighbour").component<NeighbourController>();
    c->runSpeed = 0;
    c->caughtRange = 1;
  });
  placePlayer(8);
  stage.stepFrames(1);
  ASSERT_TRUE(chasing());
  EXPECT_EQ(nc().followRange, 15);
  EXPECT_EQ(agent().speed, 0);
  EXPECT_TRUE(anim().getBool("run"));
  EXPECT_FALSE(anim().getBool("walk"));
  EXPECT_EQ(stage.component<AudioSource>("Neighbour").clip->name, "shout");
  EXPECT_TRUE(stage.component<AudioSource>("Neighbour").isPlaying());

  placePlayer(14.5f);
  stage.stepFrames(30);
  EXPECT_TRUE(chasing()) << "kept out to maxFollowRange";
  EXPECT_EQ(nc().unseenFor, 0);

  // Out of sight at 3 or more, or out of range: the chase goes on toward where he was last seen.
  stage.object("Obstacles/Wall").setActive(true);
  Vec3 seenAt = player().position();
  placePlayer(8);
  stage.stepFrames(20);
  EXPECT_TRUE(chasing());
  EXPECT_LT(Vec3::distance(agent().destination(), seenAt), 0.01f) << "he runs to where he saw him";
  EXPECT_NEAR(nc().unseenFor, 20 / 60.0f, 1e-3f);
  stage.object("Obstacles/Wall").setActive(false);
  placePlayer(15.5f);
  stage.stepFrames(5);
  EXPECT_TRUE(chasing());
  EXPECT_GT(nc().unseenFor, 0);
  // Seen again: the chase goes on, toward him, without a second shout.
  placePlayer(8);
  stage.stepFrames(1);
  EXPECT_TRUE(chasing());
  EXPECT_EQ(nc().unseenFor, 0);
  EXPECT_LT(Vec3::distance(agent().destination(), player().position()), 0.01f);
  EXPECT_EQ(stage.loggedCount("stop"), 1);

  // A crouch ends the chase at once and re-arms the shout, each time.
  for (int crouch = 1; crouch <= 2; ++crouch) {
    player().component<FpsBodyWalker>()->crouched = true;
    stage.stepFrames(5);
    EXPECT_FALSE(chasing());
    EXPECT_FALSE(nc().isSoundPlayed);
    EXPECT_EQ(nc().followRange, 9);
    EXPECT_TRUE(anim().getBool("walk"));
    EXPECT_FALSE(anim().getBool("run"));
    player().component<FpsBodyWalker>()->crouched = false;
    stage.stepFrames(1);
    EXPECT_TRUE(chasing());
    EXPECT_EQ(stage.loggedCount("stop"), 1 + crouch);
  }
  EXPECT_EQ(stage.component<AudioSource>("Neighbour").playCount(), 3);
}

// How a chase of a player who slips out of his senses ends: where he looked for him, after the
// grace time, or where he can get no closer; and a player who stays is caught.
TEST_F(NeighbourTest, ALostPlayerIsLookedForWhereHeWasSeenForTheGraceTimeAndNoLonger) {
  struct Case {
    const char* name;
    float loseSightSeconds, runSpeed;
    bool playerStays;         // else he steps behind the wall as soon as the chase begins
    float endsBy, endsAfter;  // seconds into the chase; endsBy 0: he catches the player
    bool walksOn;             // after the end he notices nobody for a while
  };
  const Case cases[] = {
      {"a player who stays behind the wall is caught", 10, 4, true, 0, 0, false},
      {"nobody where he saw him: given up there", 10, 4, false, 2.6f, 1.2f, false},
      {"grace time over on the way", 1, 4, false, 1.1f, 0.95f, false},
      {"he can get no closer", 10, 0, false, 1.1f, 0.95f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::Stage s;
    s.prefs().setInt(progress::kLevel, 2);
    s.loadJson(kScene);
    auto& n = s.component<NeighbourController>("Neighbour");
    n.caughtRange = 1;
    n.loseSightSeconds = c.loseSightSeconds;
    n.runSpeed = c.runSpeed;
    s.call("ScriptManager.StartLevel");
    s.stepFrames(1);
    GameObject& p = s.object("Player");
    p.setPosition({0, 0, 8});
    s.stepFrames(1);
    ASSERT_FALSE(n.canPatrol);
    // The wall at z 1.5 cuts his sight; the player who leaves goes beyond his range.
    s.object("Obstacles/Wall").setActive(true);
    if (!c.playerStays) p.setPosition({0, 0, 30});
    double begun = s.clock().time();
    while (!n.canPatrol && !n.caught && s.clock().time() - begun < 12) s.stepFrames(1);
    double took = s.clock().time() - begun;
    if (c.endsBy == 0) {
      EXPECT_TRUE(n.caught) << "after " << took << " s";
      continue;
    }
    EXPECT_FALSE(n.caught);
    EXPECT_TRUE(n.canPatrol);
    EXPECT_LE(took, c.endsBy);
    EXPECT_GE(took, c.endsAfter);
    // Back on his round, the player in sight at 5 m again.
    s.object("Obstacles/Wall").setActive(false);
    p.setPosition(s.object("Neighbour").position() + Vec3{0, 0, 5});
    s.stepFrames(1);
    EXPECT_EQ(n.canPatrol, c.walksOn) << "noticed again at once";
    if (!c.walksOn) continue;
    s.stepGameSeconds(NeighbourController::kWalkOnSeconds + 0.1);
    p.setPosition(s.object("Neighbour").position() + Vec3{0, 0, 5});
    s.stepFrames(1);
    EXPECT_FALSE(n.canPatrol) << "noticed again once he has walked on";
  }
}

TEST_F(NeighbourTest, AChaseRunsAtRunSpeedFacingThePlayerUprightAndCatchesHimAtTheCatchRange) {
  begin(2);
  player().setPosition({3, 0, 6});  // 6.7 away, off to one side
  stage.stepFrames(1);
  ASSERT_TRUE(chasing());
  EXPECT_EQ(agent().speed, 4);
  Vec3 e = neighbour().localEulerAngles();
  EXPECT_NEAR(e.x, 0, 1e-3);
  EXPECT_NEAR(e.z, 0, 1e-3);
  Vec3 facing = neighbour().forward();
  Vec3 toPlayer = (player().position() - neighbour().position()).normalized();
  EXPECT_GT(Vec3::dot(facing, toPlayer), 0.999f);
  stage.stepGameSeconds(2);
  EXPECT_TRUE(nc().caught);
  EXPECT_NEAR(Vec3::distance(neighbour().position(), player().position()), 5, 0.1);
}

// ---- the catch

TEST_F(NeighbourTest, TheCatchStopsEverythingInOrderAndEndsInTheFailedScreen) {
  begin(2);
  stage.object("Obstacles/Wall").setActive(true);
  placePlayer(4);  // out of sight, yet within the catch range
  FpsInputReader& input = *player().component<FpsInputReader>();
  input.moveX = 0.5f;
  input.moveY = 1;
  input.sprintHold = true;
  Vec3 caughtAt = neighbour().position();
  stage.stepFrames(1);

  ASSERT_TRUE(nc().caught);
  EXPECT_TRUE(agent().isStopped());
  EXPECT_FALSE(input.enabled());
  EXPECT_EQ(input.moveX, 0);
  EXPECT_EQ(input.moveY, 0);
  EXPECT_FALSE(input.sprintHold);
  EXPECT_FALSE(anim().getBool("run"));
  EXPECT_EQ(anim().triggerCount("punch"), 1);
  EXPECT_EQ(anim().state, "Punch");
  FpsCameraLook& look = stage.component<FpsCameraLook>("Player/Cam");
  EXPECT_FALSE(look.enabled());
  GameObject& cam = stage.object("Player/Cam");
  EXPECT_GT(Vec3::dot(cam.forward(), (caughtAt - cam.position()).normalized()), 0.999f)
      << "the camera faces the neighbour";
  EXPECT_TRUE(manager().levelfailed);
  EXPECT_TRUE(stage.logged("level failed"));
  EXPECT_EQ(stage.component<AudioSource>("GameManager").clip->name, "die");
  EXPECT_TRUE(stage.active("UI/Blood"));

  // Caught out of sight, the frame's patrol step does not send him on down his path.
  stage.stepGameSeconds(1.1);
  EXPECT_EQ(neighbour().position(), caughtAt);
  EXPECT_FALSE(stage.active("UI/Failed"));
  stage.stepGameSeconds(0.15);
  EXPECT_TRUE(stage.active("UI/Failed"));
  EXPECT_FALSE(neighbour().activeSelf());
  EXPECT_EQ(stage.component<AudioSource>("GameManager").clip->name, "result");
  EXPECT_EQ(stage.loggedCount("level failed"), 1) << "one catch only";
  EXPECT_FALSE(stage.savedPref(progress::unlockKey(3)).has_value());
}

// ---- the patrol

TEST_F(NeighbourTest, PatrolPausesThreeSecondsAtBothEndsOnlyAndWalksBackAndForth) {
  stage.setStep(1.0 / 100);
  begin(1);
  EXPECT_LT(Vec3::distance(neighbour().position(), {0, 0, 0}), 0.01f) << "placed on the first waypoint";
  struct Pause {
    double began = 0, ended = -1;
    Vec3 at;
  };
  std::vector<Pause> pauses;
  std::vector<int32_t> targets{nc().currentPoint};
  bool wasWaiting = false;
  for (int frame = 0; frame < 4000; ++frame) {  // 40 s
    stage.stepFrames(1);
    if (nc().currentPoint != targets.back()) targets.push_back(nc().currentPoint);
    if (nc().startWait && !wasWaiting) pauses.push_back({stage.clock().time(), -1, neighbour().position()});
    if (!nc().startWait && wasWaiting) pauses.back().ended = stage.clock().time();
    if (nc().startWait) {
      EXPECT_TRUE(agent().isStopped());
      EXPECT_FALSE(anim().getBool("walk"));
      EXPECT_EQ(agent().speed, 2);
    } else if (!wasWaiting) {  // the pause ends after the frame's updates
      EXPECT_TRUE(anim().getBool("walk"));
    }
    wasWaiting = nc().startWait;
  }
  ASSERT_GE(pauses.size(), 3u);
  const float ends[] = {20, 0, 20};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(pauses[i].at.x, ends[i], 0.6f) << "only at the ends";
    EXPECT_NEAR(pauses[i].ended - pauses[i].began, 3, 0.011);
  }
  EXPECT_EQ(pauses.size(), 3u);
  // Standing on the first waypoint he heads for 1 at once, then 2, back down 1, 0, and up again.
  EXPECT_EQ(std::vector<int32_t>(targets.begin(), targets.begin() + 6),
            (std::vector<int32_t>{1, 2, 1, 0, 1, 2}));
  // A 3 s pause, then 20 m at 2 m/s less the 0.5 m arrival range at each end.
  EXPECT_NEAR(pauses[1].began - pauses[0].began, 3 + 19 / 2.0, 0.3);
}

TEST_F(NeighbourTest, AChaseDuringAPauseLeavesItRunningAndHeStandsUntilItsThreeSecondsAreOver) {
  begin(1, [&] {
    auto* c = stage.object("Neighbour").component<NeighbourController>();
    c->runSpeed = 0;
    c->caughtRange = 1;
  });
  for (int i = 0; i < 2000 && !nc().startWait; ++i) stage.stepFrames(1);
  ASSERT_TRUE(nc().startWait);
  double pauseBegan = stage.clock().time();
  Vec3 standing = neighbour().position();

  placePlayer(6);
  stage.stepGameSeconds(1);
  EXPECT_TRUE(chasing());
  EXPECT_TRUE(nc().startWait) << "the pause routine runs on";
  EXPECT_TRUE(anim().getBool("run"));

  player().setPosition({0, 0, -60});
  stage.stepFrames(1);
  EXPECT_FALSE(chasing());
  EXPECT_FALSE(anim().getBool("walk"));
  EXPECT_TRUE(anim().getBool("run")) << "a pause step leaves run as the chase set it";
  EXPECT_TRUE(agent().isStopped());
  stage.stepGameSeconds(pauseBegan + 2.9 - stage.clock().time());
  EXPECT_TRUE(nc().startWait);
  EXPECT_LT(Vec3::distance(neighbour().position(), standing), 1e-3f);
  stage.stepGameSeconds(0.2);
  EXPECT_FALSE(nc().startWait);
  stage.stepGameSeconds(1);
  EXPECT_TRUE(anim().getBool("walk"));
  EXPECT_GT(Vec3::distance(neighbour().position(), standing), 0.5f) << "walking on to waypoint 1";
}

TEST_F(NeighbourTest, ASingleWaypointKeepsHimThereWithoutAPause) {
  begin(2);
  for (int i = 0; i < 1200; ++i) {
    stage.stepFrames(1);
    ASSERT_FALSE(nc().startWait);
  }
  EXPECT_EQ(nc().currentPoint, 0);
  EXPECT_LT(Vec3::distance(neighbour().position(), {0, 0, 0}), 1e-4f);
}

// ---- level 10

TEST_F(NeighbourTest, LevelTenNoticesFromElevenChasesOutToTwentyFiveAtFive) {
  for (int32_t level : {9, 10}) {
    SCOPED_TRACE(level);
    test::Stage s;
    s.prefs().setInt(progress::kLevel, level);
    s.loadJson(kScene);
    s.component<NeighbourController>("Neighbour").caughtRange = 1;
    s.call("ScriptManager.StartLevel");
    s.stepFrames(1);
    auto& c = s.component<NeighbourController>("Neighbour");
    auto& p = s.object("Player");
    p.setPosition({0, 0, 10});
    s.stepFrames(1);
    EXPECT_EQ(!c.canPatrol, level == 10) << "noticed at 10";
    if (level != 10) continue;
    EXPECT_EQ(s.component<NavMeshAgent>("Neighbour").speed, 5);
    EXPECT_EQ(c.followRange, 25);
    // Keep the player ahead of him: at 24 he is in his senses, at 26 he is out of them.
    p.setPosition(s.object("Neighbour").position() + Vec3{0, 0, 24});
    s.stepFrames(1);
    EXPECT_FALSE(c.canPatrol);
    EXPECT_EQ(c.unseenFor, 0);
    p.setPosition(s.object("Neighbour").position() + Vec3{0, 0, 26});
    s.stepFrames(1);
    EXPECT_GT(c.unseenFor, 0);
  }
}

// ---- bad scene data

struct BadDataCase {
  const char* name;
  int32_t level;
  std::function<void(test::Stage&)> spoil;
  const char* says;
};

void PrintTo(const BadDataCase& c, std::ostream* os) { *os << c.name; }

class NeighbourBadData : public NeighbourTest, public ::testing::WithParamInterface<BadDataCase> {};

TEST_P(NeighbourBadData, IsOneErrorNamingHimAndHeStaysIdle) {
  const BadDataCase& c = GetParam();
  stage.expectError(std::string("Neighbour: NeighbourController: ") + c.says);
  begin(c.level, [&] { c.spoil(stage); });
  placePlayer(1);
  stage.stepGameSeconds(2);
  EXPECT_FALSE(nc().ready());
  EXPECT_FALSE(nc().caught);
  EXPECT_FALSE(manager().levelfailed);
  EXPECT_LT(Vec3::distance(neighbour().position(), {0, 0, 0}), 1e-4f);
  EXPECT_EQ(stage.log().errors().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NeighbourBadData,
    ::testing::Values(
        BadDataCase{"EmptyWaypointParent", 3, [](test::Stage&) {},
                    "waypoint parent Waypoints/Empty has no waypoints"},
        BadDataCase{"LevelBeyondTheWaypointParents", 2,
                    [](test::Stage& s) {
                      s.component<NeighbourController>("Neighbour").wayPointsMainObject.resize(1);
                    },
                    "level 2 has no entry in wayPointsMainObject (1 to 1)"},
        BadDataCase{"UnassignedWaypointParent", 2,
                    [](test::Stage& s) {
                      s.component<NeighbourController>("Neighbour").wayPointsMainObject[1] = nullptr;
                    },
                    "wayPointsMainObject[1] is not assigned"},
        BadDataCase{"CurrentPointOutsideTheWaypoints", 1,
                    [](test::Stage& s) { s.component<NeighbourController>("Neighbour").currentPoint = 3; },
                    "currentPoint 3 is not one of the 3 waypoints"},
        BadDataCase{"NegativeCurrentPoint", 1,
                    [](test::Stage& s) { s.component<NeighbourController>("Neighbour").currentPoint = -1; },
                    "currentPoint -1 is not one of the 3 waypoints"},
        BadDataCase{"NoAgent", 2,
                    [](test::Stage& s) { s.world().destroy(s.component<NavMeshAgent>("Neighbour")); },
                    "no NavMeshAgent on the neighbour"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace hush
