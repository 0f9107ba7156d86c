// What a person sees in the window: replays played in `hush window` under Xvfb with Mesa's software
// renderer, screenshots taken at given game times, and regions of them compared by colour and
// brightness (never exact pixels, which differ between drivers).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/rendering.h"
#include "platform/web.h"
#include "support/command.h"

namespace hush {
namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 320, kHeight = 180;

bool haveXvfb() {
  int status = -1;
  run("command -v xvfb-run >/dev/null 2>&1", &status);
  return status == 0;
}

struct Region {
  float x0, y0, x1, y1;  // fractions of the screen, from the top left
};

struct Look {
  float r = 0, g = 0, b = 0;  // mean colour
  float brightest = 0;        // the brightest pixel's luminance
  float luminance() const { return 0.3f * r + 0.59f * g + 0.11f * b; }
};

Look look(const Texture& shot, Region at) {
  Look out;
  int x0 = static_cast<int>(at.x0 * static_cast<float>(shot.width())),
      x1 = static_cast<int>(at.x1 * static_cast<float>(shot.width()));
  int y0 = static_cast<int>(at.y0 * static_cast<float>(shot.height())),
      y1 = static_cast<int>(at.y1 * static_cast<float>(shot.height()));
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      Color c = shot.getPixel(x, y);
      out.r += c.r;
      out.g += c.g;
      out.b += c.b;
      out.brightest = std::max(out.brightest, 0.3f * c.r + 0.59f * c.g + 0.11f * c.b);
      ++n;
    }
  if (n) {
    out.r /= static_cast<float>(n);
    out.g /= static_cast<float>(n);
    out.b /= static_cast<float>(n);
  }
  return out;
}

// A rectangle of the phone's canvas (1920 x 1080 about its middle, y up, scaled to the window's
// height) as fractions of the screen.
Region canvasRegion(float left, float top, float right, float bottom) {
  float scale = static_cast<float>(kHeight) / 1080;
  auto fx = [&](float x) { return 0.5f + x * scale / static_cast<float>(kWidth); };
  auto fy = [&](float y) { return 0.5f - y * scale / static_cast<float>(kHeight); };
  return {fx(left), fy(top), fx(right), fy(bottom)};
}

std::string describe(const Look& l) {
  std::ostringstream s;
  s << "mean (" << l.r << ", " << l.g << ", " << l.b << "), brightest " << l.brightest;
  return s.str();
}

// A folder of scenes and a replay, played in the window with shots at the given times.
class WindowRun {
 public:
  WindowRun() {
    static int counter = 0;
    dir_ = fs::temp_directory_path() /
           ("hush-window-" + std::to_string(getpid()) + "-" + std::to_string(++counter));
    fs::create_directories(dir_ / "prefs");
  }
  ~WindowRun() { fs::remove_all(dir_); }

  void scene(const std::string& name, const std::string& json) {
    std::ofstream(dir_ / (name + ".json")) << json;
    ownScenes_ = true;
  }

  // Plays `replay` (a file, or the text of one); true when the replay passed and every shot was
  // written. The shots are then read with shot(time).
  bool play(const std::string& replay, const std::vector<double>& times, std::string* output) {
    std::string file = replay;
    if (replay.find('\n') != std::string::npos) {
      file = (dir_ / "run.replay").string();
      std::ofstream(file) << replay;
    }
    std::string command = "xvfb-run -a -s '-screen 0 640x480x24' " + shellQuote(hushBinary()) +
                          " window --replay " + shellQuote(file) + " --size " + std::to_string(kWidth) + "x" +
                          std::to_string(kHeight) + " --prefs " + shellQuote((dir_ / "prefs").string());
    if (ownScenes_) command += " --scenes " + shellQuote(dir_.string());
    for (double t : times) command += " --shot " + std::to_string(t) + "=" + shellQuote(shotFile(t));
    int status = -1;
    *output = runUnderXvfb(command + " 2>&1", &status);
    if (status != 0) return false;
    for (double t : times) {
      std::ifstream in(shotFile(t), std::ios::binary);
      std::stringstream bytes;
      bytes << in.rdbuf();
      std::string error;
      Asset<Texture> png = decodePng(bytes.str(), &error);
      if (!png) {
        *output += "\nshot at " + std::to_string(t) + ": " + error;
        return false;
      }
      shots_[t] = png;
    }
    return true;
  }

  const Texture& shot(double t) { return *shots_.at(t); }
  fs::path prefsDir() const { return dir_ / "prefs"; }

 private:
  std::string shotFile(double t) const { return (dir_ / ("shot-" + std::to_string(t) + ".png")).string(); }

  fs::path dir_;
  bool ownScenes_ = false;
  std::map<double, Asset<Texture>> shots_;
};

std::string scenesDir() { return std::string(HUSH_SOURCE_DIR) + "/scenes"; }

