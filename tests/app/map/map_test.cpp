// `hush map`: the picture has the asked size, the walls, windows and floors of the house are drawn
// where they stand, a level's start marker where its start point is, and bad requests are refused
// with one line and status 2.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "app/host/host.h"
#include "app/map/map_command.h"
#include "app/map/map_draw.h"
#include "app/map/map_plan.h"
#include "engine/pref_file.h"
#include "engine/scene_file.h"

namespace hush {
namespace {

namespace fs = std::filesystem;

struct Outcome {
  int status;
  std::string out, err;
};

// `hush map` with the words after "map".
Outcome hushMap(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  int status = mapMain(args, out, err);
  return {status, out.str(), err.str()};
}

// The game's scene as `hush map` sees it, and where a world point lands on a picture of a size.
struct MainGamePlan {
  MemoryPrefs prefs;
  RecordingAppServices app;
  World world{World::Services{&prefs, &app, nullptr}};
  HousePlan plan;
  MapLayout layout;

  MainGamePlan(int level, int width, int height) {
    SceneFiles files(Host::defaultScenesDir());
    std::string error;
    auto data = files.read("MainGame", &error);
    EXPECT_TRUE(data) << error;
    if (!data) return;
    files.build(world, *data);
    EXPECT_TRUE(readPlan(world, level, &plan, &error)) << error;
    EXPECT_TRUE(layoutMap(plan, width, height, &layout, &error)) << error;
  }
  uint32_t colorAt(const std::vector<uint32_t>& pixels, Vec3 at) const {
    double x, y;
    layout.toPixel(layout.panelFor(plan.storeyOf(at.y)), at.x, at.z, &x, &y);
    return pixels[static_cast<size_t>(y) * layout.width + static_cast<size_t>(x)] & 0xffffff;
  }
};

struct MapFile {
  fs::path path = fs::temp_directory_path() / ("hush-map-" + std::to_string(::getpid()) + ".png");
  ~MapFile() { fs::remove(path); }
};

TEST(HushMap, DrawsTheBuildingToScaleWithWallsWindowsAndFloorsWhereTheyStand) {
  MapFile file;
  Outcome run = hushMap({"MainGame", "--png", file.path.string(), "--size", "900x700"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  int w = 0, h = 0;
  std::vector<uint32_t> pixels;
  std::string error;
  ASSERT_TRUE(readPng(file.path.string(), &w, &h, &pixels, &error)) << error;
  EXPECT_EQ(w, 900);
  EXPECT_EQ(h, 700);
  EXPECT_FALSE(fs::exists(file.path.string() + ".part"));

  MainGamePlan scene(0, 900, 700);
  ASSERT_GT(scene.layout.scale, 2);
  // The study's east wall (x 7.75..8) is solid at z -2.5 and has its window at z -5.1; the
  // corridor's floor is bare at (-3.5, 0.5); the basement's east wall stands 2.6 m down.
  struct Probe {
    const char* what;
    Vec3 at;
    uint32_t color;
  } probes[] = {{"study east wall", {7.875f, 0, -2.5f}, kMapWallColor},
                {"hall west wall", {-2.925f, 0, -5.0f}, kMapWallColor},
                {"stairwell south wall", {1.5f, 0, -5.875f}, kMapWallColor},
                {"study east window", {7.875f, 0, -5.1f}, kMapWindowColor},
                {"corridor floor", {-3.5f, 0, 0.5f}, kMapFloorColor},
                {"hall-corridor arch", {-1.5f, 0, -1.0f}, kMapFloorColor},
                {"basement east wall", {7.875f, -2.6f, -3.5f}, kMapWallColor},
                {"basement floor", {3.5f, -2.6f, -4.0f}, kMapFloorColor}};
  for (auto& p : probes) EXPECT_EQ(scene.colorAt(pixels, p.at), p.color) << p.what;
  // North is up and east is right.
  double gardenX, gardenY, streetX, streetY;
  scene.layout.toPixel(scene.layout.panels.front(), 10, 13, &gardenX, &gardenY);
  scene.layout.toPixel(scene.layout.panels.front(), -10, -24, &streetX, &streetY);
  EXPECT_LT(gardenY, streetY);
  EXPECT_GT(gardenX, streetX);
}

TEST(HushMap, ALevelsPlacesAreDrawnOverTheBuilding) {
  MapFile file;
  Outcome run = hushMap({"MainGame", "--level", "7", "--png", file.path.string(), "--size", "1200x900"});
  ASSERT_EQ(run.status, 0) << run.err;
  int w = 0, h = 0;
  std::vector<uint32_t> pixels;
  std::string error;
  ASSERT_TRUE(readPng(file.path.string(), &w, &h, &pixels, &error)) << error;
  MainGamePlan scene(7, 1200, 900);
  ASSERT_TRUE(scene.plan.level && scene.plan.level->start);
  // Level 7 starts in the basement: its marker is drawn in the basement's panel, over the floor.
  Vec3 start = scene.plan.level->start->position;
  EXPECT_NEAR(start.y, -2.6f, 1e-4);
  EXPECT_EQ(scene.colorAt(pixels, start), 0x1f9e3au);
  // Its six footprints, numbered in hand-on order from the one switched on in the scene.
  ASSERT_EQ(scene.plan.level->destinations.size(), 6u);
  EXPECT_EQ(scene.plan.level->destinations.front().path, "Levels/Level7/Task1");
  EXPECT_EQ(scene.plan.level->destinations.back().path, "Levels/Level7/Task6");
  EXPECT_TRUE(scene.plan.level->destinations.back().final);
}

TEST(HushMap, BadRequestsAreOneLineAndStatusTwo) {
  MapFile file;
  std::string png = file.path.string();
  struct Case {
    std::vector<std::string> args;
    std::string err;  // the start of the one line
  } cases[] = {
      {{"Nowhere", "--png", png}, "hush map: cannot load scene Nowhere: "},
      {{"MainGame", "--level", "11", "--png", png},
       "hush map: MainGame: no level 11 (the scene has levels 1 to 10)"},
      {{"MainGame", "--level", "0", "--png", png}, "hush map: --level takes a level number from 1"},
      {{"MainMenu", "--level", "1", "--png", png}, "hush map: MainMenu: the scene has no levels"},
      {{"MainGame", "--png", "/nonexistent-folder/plan.png"},
       "hush map: cannot write /nonexistent-folder/plan.png: "},
      {{"MainGame", "--png", png, "--size", "20x20"}, "hush map: --size takes WIDTHxHEIGHT"},
      {{"MainGame", "--png", png, "--colour", "red"}, "hush map: unexpected argument '--colour'"},
      {{"MainGame"}, "usage: hush map SCENE"},
  };
  for (auto& c : cases) {
    Outcome run = hushMap(c.args);
    EXPECT_EQ(run.status, 2) << c.err;
    EXPECT_EQ(run.err.substr(0, c.err.size()), c.err) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_FALSE(fs::exists(file.path)) << c.err;
  }
}

}  // namespace
}  // namespace hush
