// The navigation mesh baked from a scene's colliders, and agents walking it: around walls and
// through doorways, to the nearest point of the mesh, as far as they can reach, and after a moving
// target without searching again.
#include <DetourAlloc.h>
#include <DetourNavMesh.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <fstream>
#include <sstream>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/navigation.h"
#include "platform/navigation.h"
#include "platform/physics.h"
#include "support/stage.h"

namespace hush {
namespace {

std::string vec(Vec3 v) {
  return "[" + std::to_string(v.x) + ", " + std::to_string(v.y) + ", " + std::to_string(v.z) + "]";
}

// A solid box object, `extra` being further JSON members of the object.
std::string box(const std::string& name, Vec3 at, Vec3 size, const std::string& extra = "") {
  return R"({"name": ")" + name + R"(", "position": )" + vec(at) +
         R"(, "components": [{"class": "BoxCollider", "size": )" + vec(size) + "}]" + extra + "}";
}

// A door leaf: a solid box flagged as one.
std::string leaf(const std::string& name, Vec3 at, Vec3 size) {
  return R"({"name": ")" + name + R"(", "position": )" + vec(at) +
         R"(, "components": [{"class": "BoxCollider", "isDoor": true, "size": )" + vec(size) + "}]}";
}

// A floor of 12 x 12 m (x and z from -6 to 6, its top at 0) cut in two along x = 0 by a wall with a
// doorway 1.2 m wide from z = 2.8 to z = 4; `inDoorway` is put into the doorway, `more` beside.
std::string house(const std::string& inDoorway = "", const std::string& more = "") {
  std::string objects = box("Floor", {0, -0.5f, 0}, {12, 1, 12});
  objects += "," + box("WallSouth", {0, 1.25f, -1.6f}, {0.2f, 2.5f, 8.8f});
  objects += "," + box("WallNorth", {0, 1.25f, 5}, {0.2f, 2.5f, 2});
  if (!inDoorway.empty()) objects += "," + inDoorway;
  if (!more.empty()) objects += "," + more;
  objects += R"(, {"name": "Walker", "position": [-3, 0, 0], "components": [{"class": "NavMeshAgent"}]})";
  return R"({"objects": [)" + objects + "]}";
}

class NavigationTest : public ::testing::Test {
 protected:
  void load(const std::string& json, const std::string& name = "Test") { stage.loadJson(json, name); }
  NavMeshAgent& agent() { return stage.component<NavMeshAgent>("Walker"); }
  GameObject& walker() { return stage.object("Walker"); }
  uint64_t queries() { return stage.world().navigation().pathQueries(); }

  // Walks for up to `seconds` of game time, failing on any frame that finds the walker inside
  // the dividing wall (anywhere on x = 0 but the doorway); returns the seconds it took to stop.
  double walkChecked(double seconds) {
    double start = stage.clock().time();
    int still = 0;
    while (stage.clock().time() - start < seconds) {
      Vec3 before = walker().position();
      stage.stepFrames(1);
      Vec3 p = walker().position();
      if (std::fabs(p.x) < 0.1f + agent().radius - 0.05f && (p.z < 2.8f || p.z > 4))
        ADD_FAILURE() << "walked into the wall at " << vec(p);
      still = p == before ? still + 1 : 0;
      if (still == 5) break;
    }
    return stage.clock().time() - start;
  }