#define NEED_XVFB() \
  if (!haveXvfb()) GTEST_SKIP() << "xvfb-run is not installed (scripts/install-deps)"

const Region kCentre{0.42f, 0.38f, 0.58f, 0.62f};

bool hisShirt(const Look& l) { return l.r > 0.12f && l.r > 1.5f * l.g && l.r > 1.5f * l.b; }

// Level 2: stepping into the corridor as the neighbour comes back from his bedroom, the player
// turns to face him running at him; his red shirt fills the middle of the screen.
TEST(WindowSeen, TheNeighbourInTheCorridorFillsTheMiddleOfTheScreen) {
  NEED_XVFB();
  WindowRun w;
  std::string output;
  ASSERT_TRUE(w.play(scenesDir() + "/replays/level-2-caught.replay", {15.6}, &output)) << output;
  Look centre = look(w.shot(15.6), kCentre);
  EXPECT_TRUE(hisShirt(centre)) << describe(centre);
}

// The same figure behind a door that shuts between him and the viewer: the door is seen, not him.
TEST(WindowSeen, ADoorShutBetweenHidesTheNeighbour) {
  NEED_XVFB();
  WindowRun w;
  w.scene("Seen", R"({"objects": [
    {"name": "Floor", "position": [0, -0.5, 0], "components": [{"class": "BoxCollider", "size": [10, 1, 20]}]},
    {"name": "Viewer", "children": [{"name": "Main Camera", "position": [0, 1.25, 0]}]},
    {"name": "Neighbour", "tag": "Chacha", "position": [0, 0, 3.5], "rotation": [0, 180, 0],
     "components": [{"class": "CapsuleCollider", "radius": 0.4, "height": 2, "center": [0, 1, 0]}]},
    {"name": "Door", "active": false, "position": [0, 1.1, 1.8],
     "components": [{"class": "BoxCollider", "isDoor": true, "size": [1.2, 2.2, 0.06]}]}
  ]})");
  std::string output;
  ASSERT_TRUE(w.play("0 load Seen\n0.3 show Door\n0.6 expect active Door\n", {0.2, 0.5}, &output)) << output;
  Look open = look(w.shot(0.2), kCentre), shut = look(w.shot(0.5), kCentre);
  EXPECT_TRUE(hisShirt(open)) << describe(open);
  EXPECT_FALSE(hisShirt(shut)) << describe(shut);
  EXPECT_GT(shut.luminance(), 0.05f) << "the door itself is lit: " << describe(shut);
}

// Level 4: the bathroom door, shut in front of the player, fills the view in its wood's brown; swung
// open, the corridor and the rooms beyond show through the doorway.
TEST(WindowSeen, AnOpenDoorShowsTheNextRoomThroughTheDoorway) {
  NEED_XVFB();
  WindowRun w;
  std::string output;
  ASSERT_TRUE(w.play(scenesDir() + "/replays/level-4-unlock-door.replay", {4.4, 5.9}, &output)) << output;
  Look shut = look(w.shot(4.4), kCentre), open = look(w.shot(5.9), kCentre);
  EXPECT_GT(shut.r, 1.5f * shut.b) << "the leaf's wood: " << describe(shut);
  // Through the doorway: the corridor's plaster and the next door far off, darker and greyer.
  EXPECT_LT(open.r, 1.4f * open.b) << describe(open);
  EXPECT_LT(open.luminance(), shut.luminance()) << describe(open) << " vs " << describe(shut);
}

// Level 2's objective, typed into its panel: every bright letter in the middle of the screen lies
// within the panel's card, and there are letters there.
TEST(WindowSeen, TheObjectiveTextIsDrawnInsideItsPanel) {
  NEED_XVFB();
  WindowRun w;
  std::string output;
  ASSERT_TRUE(w.play(scenesDir() + "/replays/level-2-caught.replay", {2.9}, &output)) << output;
  const Texture& shot = w.shot(2.9);
  // The panel: 800 x 400 canvas pixels about the middle.
  Region panel = canvasRegion(-400, 200, 400, -200);
  int inside = 0, outside = 0;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = shot.width() / 5; x < shot.width() * 4 / 5; ++x) {
      Color c = shot.getPixel(x, y);
      if (0.3f * c.r + 0.59f * c.g + 0.11f * c.b < 0.8f) continue;
      float fx = (static_cast<float>(x) + 0.5f) / static_cast<float>(shot.width()),
            fy = (static_cast<float>(y) + 0.5f) / static_cast<float>(shot.height());
      bool in = fx > panel.x0 && fx < panel.x1 && fy > panel.y0 && fy < panel.y1;
      (in ? inside : outside)++;
    }
  EXPECT_GT(inside, 20);
  EXPECT_EQ(outside, 0);
  // Behind the card the view is darkened: the card is drawn over it.
  EXPECT_LT(look(shot, {panel.x0 + 0.01f, panel.y0 + 0.01f, panel.x1 - 0.01f, panel.y0 + 0.05f}).luminance(),
            0.12f);
}

