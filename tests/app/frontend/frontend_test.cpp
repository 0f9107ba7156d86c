// The pieces every front end shares: the captions cover every clip the scenes play, the data
// folder follows the user's environment, the key tables answer for each screen, and what the
// player is told of the neighbour is read from the game as it stands.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>

#include "app/frontend/awareness.h"
#include "app/frontend/button_roles.h"
#include "app/frontend/captions.h"
#include "app/frontend/data_folder.h"
#include "app/frontend/keys.h"
#include "app/host/host.h"
#include "neighbour/neighbour_controller.h"
#include "platform/fps_kit.h"
#include "support/stage.h"

namespace hush {
namespace {

namespace fs = std::filesystem;

// Some of these tests call plain functions on tables of cases (data folder, keys, hints). Others
// read the real scenes: the caption test walks the scene files, and the button and Danger tests
// load MainGame on a test stage. Danger places the two characters, steps frames, and only then
// reads awareness, stance and the reason for a catch, since all three come from the world as the
// last step left it. This helper feeds the caption test: it descends through objects and arrays
// and gathers clip names into one set, so a name used by several scenes is checked once.
void collectClips(const nlohmann::json& j, std::set<std::string>* out) {
  if (j.is_object()) {
    // The type checks let a scene with no assets table, or with some other kind of value under
    // that name, pass without an exception from the JSON library.
    if (auto a = j.find("assets"); a != j.end() && a->is_object())
      if (auto c = a->find("clips"); c != a->end() && c->is_object())
        for (auto& [name, value] : c->items()) out->insert(name);
    // The descent goes on into assets as well, so a clip table nested at any depth is found.
    for (auto& [k, v] : j.items()) collectClips(v, out);
  } else if (j.is_array()) {
    // Numbers, strings and discarded documents match neither branch, which is where the recursion
    // ends.
    for (auto& v : j) collectClips(v, out);
  }
}

TEST(Captions, EveryClipTheGameScenesPlayHasOne) {
  std::set<std::string> clips;
  for (auto& entry : fs::recursive_directory_iterator(Host::defaultScenesDir())) {
    // The examples are the engine's own samples, not the game's.
    if (entry.path().extension() != ".json" || entry.path().string().find("/examples/") != std::string::npos)
      continue;
    std::ifstream in(entry.path());
    // With exceptions off, text that does not parse comes back as a discarded value, which is
    // neither object nor array and so adds no names.
    collectClips(nlohmann::json::parse(in, nullptr, false), &clips);
  }
  // Without this floor, a wrong folder or a changed table layout would leave the set empty and the
  // loop below would pass having checked nothing.
  ASSERT_GT(clips.size(), 10u);
  for (const std::string& clip : clips) {
    const Caption* c = captionFor(clip);
    // This has to be fatal, because the next line reads through the pointer.
    ASSERT_NE(c, nullptr) << clip << " has no caption";
    EXPECT_FALSE(c->text.empty()) << clip;
  }
  EXPECT_EQ(captionFor("scream")->text, "A woman screams inside the house");
  EXPECT_EQ(captionFor("nothing such"), nullptr);
}

// Both variables are passed in as arguments, so the cases never touch the process's own
// environment. An empty XDG value counts as unset: "" with "/home/a" gives
// "/home/a/.local/share/hush". With no usable value in either, the answer is an empty string,
// which makeDataFolder refuses in the next test.
TEST(DataFolder, FollowsXdgDataHomeElseHome) {
  struct Case {
    const char* xdg;
    const char* home;
    std::string folder;
  } cases[] = {
      {"/data", "/home/a", "/data/hush"},
      {nullptr, "/home/a", "/home/a/.local/share/hush"},
      {"", "/home/a", "/home/a/.local/share/hush"},
      {"relative/dir", "/home/a", "/home/a/.local/share/hush"},  // the rules ignore a relative one
      {nullptr, nullptr, ""},
      {nullptr, "", ""},
  };
  // Streaming a null C string is undefined, hence the "(unset)" stand-by in the message.
  for (const Case& c : cases)
    EXPECT_EQ(userDataFolder(c.xdg, c.home), c.folder) << (c.xdg ? c.xdg : "(unset)");
}

TEST(DataFolder, IsMadeWhenMissingAndAFileInTheWayIsRefused) {
  // The process id keeps test processes running at the same time out of each other's folder.
  fs::path base = fs::temp_directory_path() / ("hush-data-" + std::to_string(getpid()));
  // A folder left by an earlier run with the same id would hide whether makeDataFolder really
  // creates it.
  fs::remove_all(base);
  std::string error;
  // The result lies one level below base, and base was just removed, so two levels have to be
  // made.
  std::string folder = userDataFolder(base.c_str(), nullptr);
  ASSERT_TRUE(makeDataFolder(folder, &error)) << error;
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_TRUE(makeDataFolder(folder, &error)) << "an existing folder is fine: " << error;
  // This can only be written once makeDataFolder has created base.
  std::ofstream(base / "file") << "x";
  EXPECT_FALSE(makeDataFolder((base / "file").string(), &error));
  EXPECT_NE(error.find("file"), std::string::npos) << error;
  EXPECT_FALSE(makeDataFolder("", &error));
  fs::remove_all(base);
}

// Each pairing of front end and screen is tried at several widths, because the line is cut to fit
// and the way to the full key list must survive the cut.
TEST(Keys, EveryScreenListsItsKeysAndTheLineAlwaysShowsHowToSeeThem) {
  for (FrontEnd f : {FrontEnd::Terminal, FrontEnd::Window})
    for (KeyScreen s : {KeyScreen::Menu, KeyScreen::Level, KeyScreen::Popup}) {
      auto keys = keyBindings(s, f);
      ASSERT_FALSE(keys.empty());
      bool esc = false;
      for (const KeyBinding& k : keys) esc = esc || k.keys == "Esc";
      EXPECT_TRUE(esc) << "the back key on every screen";
      for (int width : {12, 40, 80, 200}) {
        std::string line = keyLine(s, f, width);
        // A reverse search limited to position 0 can match only at the start, so a result of 0
        // means "begins with".
        EXPECT_EQ(line.rfind(f == FrontEnd::Terminal ? "? keys" : "F1 keys", 0), 0u)
            << static_cast<int>(s) << " " << line;
        if (width >= 12) EXPECT_LE(static_cast<int>(line.size()), width) << line;
      }
    }
  // The fixed keys in play, in both front ends.
  for (FrontEnd f : {FrontEnd::Terminal, FrontEnd::Window}) {
    std::string all;
    for (const KeyBinding& k : keyBindings(KeyScreen::Level, f)) all += std::string(k.keys) + "|";
    // Bars on both sides make this a match on whole key names: Esc and P join to "|Esc|P|", which
    // contains "|P|", while a P inside a longer name would not count.
    for (const char* key : {"|P|", "|E|", "|C|"}) EXPECT_NE(("|" + all).find(key), std::string::npos) << key;
  }
}

// Each expected piece need only appear somewhere in the hint, so one tip may call for several. An
// empty list is stricter: the hint must then be exactly empty.
TEST(Keys, ATipOrHintIsToldTheControlsItSpeaksOf) {
  struct Case {
    const char* text;
    std::vector<const char*> hints;  // each in the terminal's hint
  } cases[] = {
      {"Swipe to look around.", {"look: A/D"}},
      {"-Red dot in map shows neighbour\n-Blue Circle shows destination\n-Find hiding spot.",
       {"red N", "blue *", "crouch: C"}},
      {"Observe the movement of door.", {"E opens"}},
      {"Enter quickly when the door is open.", {"run: R"}},
      {"Get inside the house and avoid Getting caught.", {}},
  };
  for (const Case& c : cases) {
    std::string hint = controlHint(c.text, FrontEnd::Terminal);
    if (c.hints.empty()) EXPECT_EQ(hint, "") << c.text;
    for (const char* h : c.hints) EXPECT_NE(hint.find(h), std::string::npos) << c.text << " -> " << hint;
  }
  // The same tip gets other words in the window, where looking around is done with the mouse.
  EXPECT_NE(controlHint("Swipe to look around.", FrontEnd::Window).find("mouse"), std::string::npos);
}

// Roles are read from the Button components of the real scene, so a change to a button there can
// break a fixed key and shows up here. PauseButton and Resume share one role.
TEST(ButtonRoles, TheFixedKeysFindTheirButtonsByWhatTheyDo) {
  test::Stage stage;
  stage.load("MainGame");
  struct Case {
    const char* button;
    ButtonRole role;
  } cases[] = {
      {"Canvas/GamePanel/GameUI/PauseButton", ButtonRole::Pause},
      {"Canvas/GamePanel/Pause/Resume", ButtonRole::Pause},
      {"Canvas/GamePanel/GameUI/Unlock/Front", ButtonRole::Interact},
      {"Canvas/GamePanel/GameUI/HideBehindTheSofa", ButtonRole::Interact},
      {"Canvas/GamePanel/GameUI/Interact", ButtonRole::Interact},
      {"Canvas/GamePanel/GameUI/Run", ButtonRole::Hud},
      {"Canvas/GamePanel/GameUI/Hint", ButtonRole::Hud},
      {"Canvas/GamePanel/Objective/OK", ButtonRole::Other},
      {"Canvas/GamePanel/LevelFailed/Restart", ButtonRole::Other},
  };
  for (const Case& c : cases) {
    GameObject* o = stage.tryObject(c.button);
    // A path the scene no longer has ends the test with its name instead of a null dereference
    // below.
    ASSERT_NE(o, nullptr) << c.button;
    EXPECT_EQ(buttonRole(*o->component<Button>()), c.role) << c.button;
  }
}

// Level 2 on the stage, the objective read, the neighbour and the player put where a case needs
// them.
class Danger : public ::testing::Test {
 protected:
  void SetUp() override {
    // The level has to be stored before MainGame is loaded, as the scene is set up from it.
    stage.prefs().setInt("level", 2);
    stage.load("MainGame");
    stage.stepSeconds(3);
    stage.call("ButtonControls.OkPressed");
    stage.stepFrames(2);
    him = &stage.component<NeighbourController>("Neighbour");
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no case runs with a
    // neighbour who is not ready.
    ASSERT_TRUE(him->ready());
  }
  // Steps until he catches the player or `seconds` pass; the awareness levels seen on the way.
  std::set<Awareness::Level> stepUntilCaught(double seconds) {
    std::set<Awareness::Level> seen;
    // Time is counted at 60 frames a second, so 20 seconds is at most 1200 steps. Awareness is
    // read after each step, which puts the level of the catching frame in the set too.
    for (int i = 0; i < static_cast<int>(seconds * 60) && !him->caught; ++i) {
      stage.stepFrames(1);
      seen.insert(readAwareness(stage.world()).level);
    }
    return seen;
  }
  test::Stage stage;
  // Borrowed from the stage's world, so loading another scene would leave it dangling.
  NeighbourController* him = nullptr;
};

TEST_F(Danger, SeenAcrossTheGardenHeChasesAndTheFailedScreenSaysWhereFrom) {
  // Open lawn, nothing between them: 6 m apart, in sight.
  stage.object("Neighbour").setPosition({0, 0, 12});
  stage.object("Player").setPosition({0, 0, 18});
  // Before a catch the reason is empty.
  EXPECT_EQ(whyCaught(stage.world()), "");
  auto seen = stepUntilCaught(20);
  ASSERT_TRUE(him->caught);
  EXPECT_TRUE(seen.count(Awareness::Noticed) || seen.count(Awareness::Chasing));
  EXPECT_EQ(readAwareness(stage.world()).level, Awareness::Caught);
  // The 6 m is the starting gap, 18 - 12, although he has closed it by the time he catches the
  // player: the message tells where he first saw them.
  EXPECT_EQ(whyCaught(stage.world()), "He saw you from 6 m in the garden");
}

TEST_F(Danger, CloseBehindHimHeHearsAndCatches) {
  // 2.2 m lies within the 3 m that the expected message names.
  stage.object("Player").setPosition(stage.object("Neighbour").position() + Vec3{0, 0, 2.2f});
  stepUntilCaught(5);
  ASSERT_TRUE(him->caught);
  EXPECT_EQ(whyCaught(stage.world()), "He heard you within 3 m");
}

TEST_F(Danger, CrouchedBesideHimTheStatusSaysHeCannotSeeAndTheMeterStaysUnaware) {
  // The offset is the same as in the hearing test above, so crouching is what makes the
  // difference.
  stage.component<FpsBodyWalker>("Player").crouched = true;
  stage.object("Player").setPosition(stage.object("Neighbour").position() + Vec3{0, 0, 2.2f});
  auto seen = stepUntilCaught(3);
  EXPECT_FALSE(him->caught);
  // Comparing the whole set means that not one frame on the way showed another level.
  EXPECT_EQ(seen, std::set<Awareness::Level>{Awareness::Unaware});
  EXPECT_EQ(playerStance(stage.world()), "crouched (he cannot see you)");
  stage.component<FpsBodyWalker>("Player").crouched = false;
  // The stance and awareness are read after a step so that they reflect standing up.
  stage.stepFrames(1);
  EXPECT_EQ(playerStance(stage.world()), "");
  EXPECT_NE(readAwareness(stage.world()).level, Awareness::Unaware) << "standing beside him";
}

TEST_F(Danger, StandingInAHidingSpotNotHiddenIsToldAsStandingUpFromHiding) {
  GameObject& spot = stage.object("HidingSpots/BehindTheSofa");
  stage.object("Player").setPosition(spot.position());
  stage.stepFrames(2);
  // The same operation is called again below to come out, so the order of the two calls decides
  // which state is tested.
  stage.call("HidingSpots/BehindTheSofa:PLayerHiding.HidingToggle");
  stage.stepFrames(10);
  EXPECT_EQ(playerStance(stage.world()), "hidden");
  stage.object("Neighbour").setPosition(spot.position() + Vec3{1.2f, 0, 0});
  // Half a second with him 1.2 m away, long enough to show that hiding holds before the player
  // stands up.
  stage.stepFrames(30);
  EXPECT_FALSE(him->caught) << "hidden, he is safe";
  stage.call("HidingSpots/BehindTheSofa:PLayerHiding.HidingToggle");
  stepUntilCaught(3);
  ASSERT_TRUE(him->caught);
  EXPECT_EQ(whyCaught(stage.world()), "Caught while standing up from hiding");
}

}  // namespace
}  // namespace hush