  test::Stage stage;
};

float flat(Vec3 a, Vec3 b) { return std::hypot(a.x - b.x, a.z - b.z); }

// ---- walls and doorways

struct DoorwayCase {
  const char* what;
  std::string inDoorway;
};

class DoorwayTest : public NavigationTest, public ::testing::WithParamInterface<DoorwayCase> {};

// The straight line from (-3, 0) to (3, 0) crosses the wall; the way round through the doorway is
// about 8.3 m. A door leaf, shut or open, and a trigger volume never close the doorway.
TEST_P(DoorwayTest, AgentWalksThroughTheDoorwayAroundTheWall) {
  load(house(GetParam().inDoorway));
  agent().setDestination({3, 0, 0});
  double took = walkChecked(10);
  EXPECT_LT(flat(walker().position(), {3, 0, 0}), 0.05f) << vec(walker().position());
  // At 3.5 m/s the detour takes more than 2.3 s; the straight 6 m would take under 1.9 s.
  EXPECT_GT(took, 2.3);
  EXPECT_LT(took, 3.5);
  EXPECT_NEAR(walker().position().y, 0, 0.02f);
  EXPECT_FALSE(agent().hasPath() && agent().remainingDistance() > 0.05f);
}

INSTANTIATE_TEST_SUITE_P(
    Doorways, DoorwayTest,
    ::testing::Values(
        DoorwayCase{"Open", ""}, DoorwayCase{"ShutDoorLeaf", leaf("Leaf", {0, 1, 3.4f}, {0.1f, 2, 1.2f})},
        DoorwayCase{"LeafUnderItsHinge", R"({"name": "Hinge", "position": [0, 0, 3.4], "children": [)" +
                                             leaf("Leaf", {0, 1, 0}, {0.1f, 2, 1.2f}) + "]}"},
        DoorwayCase{"LeafWithAKinematicBody",
                    R"({"name": "Swing", "position": [0, 1, 3.4], "components": [{"class": "Rigidbody", )"
                    R"("isKinematic": true}, {"class": "BoxCollider", "size": [0.1, 2, 1.2]}]})"},
        DoorwayCase{"Trigger", R"({"name": "Sensor", "position": [0, 1, 3.4], "components": [{"class": )"
                               R"("BoxCollider", "isTrigger": true, "size": [2, 2, 2]}]})"}),
    [](const auto& info) { return std::string(info.param.what); });

// A wall that appears (switched on in play) is walked around from the next frame on; the agent
// does not keep to the path it had.
TEST_F(NavigationTest, AWallSwitchedOnIsBakedInAndWalkedAround) {
  std::string json =
      box("Floor", {0, -0.5f, 0}, {12, 1, 12}) + "," +
      box("Barrier", {0, 1.25f, -1.6f}, {0.2f, 2.5f, 8.8f}, R"(, "active": false)") +
      R"(, {"name": "Walker", "position": [-3, 0, 0], "components": [{"class": "NavMeshAgent"}]})";
  load(R"({"objects": [)" + json + "]}");
  agent().setDestination({3, 0, 0});
  stage.stepFrames(2);
  ASSERT_EQ(agent().pathCorners().size(), 1u);  // straight across
  stage.object("Barrier").setActive(true);
  stage.stepFrames(1);
  ASSERT_GE(agent().pathCorners().size(), 2u);  // round the end of the barrier at z = 2.8
  EXPECT_GT(agent().pathCorners().front().z, 2.8f);
}

// ---- what a move rebakes

// Whether moving a box rebakes follows what the box is now, not what it was when it first moved:
// its door flag, a body added or taken off, a new parent change the answer for its next move.
struct RestructureCase {
  const char* what;
  std::string objects;                       // beside the house
  const char* box;                           // the moved box, as the stage finds it before the change
  std::function<void(test::Stage&)> change;  // made between two moves
  bool rebakes;                              // on the second move
};

class RestructureTest : public NavigationTest, public ::testing::WithParamInterface<RestructureCase> {};

TEST_P(RestructureTest, AMovedBoxRebakesAsItNowIs) {
  load(house("", GetParam().objects));
  stage.stepFrames(2);
  GameObject& crate = stage.object(GetParam().box);
  NavigationMesh& nav = navigationOf(stage.world());
  crate.setPosition(crate.position() + Vec3{0.1f, 0, 0});
  stage.stepFrames(2);
  GetParam().change(stage);
  stage.stepFrames(1);
  uint32_t before = nav.generation();
  crate.setPosition(crate.position() + Vec3{0.1f, 0, 0});
  stage.stepFrames(2);  // the move reaches the physics and the navigation after the frame's bake
  EXPECT_EQ(nav.generation() != before, GetParam().rebakes);
}

const std::string kCrate = box("Crate", {4, 0.5f, -4}, {1, 1, 1});
const std::string kDoorLeaf = leaf("Crate", {4, 0.5f, -4}, {1, 1, 1});
const std::string kSwing =
    R"({"name": "Swing", "position": [4, 0, -4], "components": [{"class": "Rigidbody", )"
    R"("isKinematic": true}]})";
const std::string kCrateOnASwing = R"({"name": "Swing", "position": [4, 0, -4], "components": [{"class": )"
                                   R"("Rigidbody", "isKinematic": true}], "children": [)" +
                                   box("Crate", {0, 0.5f, 0}, {1, 1, 1}) + "]}";

INSTANTIATE_TEST_SUITE_P(
    Restructured, RestructureTest,
    ::testing::Values(
        RestructureCase{"NoLongerADoor", kDoorLeaf, "Crate",
                        [](test::Stage& s) { s.component<BoxCollider>("Crate").isDoor = false; }, true},
        RestructureCase{"MadeADoor", kCrate, "Crate",
                        [](test::Stage& s) { s.component<BoxCollider>("Crate").isDoor = true; }, false},
        RestructureCase{
            "GivenABody", kCrate, "Crate",
            [](test::Stage& s) { s.object("Crate").addComponent<Rigidbody>()->isKinematic = true; }, false},
        RestructureCase{
            "ItsBodyTakenOff",
            R"({"name": "Crate", "position": [4, 0.5, -4], "components": [{"class": "Rigidbody", )"
            R"("isKinematic": true}, {"class": "BoxCollider", "size": [1, 1, 1]}]})",
            "Crate", [](test::Stage& s) { s.world().destroy(*s.object("Crate").component<Rigidbody>()); },
            true},
        RestructureCase{"HungUnderABody", kCrate + "," + kSwing, "Crate",
                        [](test::Stage& s) { s.object("Crate").setParent(&s.object("Swing")); }, false},
        RestructureCase{"TakenFromUnderABody", kCrateOnASwing, "Swing/Crate",
                        [](test::Stage& s) { s.object("Swing/Crate").setParent(nullptr); }, true}),
    [](const auto& info) { return std::string(info.param.what); });

// ---- the corners an agent walks by

// An agent keeps its corners from frame to frame while it walks straight at the next one; at
// every frame they must be the corners a fresh search from where it stands would give, round the
// wall's end, through the doorway and round a pillar beyond it.
TEST_F(NavigationTest, TheCornersKeptWhileWalkingAreThoseOfAFreshSearch) {
  load(house("", box("Pillar", {3, 1.25f, 2}, {1, 2.5f, 1})));
  const Vec3 goal{3, 0, 0.5f};
  agent().setDestination(goal);
  Navigation& nav = stage.world().navigation();
  int compared = 0, turns = 0;
  size_t last = 0;
  for (int frame = 0; frame < 600; ++frame) {
    stage.stepFrames(1);
    std::vector<Vec3> fresh;
    ASSERT_TRUE(nav.findPath(walker().position() - Vec3::up() * agent().baseOffset, goal, &fresh));
    // A search's corners begin where it starts; the agent's begin at the next one.
    if (!fresh.empty()) fresh.erase(fresh.begin());
    const std::vector<Vec3>& kept = agent().pathCorners();
    if (kept.empty()) break;
    ASSERT_EQ(kept.size(), fresh.size()) << "frame " << frame << " at " << vec(walker().position());
    for (size_t i = 0; i < kept.size(); ++i)
      EXPECT_LT(flat(kept[i], fresh[i]), 0.02f) << "frame " << frame << " corner " << i;
    turns += kept.size() < last;
    last = kept.size();
    ++compared;
  }
  EXPECT_GT(compared, 60);
  EXPECT_GE(turns, 2) << "the walk passed corners";
  EXPECT_LT(flat(walker().position(), goal), 0.05f);
}

// ---- the kept mesh

// Without a folder to keep meshes in, the last one is kept in memory: a bake of the same boxes
// gives that mesh, and one of other boxes is a bake of those.
TEST_F(NavigationTest, WithoutAFolderTheLastMeshServesOnlyItsOwnBoxes) {
  load(house());
  NavigationMesh& nav = navigationOf(stage.world());
  nav.setCacheDir("");
  // Where the wall north of the doorway stands, until it is moved 1 m north and the doorway
  // widens to take it in.
  const Vec3 inWall{0, 0, 4.6f};
  auto onMesh = [&] {
    Vec3 on;
    EXPECT_TRUE(nav.samplePosition(inWall, 2, &on));
    return on;
  };
  ASSERT_TRUE(nav.bake());
  const Vec3 first = onMesh();
  EXPECT_GT(flat(first, inWall), 0.3f);
  stage.object("WallNorth").setPosition({0, 1.25f, 6});
  ASSERT_TRUE(nav.bake());
  EXPECT_LT(flat(onMesh(), inWall), 0.05f);
  stage.object("WallNorth").setPosition({0, 1.25f, 5});
  ASSERT_TRUE(nav.bake());
  EXPECT_EQ(onMesh(), first);
  EXPECT_FALSE(nav.bakedFromCache());
}

// A mesh baked once is read back while the boxes are the same, and baked afresh when a wall moved
// or the kept file is damaged; either way the agent's paths are those of a fresh bake.
TEST_F(NavigationTest, AKeptMeshIsUsedUntilAColliderChanges) {
  std::string tmpl = (std::filesystem::temp_directory_path() / "hush-navcache-XXXXXX").string();
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  const std::filesystem::path dir = tmpl;
  auto files = [&] {
    std::vector<std::filesystem::path> found;
    for (auto& f : std::filesystem::directory_iterator(dir)) found.push_back(f.path());
    return found;
  };
  load(house());
  NavigationMesh& nav = navigationOf(stage.world());
  auto path = [&] {
    std::vector<Vec3> corners;
    EXPECT_TRUE(nav.findPath({-3, 0, 0}, {3, 0, 0}, &corners));
    return corners;
  };
  const std::vector<Vec3> baked = path();
  const int polygons = nav.polygonCount();
  nav.setCacheDir(dir.string());

  struct Step {
    const char* what;
    std::function<void()> before;
    bool fromCache;
  };
  const std::vector<Step> steps = {
      {"first bake, written", [] {}, false},
      {"same boxes, read back", [] {}, true},
      {"a wall moved 1 m south",
       [&] {
         stage.object("WallNorth").setPosition({0, 1.25f, 6});
       },
       false},
      {"the wall back, the first file again",
       [&] {
         stage.object("WallNorth").setPosition({0, 1.25f, 5});
       },
       true},
      {"the file cut short",
       [&] {
         for (auto& f : files()) std::filesystem::resize_file(f, std::filesystem::file_size(f) / 2);
       },
       false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.before();
    ASSERT_TRUE(nav.bake());
    EXPECT_EQ(nav.bakedFromCache(), step.fromCache);
    if (std::string(step.what).find("moved") != std::string::npos) {
      EXPECT_EQ(files().size(), 2u);
      continue;
    }
    EXPECT_EQ(nav.polygonCount(), polygons);
    std::vector<Vec3> now = path();
    ASSERT_EQ(now.size(), baked.size());
    for (size_t i = 0; i < now.size(); ++i) EXPECT_EQ(now[i], baked[i]) << "corner " << i;
  }
  // A wall moved in play reaches the kept mesh's key too: the next frame's bake is a fresh one.
  stage.object("WallNorth").setPosition({0, 1.25f, 5.5f});
  stage.stepFrames(2);
  EXPECT_FALSE(nav.bakedFromCache());
  EXPECT_EQ(files().size(), 3u);
  std::filesystem::remove_all(dir);
}

// A kept file that is damaged, foreign, huge or not a file at all is passed over with one line
// and baked afresh, the file written anew, and the agent's paths are those of a fresh bake: a
// damaged count once crashed Detour, moved vertices blinded the neighbour, a directory aborted
// the game and a FIFO held it for good.
TEST_F(NavigationTest, AnUnusableKeptMeshIsBakedOverWithOneLine) {
  std::string tmpl = (std::filesystem::temp_directory_path() / "hush-navcache-XXXXXX").string();
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  const std::filesystem::path dir = tmpl;
  load(house());
  NavigationMesh& nav = navigationOf(stage.world());
  auto path = [&] {
    std::vector<Vec3> corners;
    EXPECT_TRUE(nav.findPath({-3, 0, 0}, {3, 0, 0}, &corners));
    return corners;
  };
  const std::vector<Vec3> baked = path();
  nav.setCacheDir(dir.string());
  ASSERT_TRUE(nav.bake());
  std::filesystem::path kept;
  for (auto& f : std::filesystem::directory_iterator(dir)) kept = f.path();
  ASSERT_FALSE(kept.empty());
  auto read = [&] {
    std::ifstream in(kept, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  };
  auto write = [&](const std::string& bytes) {
    std::ofstream(kept, std::ios::binary | std::ios::trunc) << bytes;
  };
  const std::string good = read();
  // The mesh data is the file's tail, Detour's header first.
  const int32_t magic = DT_NAVMESH_MAGIC;
  const size_t mesh = good.find(std::string(reinterpret_cast<const char*>(&magic), 4), 16);
  ASSERT_NE(mesh, std::string::npos);
  auto setInt = [](std::string& file, size_t at, int32_t v) { std::memcpy(file.data() + at, &v, 4); };
  auto getInt = [](const std::string& file, size_t at) {
    int32_t v;
    std::memcpy(&v, file.data() + at, 4);
    return v;
  };
  // The same change with the file's checksum made right again: the mesh data's own checks.
  auto resealed = [&](std::string file) {
    std::string key = file.substr(16, mesh - 4 - 16);
    return NavMeshCache::encode(key, reinterpret_cast<const unsigned char*>(file.data() + mesh),
                                static_cast<int>(file.size() - mesh));
  };

  struct Case {
    const char* what;
    std::function<void()> damage;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"one header count changed",
       [&] {
         std::string f = good;
         setInt(f, mesh + offsetof(dtMeshHeader, polyCount),
                getInt(f, mesh + offsetof(dtMeshHeader, polyCount)) + 7);
         write(f);
       },
       "checksum"},
      {"one header count changed, checksum made right",
       [&] {
         std::string f = good;
         setInt(f, mesh + offsetof(dtMeshHeader, vertCount),
                getInt(f, mesh + offsetof(dtMeshHeader, vertCount)) + 7);
         write(resealed(f));
       },
       "size does not match"},
      {"a polygon's vertex past the table, checksum made right",
       [&] {
         std::string f = good;
         int verts = getInt(f, mesh + offsetof(dtMeshHeader, vertCount));
         size_t poly =
             mesh + ((sizeof(dtMeshHeader) + 3) & ~size_t{3}) + ((12 * size_t(verts) + 3) & ~size_t{3});
         uint16_t far = 60000;
         std::memcpy(f.data() + poly + offsetof(dtPoly, verts), &far, 2);
         write(resealed(f));
       },
       "vertex past the table"},
      {"every vertex moved 3 m",
       [&] {
         std::string f = good;
         int verts = getInt(f, mesh + offsetof(dtMeshHeader, vertCount));
         size_t at = mesh + ((sizeof(dtMeshHeader) + 3) & ~size_t{3});
         for (int v = 0; v < verts; ++v) {
           float x;
           std::memcpy(&x, f.data() + at + 12 * v, 4);
           x += 3;
           std::memcpy(f.data() + at + 12 * v, &x, 4);
         }
         write(f);
       },
       "checksum"},
      {"cut short", [&] { write(good.substr(0, good.size() - 1)); }, "checksum"},
      {"a 4 GiB sparse file",
       [&] {
         write(good);
         std::filesystem::resize_file(kept, uintmax_t{4} << 30);
       },
       "at most"},
      {"a directory",
       [&] {
         std::filesystem::remove(kept);
         std::filesystem::create_directory(kept);
       },
       "Is a directory"},
      {"a FIFO",
       [&] {
         std::filesystem::remove(kept);
         ASSERT_EQ(mkfifo(kept.c_str(), 0600), 0);
       },
       "not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(kept);
    write(good);
    ASSERT_TRUE(nav.bake());
    ASSERT_TRUE(nav.bakedFromCache());
    c.damage();
    uint64_t before = stage.world().log().lineCount();
    ASSERT_TRUE(nav.bake());
    EXPECT_FALSE(nav.bakedFromCache());
    std::vector<std::string> lines;
    for (size_t i = 0; i < stage.world().log().recentCount(); ++i)
      if (std::string line(stage.world().log().recent(i)); line.find("kept mesh") != std::string::npos)
        lines.push_back(line);
    EXPECT_EQ(stage.world().log().lineCount() - before, 1u);
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find(c.reason), std::string::npos) << lines.back();
    std::vector<Vec3> now = path();
    ASSERT_EQ(now.size(), baked.size());
    for (size_t i = 0; i < now.size(); ++i) EXPECT_EQ(now[i], baked[i]) << "corner " << i;
    // A regular file there was written anew and is read back next time.
    if (std::filesystem::is_regular_file(kept) && std::filesystem::file_size(kept) < (uintmax_t{1} << 30)) {
      ASSERT_TRUE(nav.bake());
      EXPECT_TRUE(nav.bakedFromCache());
    }
  }
  std::filesystem::remove_all(dir);
}

// Found by fuzzing the scene reader: a wall 100 km away made Recast's 16-bit grid overflow and
// abort the process in an assertion.
TEST_F(NavigationTest, CollidersSpreadBeyondTheGridAreRefusedNotBaked) {
  stage.expectError("navigation: the colliders span more than 819 m; no navigation mesh is baked");
  stage.expectError("no walkable floor");
  load(house("", box("FarWall", {0, 1.5f, -1e5f}, {10, 3, 0.2f})));
  stage.stepFrames(2);
  EXPECT_TRUE(stage.logged("no navigation mesh is baked"));
}

// A box far above the house (a typo's 1e9 m) puts heights beyond an int into the rasterising:
// they are the top of the grid, and the house below is baked as ever.
TEST_F(NavigationTest, AColliderFarAboveTheHouseLeavesItsFloorBaked) {
  load(house("", box("Sky", {0, 1e9f, 0}, {1, 1, 1})));
  stage.stepFrames(1);
  std::vector<Vec3> corners;
  ASSERT_TRUE(stage.world().navigation().findPath({-3, 0, 0}, {3, 0, 0}, &corners));
  EXPECT_LT(flat(corners.back(), {3, 0, 0}), 0.05f);
}

// ---- destinations off the mesh and out of reach

TEST_F(NavigationTest, ADestinationOffTheMeshMeansTheNearestPointOnIt) {
  load(house());
  agent().setDestination({-20, 3, 1});  // beyond the floor's west edge, in the air
  walkChecked(10);
  // The mesh ends the agent's radius inside the floor's edge.
  EXPECT_NEAR(walker().position().x, -6 + 0.4f, 0.15f);
  EXPECT_NEAR(walker().position().z, 1, 0.15f);
  Vec3 onMesh;
  ASSERT_TRUE(stage.world().navigation().samplePosition({-20, 0, 1}, 15, &onMesh));
  EXPECT_NEAR(onMesh.x, -5.6f, 0.15f);
  EXPECT_FALSE(stage.world().navigation().samplePosition({-20, 0, 1}, 5, &onMesh));
}

// A closed room (four walls, no door) in the east half: the agent walks to the point of the mesh
// nearest to its centre that it can reach, stops there, and stays without searching every frame.
TEST_F(NavigationTest, AnUnreachableDestinationStopsTheAgentWhereThePathEnds) {
  std::string room = box("RoomW", {2, 1.25f, -3}, {0.2f, 2.5f, 3}) + "," +
                     box("RoomE", {5, 1.25f, -3}, {0.2f, 2.5f, 3}) + "," +
                     box("RoomS", {3.5f, 1.25f, -4.5f}, {3.2f, 2.5f, 0.2f}) + "," +
                     box("RoomN", {3.5f, 1.25f, -1.5f}, {3.2f, 2.5f, 0.2f});
  load(house("", room));
  agent().setDestination({3.5f, 0, -3});
  walkChecked(15);
  Vec3 p = walker().position();
  // Outside the room, against one of its walls.
  bool outside = p.x < 2 || p.x > 5 || p.z < -4.5f || p.z > -1.5f;
  EXPECT_TRUE(outside) << vec(p);
  // Against the room: the search ends on the reachable polygon it judged nearest, within the
  // room's half diagonal and the agent's radius of the centre.
  EXPECT_LT(flat(p, {3.5f, 0, -3}), 2.8f) << vec(p);
  uint64_t before = queries();
  stage.stepSeconds(1);
  EXPECT_EQ(walker().position(), p);
  EXPECT_EQ(queries(), before);
  std::vector<Vec3> corners;
  ASSERT_TRUE(stage.world().navigation().findPath({-3, 0, 0}, {3.5f, 0, -3}, &corners));
  EXPECT_LT(flat(corners.back(), p), 0.1f);
}

// ---- chasing: the corridor follows the target

TEST_F(NavigationTest, AChaseFollowsItsCorridorAndSearchesOnlyWhenTheTargetLeavesIt) {
  load(house());
  agent().speed = 2;
  // The target walks north along x = 3 at 1.5 m/s, on the mesh, near the path.
  Vec3 target{3, 0, -4};
  agent().setDestination(target);
  stage.stepFrames(1);
  uint64_t first = queries();
  for (int i = 0; i < 180; ++i) {
    target.z = std::min(4.0f, target.z + 1.5f / 60);
    agent().setDestination(target);
    stage.stepFrames(1);
  }
  EXPECT_EQ(queries(), first) << "a full search while the target stayed near the path";
  EXPECT_GT(walker().position().x, 0);  // through the doorway after it
  // Across the wall, away from the corridor: one search, then following again.
  target = {-4, 0, -4};
  agent().setDestination(target);
  stage.stepFrames(1);
  EXPECT_EQ(queries(), first + 1);
  for (int i = 0; i < 30; ++i) {
    target.x += 0.02f;
    agent().setDestination(target);
    stage.stepFrames(1);
  }
  EXPECT_EQ(queries(), first + 1);
  // Put somewhere else (a level start places him), the agent plans afresh from there.
  walker().setPosition({-5, 0, 5});
  stage.stepFrames(1);
  EXPECT_EQ(queries(), first + 2);
  ASSERT_FALSE(agent().pathCorners().empty());
  EXPECT_LT(agent().pathCorners().front().z, 5);
}

// ---- speed, acceleration, stopping distance, stop and resume

TEST_F(NavigationTest, AgentAcceleratesStopsShortAndHoldsWhileStopped) {
  load(
      R"({"objects": [)" + box("Floor", {0, -0.5f, 0}, {30, 1, 4}) +
      R"(, {"name": "Walker", "position": [-10, 0, 0], "components": [{"class": "NavMeshAgent", "speed": 4, )"
      R"("acceleration": 8, "stoppingDistance": 1.5}]}]})");
  agent().setDestination({10, 0, 0});
  stage.stepGameSeconds(0.25);
  // Half a second to full speed: a quarter of a metre in the first quarter second.
  EXPECT_NEAR(walker().position().x, -10 + 0.25f, 0.05f);
  EXPECT_NEAR(agent().velocity().x, 2, 0.15f);
  EXPECT_NEAR(walker().forward().x, 1, 1e-3f);  // turned toward where it walks
  agent().stop();
  stage.stepFrames(1);
  Vec3 held = walker().position();
  stage.stepGameSeconds(1);
  EXPECT_EQ(walker().position(), held);
  EXPECT_EQ(agent().velocity(), Vec3{});
  agent().resume();
  stage.stepGameSeconds(8);
  EXPECT_NEAR(walker().position().x, 10 - 1.5f, 0.05f);
  EXPECT_NEAR(agent().remainingDistance(), 1.5f, 0.05f);
}

// ---- the bake and its error

struct BakeCase {
  const char* what;
  std::string objects;
  bool error;
};

class BakeTest : public NavigationTest, public ::testing::WithParamInterface<BakeCase> {};

TEST_P(BakeTest, AgentsWithoutAWalkableFloorAreAnErrorAtLoadNamingTheScene) {
  if (GetParam().error) stage.expectError("navigation: scene Bare: no walkable floor");
  load(R"({"objects": [)" + GetParam().objects + "]}", "Bare");
  stage.stepFrames(3);
  int reported = stage.loggedCount("no walkable floor");
  EXPECT_EQ(reported, GetParam().error ? 1 : 0);
  EXPECT_EQ(stage.world().navigation().hasMesh(),
            !GetParam().error && GetParam().objects.find("Floor") != std::string::npos);
}

const std::string kAgent = R"({"name": "Walker", "components": [{"class": "NavMeshAgent"}]})";

INSTANTIATE_TEST_SUITE_P(
    Scenes, BakeTest,
    ::testing::Values(
        BakeCase{"AgentAndNothing", kAgent, true},
        BakeCase{"AgentAndOnlyATrigger",
                 kAgent + R"(, {"name": "Zone", "components": [{"class": "BoxCollider", )"
                          R"("isTrigger": true, "size": [10, 1, 10]}]})",
                 true},
        BakeCase{"AgentOnAFloorTooSmall", kAgent + "," + box("Stool", {0, 0, 0}, {0.5f, 0.5f, 0.5f}), true},
        BakeCase{"SwitchedOffAgentStillNeedsAFloor",
                 R"({"name": "Level", "active": false, "children": [)" + kAgent + "]}", true},
        BakeCase{"NoAgents", box("Wall", {0, 1, 0}, {0.2f, 2, 3}), false},
        BakeCase{"AgentOnAFloor", kAgent + "," + box("Floor", {0, -0.5f, 0}, {10, 1, 10}), false}),
    [](const auto& info) { return std::string(info.param.what); });

// An agent with no mesh to walk stays where it is.
TEST_F(NavigationTest, AnAgentWithoutAMeshStaysPut) {
  stage.expectError("no walkable floor");
  load(R"({"objects": [)" + kAgent + "]}");
  agent().setDestination({5, 0, 0});
  stage.stepSeconds(1);
  EXPECT_EQ(walker().position(), Vec3{});
  EXPECT_FALSE(agent().hasPath());
}

}  // namespace
}  // namespace hush