// The torch is a light with falloff: the same wall straight ahead is brighter near than far.
TEST(WindowSeen, TheTorchLightsTheNearWallBrighterThanTheFarOne) {
  NEED_XVFB();
  WindowRun w;
  w.scene("Torch", R"({"objects": [
    {"name": "Floor", "position": [0, -0.5, 0], "components": [{"class": "BoxCollider", "size": [10, 1, 30]}]},
    {"name": "Viewer", "children": [{"name": "Main Camera", "position": [0, 1.5, 0]}]},
    {"name": "Wall", "position": [0, 1.5, 2], "components": [{"class": "BoxCollider", "size": [30, 3, 0.2]}]}
  ]})");
  std::string output;
  ASSERT_TRUE(
      w.play("0 load Torch\n0.3 put Wall 0 1.5 9\n0.6 expect near Wall 0 1.5 9 0.01\n", {0.2, 0.5}, &output))
      << output;
  Look nearWall = look(w.shot(0.2), kCentre), farWall = look(w.shot(0.5), kCentre);
  EXPECT_GT(nearWall.luminance(), 1.5f * farWall.luminance())
      << "near " << describe(nearWall) << ", far " << describe(farWall);
  EXPECT_GT(farWall.luminance(), 0.01f) << "the far wall is still seen: " << describe(farWall);
}

// Two quick presses of the back key in the level selection open the exit popup, which is drawn over
// the level buttons: its shade dims their labels, and its question and buttons are drawn on top.
TEST(WindowSeen, TheExitPopupIsDrawnAboveTheLevelSelection) {
  NEED_XVFB();
  WindowRun w;
  std::string output;
  // From the main menu, whose quit object stays for the scenes after it.
  ASSERT_TRUE(
      w.play("0 pref level2lock 1\n1 press MainMenu/MenuPanel/Play\n22 expect scene LevelSelect\n"
             "22 key back\n22.1 key back\n23 expect active QuitApp/ExitPopup\n",
             {21.9, 22.9}, &output))
      << output;
  // Over the labels of levels 3 and 4, above the popup's question.
  Region underPopup{0.42f, 0.375f, 0.62f, 0.41f};
  Look before = look(w.shot(21.9), underPopup), after = look(w.shot(22.9), underPopup);
  EXPECT_GT(before.brightest, 0.35f) << "the level buttons' labels: " << describe(before);
  EXPECT_LT(after.brightest, 0.7f * before.brightest) << describe(after) << " vs " << describe(before);
  // The popup's own question and buttons are drawn on it.
  EXPECT_GT(look(w.shot(22.9), {0.35f, 0.42f, 0.65f, 0.6f}).brightest, 0.7f);
}

// The notice of progress that could not be read is a panel of the main menu's own, drawn by the
// window as by the terminal: its long lines of message span the middle of the screen, where the
// menu alone shows one short label, until OK closes it.
TEST(WindowSeen, TheProgressNoticeIsDrawnOverTheMainMenuUntilClosed) {
  NEED_XVFB();
  WindowRun w;
  // A directory at the store's name: unreadable to anyone, root included.
  fs::create_directories(w.prefsDir() / "prefs.txt");
  std::string output;
  ASSERT_TRUE(
      w.play("0 expect error \"not read\"\n1 expect active ProgressNotice/Panel\n"
             "1.5 press ProgressNotice/Panel/Box/OK\n2.5 expect inactive ProgressNotice/Panel\n",
             {1.0, 2.4}, &output))
      << output;
  // How far across the middle band of the screen bright letters reach, as a fraction of its width.
  auto span = [](const Texture& shot) {
    Region band = canvasRegion(-960, 60, 960, -60);
    int y0 = static_cast<int>(band.y0 * static_cast<float>(shot.height())),
        y1 = static_cast<int>(band.y1 * static_cast<float>(shot.height()));
    int left = shot.width(), right = -1;
    for (int y = y0; y < y1; ++y)
      for (int x = 0; x < shot.width(); ++x) {
        Color c = shot.getPixel(x, y);
        if (0.3f * c.r + 0.59f * c.g + 0.11f * c.b < 0.7f) continue;
        left = std::min(left, x);
        right = std::max(right, x);
      }
    return right < left ? 0.0f : static_cast<float>(right - left) / static_cast<float>(shot.width());
  };
  EXPECT_GT(span(w.shot(1.0)), 0.45f) << "the notice's message";
  EXPECT_LT(span(w.shot(2.4)), 0.3f) << "the menu's one label";
}

}  // namespace
}  // namespace hush
