// The spawner: when the enemies of each streak come out and where, the hunt flag they get, and a
// hunting enemy walking to the player.
#include "neighbour/generate_enemies.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/fps_kit.h"
#include "platform/navigation.h"
#include "support/stage.h"

namespace hush {
namespace {

// Knobs of the spawner scene. All of them end up in the scene text, so the values here decide a
// run, not whatever the component defaults to. The streak cases fill the struct by position, so
// field order matters: {3, 3, 10} means three points, three later streaks and 10 s between them.
struct SpawnerSetup {
  int points = 3;
  int32_t totalStreak = 1;
  float timeforNext = 16;
  bool canHunt = false;
  bool templateHunts = false;
};

// Builds the stage's JSON: the spawn points have to exist as objects under "Spawns" and also be
// listed by path in the spawner, so both lists are built from the same count. With no points both
// come out as empty arrays.
std::string scene(const SpawnerSetup& s) {
  std::string points;
  for (int i = 0; i < s.points; ++i)
    points += std::string(i ? ", " : "") + "\"Spawns/P" + std::to_string(i) + "\"";
  std::string spawns;
  for (int i = 0; i < s.points; ++i)
    spawns += std::string(i ? ", " : "") + R"({"name": "P)" + std::to_string(i) + R"(", "position": [)" +
              std::to_string(5 * (i + 1)) + ", 0, 0]}";
  // The template is switched off, turned by 90 degrees and placed beyond the floor's edge (x runs
  // from -20 to 20), so a clone that kept its rotation or position would show up in the checks.
  return R"({"objects": [
    {"name": "Floor", "position": [0, -0.5, 20], "components": [{"class": "BoxCollider", "size": [40, 1, 50]}]},
    {"name": "Player", "tag": "Player", "position": [0, 0, 40]},
    {"name": "Enemy", "active": false, "position": [-30, 0, -30], "rotation": [0, 90, 0], "components": [
      {"class": "NavMeshAgent", "speed": 3.5},
      {"class": "FpsHuntingAI", "huntPlayer": )" +
         std::string(s.templateHunts ? "true" : "false") + R"(}]},
    {"name": "Second", "position": [0, 0, 20]},
    {"name": "Spawns", "children": [)" +
         spawns + R"(]},
    {"name": "Spawner", "components": [{"class": "GenerateEnemies", "spawnPoints": [)" +
         points + R"(], "ObjectToGenerate": "Enemy", "secondSpawn": "Second", "totalStreak": )" +
         std::to_string(s.totalStreak) + R"(, "timeforNext": )" + std::to_string(s.timeforNext) +
         R"(, "canHunt": )" + (s.canHunt ? "true" : "false") + R"(}]}]})";
}

struct Appearance {
  double at;  // seconds after the spawner started
  Vec3 where;
};

// Runs `seconds` of game time and notes each clone's first frame switched on.
std::vector<Appearance> watch(test::Stage& stage, double seconds) {
  double started = stage.clock().time();  // the spawner started in the load frame
  std::vector<Appearance> seen;
  std::vector<const GameObject*> known;
  while (stage.clock().time() - started < seconds) {
    stage.stepFrames(1);
    for (GameObject* o : stage.world().roots()) {
      // A clone counts from the first frame it is seen active, so the time noted is when it comes
      // out, even if it was created earlier.
      if (o->name() != "Enemy(Clone)" || !o->activeSelf()) continue;
      if (std::find(known.begin(), known.end(), o) != known.end()) continue;
      known.push_back(o);
      seen.push_back({stage.clock().time() - started, o->position()});
      EXPECT_EQ(o->rotation(), Quat::identity()) << "unturned, whatever the template";
    }
  }
  return seen;
}

struct StreakCase {
  const char* name;
  SpawnerSetup setup;
  double watchFor;
  std::vector<Appearance> expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of its
// raw bytes, so it must stay in the struct's namespace.
void PrintTo(const StreakCase& c, std::ostream* os) { *os << c.name; }

class GenerateEnemiesStreaks : public ::testing::TestWithParam<StreakCase> {};

TEST_P(GenerateEnemiesStreaks, BringEnemiesOutAtTheirTimesAndPlaces) {
  const StreakCase& c = GetParam();
  test::Stage stage;
  stage.setStep(1.0 / 100);
  stage.loadJson(scene(c.setup));
  auto seen = watch(stage, c.watchFor);
  // Fatal on purpose: the loop below indexes both lists by the same number.
  ASSERT_EQ(seen.size(), c.expected.size());
  for (size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE(i);
    // One 0.01 s step plus a little for rounding, since an enemy can only be seen at the end of a
    // frame.
    EXPECT_NEAR(seen[i].at, c.expected[i].at, 0.011);
    EXPECT_LT(Vec3::distance(seen[i].where, c.expected[i].where), 1e-4f);
  }
}

// Must agree with the positions scene() writes: point i lies at x = 5 * (i + 1), and "Second" at z
// = 20.
const Vec3 kP0{5, 0, 0}, kP1{10, 0, 0}, kP2{15, 0, 0}, kSecond{0, 0, 20};

// The first streak uses the points in turn, half a second apart; each later one brings as many
// enemies as there are points, together at the second spawn, at multiples of timeforNext. So {3,
// 3, 10} gives 3 + 3 * 3 = 12 enemies, and no points gives none.
INSTANTIATE_TEST_SUITE_P(
    Cases, GenerateEnemiesStreaks,
    ::testing::Values(
        StreakCase{"Defaults",
                   {},
                   20,
                   {{0.5, kP0}, {1.0, kP1}, {1.5, kP2}, {16, kSecond}, {16, kSecond}, {16, kSecond}}},
        StreakCase{"NoLaterStreak", {3, 0}, 40, {{0.5, kP0}, {1.0, kP1}, {1.5, kP2}}},
        StreakCase{"ThreeStreaksTenApart",
                   {3, 3, 10},
                   35,
                   {{0.5, kP0},
                    {1.0, kP1},
                    {1.5, kP2},
                    {10, kSecond},
                    {10, kSecond},
                    {10, kSecond},
                    {20, kSecond},
                    {20, kSecond},
                    {20, kSecond},
                    {30, kSecond},
                    {30, kSecond},
                    {30, kSecond}}},
        StreakCase{"NoSpawnPoints", {0, 2, 5}, 15, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The spawner's flag can only switch hunting on: with canHunt false, a template that hunts still
// yields hunting clones.
TEST(GenerateEnemies, ClonesHuntWhenTheSpawnerSaysSoAndOtherwiseKeepTheTemplatesFlag) {
  for (bool canHunt : {false, true})
    for (bool templateHunts : {false, true}) {
      SCOPED_TRACE(std::string("canHunt ") + (canHunt ? "true" : "false") + ", template " +
                   (templateHunts ? "hunts" : "does not"));
      test::Stage stage;
      SpawnerSetup s;
      s.canHunt = canHunt;
      s.templateHunts = templateHunts;
      // Brings the later streak forward to 2 s, so 2.5 s covers both: three clones by 1.5 s and
      // three more at 2 s, the six counted below.
      s.timeforNext = 2;
      stage.loadJson(scene(s));
      stage.stepGameSeconds(2.5);
      int clones = 0;
      for (GameObject* o : stage.world().roots())
        if (o->name() == "Enemy(Clone)") {
          ++clones;
          EXPECT_EQ(o->component<FpsHuntingAI>()->huntPlayer, canHunt || templateHunts);
        }
      EXPECT_EQ(clones, 6);
      EXPECT_EQ(stage.object("Enemy").component<FpsHuntingAI>()->huntPlayer, templateHunts)
          << "the template is left alone";
    }
}

TEST(GenerateEnemies, AHuntingCloneWalksToThePlayerWithItsOwnAgent) {
  test::Stage stage;
  SpawnerSetup s;
  s.points = 1;
  // One point and no later streak leave a single clone, out at 0.5 s, so the search below can't
  // pick the wrong one.
  s.totalStreak = 0;
  s.canHunt = true;
  stage.loadJson(scene(s));
  stage.stepGameSeconds(0.6);
  GameObject* clone = nullptr;
  for (GameObject* o : stage.world().roots())
    if (o->name() == "Enemy(Clone)") clone = o;
  ASSERT_TRUE(clone);
  // 5 m out and 40 m up the field, at 3.5 m/s; the player steps aside half-way.
  stage.stepGameSeconds(6);
  // By now he has covered roughly 21 of the 40 m. The new spot is about 15 m from him, under 5 s
  // at his speed, so 10 s is ample; a clone still heading for the old spot would fail.
  stage.object("Player").setPosition({-10, 0, 30});
  stage.stepGameSeconds(10);
  EXPECT_LT(Vec3::distance(clone->position(), {-10, 0, 30}), 0.5f);
  EXPECT_LT(Vec3::distance(stage.object("Enemy").position(), {-30, 0, -30}), 1e-4f) << "the template stays";
}

}  // namespace
}  // namespace hush
