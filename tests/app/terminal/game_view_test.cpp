// The terminal view drawn headless into a screen buffer, the keys-to-input controls, and the
// recorder whose files replay a session to the same end.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/host/host.h"
#include "app/replay/replay.h"
#include "app/terminal/controls.h"
#include "app/terminal/game_view.h"
#include "app/terminal/map_view.h"
#include "app/terminal/panel_view.h"
#include "app/terminal/perception_view.h"
#include "app/terminal/session_recorder.h"
#include "support/stage.h"

namespace hush {
namespace {

namespace fs = std::filesystem;

// Each call makes a fresh view and screen, so nothing a view remembers carries over from one call
// to the next. Tests that read the view's buttons or draw several frames with one view make their
// own instead.
std::string draw(World& world, int w, int h, GameView::Options o = {}) {
  GameView view;
  Screen screen(w, h);
  view.draw(world, screen, o);
  return screen.textDump();
}

// A plain substring search over the dump, so a phrase that the view wraps onto two rows is not
// found as a whole. The checks therefore look for pieces short enough to stay on one row.
bool has(const std::string& s, const std::string& what) { return s.find(what) != std::string::npos; }

TEST(GameView, ObjectivePanelThenPlayOnEightyByTwentyFour) {
  test::Stage stage;
  stage.prefs().setInt("level", 2);
  stage.load("MainGame");
  stage.stepSeconds(1.0);
  std::string typing = draw(stage.world(), 80, 24);
  EXPECT_TRUE(has(typing, "Objective")) << typing;
  // Round brackets mark a button that is shown but cannot be pressed yet; once it can be, it
  // appears as "[1] OK", with the key that presses it.
  EXPECT_TRUE(has(typing, "( OK )")) << "not pressable while typing\n" << typing;
  // "clues." is the end of the objective's text, so its absence after one second shows that the
  // typing is still under way, and its presence two seconds later shows that it has finished.
  EXPECT_FALSE(has(typing, "clues.")) << typing;

  stage.stepSeconds(2.0);
  std::string typed = draw(stage.world(), 80, 24);
  // Wrapped to the panel, which is 33 columns wide at this size.
  EXPECT_TRUE(has(typed, "Check other rooms to find")) << typed;
  EXPECT_TRUE(has(typed, "clues.")) << typed;
  EXPECT_TRUE(has(typed, "[1] OK")) << typed;
  EXPECT_TRUE(has(typed, "[time stopped]")) << typed;
  EXPECT_TRUE(has(typed, "level 2")) << typed;

  stage.press("Canvas/GamePanel/Objective/OK");
  stage.stepFrames(2);
  // The view is kept here rather than made by draw(), because its list of buttons is read after
  // the drawing.
  GameView view;
  Screen screen(80, 24);
  view.draw(stage.world(), screen, {});
  std::string play = screen.textDump();
  EXPECT_FALSE(has(play, "Objective")) << play;
  EXPECT_TRUE(has(play, "map")) << play;
  // The player in the middle of the map area (rows 1 to 21), his heading one cell away, on the
  // floor.
  EXPECT_EQ(screen.at(40, 11).ch, '@') << play;
  // The eight cells around the player must hold exactly one heading mark. The style is checked as
  // well as the character, since '/' is also the map's glyph for an open door. The centre cell is
  // left out of the heading count but not out of the floor count, where its '@' adds nothing.
  int heading = 0, floor = 0;
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) {
      const Cell& c = screen.at(40 + dx, 11 + dy);
      heading +=
          (dx || dy) && c.style == Style::Player && std::string("^v<>/\\").find(c.ch) != std::string::npos;
      floor += c.ch == '.';
    }
  EXPECT_EQ(heading, 1) << play;
  EXPECT_GT(floor, 0) << play;
  // The in-level buttons, the pause button first.
  ASSERT_GE(view.buttons().size(), 1u);
  EXPECT_EQ(view.buttons()[0].key, '1');
  EXPECT_EQ(view.buttons()[0].label, "||");
}

// The blood image flashes red over the view for the first second of a failure; a black fade
// hides the view and clears with the fade.
TEST(GameView, BloodFlashesAndFadesDarkenTheView) {
  test::Stage stage;
  stage.prefs().setInt("level", 2);
  stage.load("MainGame");
  stage.stepSeconds(3);
  stage.press("Canvas/GamePanel/Objective/OK");
  stage.stepFrames(2);
  GameView view;
  Screen screen(80, 24);
  // Counts over rows 1 to 21 at the full width, 21 * 80 = 1680 cells, leaving out the top row and
  // the bottom two. The screen is captured by reference, so each call counts the latest drawing.
  auto styled = [&](Style style) {
    int n = 0;
    for (int y = 1; y < 22; ++y)
      for (int x = 0; x < 80; ++x) n += screen.at(x, y).style == style;
    return n;
  };
  // The flash's phase comes from the real time passed in the options, not from the game's clock.
  // Fixed values let the test choose the lit or the dark half, whatever game time has been
  // stepped.
  GameView::Options on, off;
  on.realTime = 0;      // the flash's lit half
  off.realTime = 0.25;  // its dark half
  view.draw(stage.world(), screen, on);
  EXPECT_EQ(styled(Style::Blood), 0);

  // Floor dots stand in for the map being visible: they vanish when the view is black and come
  // back as it clears.
  auto floorCells = [&] {
    int n = 0;
    for (int y = 1; y < 22; ++y)
      for (int x = 0; x < 80; ++x) n += screen.at(x, y).ch == '.';
    return n;
  };
  view.draw(stage.world(), screen, on);
  int open = floorCells();
  // The baseline has to be large, or the later checks for no floor and for more than half of it
  // would prove little. An assertion ends the test here if the map was not really drawn.
  ASSERT_GT(open, 200) << screen.textDump();
  stage.call("ScriptManager.DoFade");
  stage.stepFrames(1);
  view.draw(stage.world(), screen, on);
  EXPECT_EQ(floorCells(), 0) << "a black screen\n" << screen.textDump();
  stage.stepSeconds(1.1);
  view.draw(stage.world(), screen, on);
  // Half the baseline is enough, so the check does not depend on every cell looking exactly as it
  // did before the fade.
  EXPECT_GT(floorCells(), open / 2) << "cleared\n" << screen.textDump();

  stage.call("ScriptManager.LevelFailed");
  stage.stepFrames(1);
  view.draw(stage.world(), screen, on);
  // More than half of the 1680 counted cells, that is over 840, must carry the blood style: the
  // flash covers the view rather than marking a spot.
  EXPECT_GT(styled(Style::Blood), 80 * 21 / 2) << screen.textDump();
  // Nothing is stepped between these two drawings, so the difference comes from the flash's phase
  // alone and not from the failure having moved on.
  view.draw(stage.world(), screen, off);
  EXPECT_EQ(styled(Style::Blood), 0);
  stage.stepSeconds(1.5);
  view.draw(stage.world(), screen, on);
  EXPECT_EQ(styled(Style::Blood), 0) << "gone after its second";
}

TEST(GameView, ResultScreenWithItsButtonsAfterACompletion) {
  test::Stage stage;
  stage.prefs().setInt("level", 2);
  stage.load("MainGame");
  stage.stepSeconds(3);
  stage.press("Canvas/GamePanel/Objective/OK");
  stage.stepFrames(2);
  stage.call("ScriptManager.LevelComplete");
  stage.stepSeconds(1.5);
  GameView view;
  Screen screen(80, 24);
  view.draw(stage.world(), screen, {});
  std::string s = screen.textDump();
  EXPECT_TRUE(has(s, "Level Complete")) << s;
  EXPECT_TRUE(has(s, "[1] Next level")) << s;
  EXPECT_TRUE(has(s, "[2] Restart")) << s;
  EXPECT_TRUE(has(s, "[3] Main menu")) << s;
  // Keys are numbered from 1 over the buttons that can be pressed now. Three result buttons use up
  // 1 to 3, so a fourth number would mean that an in-level button was still being offered.
  EXPECT_FALSE(has(s, "[4]")) << "the in-level buttons are gone\n" << s;
  EXPECT_TRUE(has(s, "Music: the level is over")) << "the result sound loops\n" << s;
}

TEST(GameView, TooSmallATerminalSaysSoInsteadOfDrawing) {
  test::Stage stage;
  stage.load("MainGame");
  // Each dimension is taken one below its minimum while the other is just enough, so either one
  // alone must bring up the message. The last drawing, at both minimums, shows that the limits
  // themselves are allowed.
  std::string s = draw(stage.world(), GameView::kMinWidth - 1, GameView::kMinHeight);
  EXPECT_TRUE(has(s, "too small")) << s;
  s = draw(stage.world(), GameView::kMinWidth, GameView::kMinHeight - 1);
  EXPECT_TRUE(has(s, "too small")) << s;
  s = draw(stage.world(), GameView::kMinWidth, GameView::kMinHeight);
  EXPECT_FALSE(has(s, "too small")) << s;
}

// Boxes become map glyphs by what they are: the cell at each box's centre, the player standing
// 4 m south of it.
struct BoxCase {
  // Used twice: in the failure message and, with its spaces replaced, as the name of the test
  // instance, so it must differ from the other cases' names even after that replacement.
  const char* name;
  const char* object;  // the object's JSON, placed at (0, 0, 4)
  char glyph;
};

class MapGlyphs : public ::testing::TestWithParam<BoxCase> {};

TEST_P(MapGlyphs, CentreCellShowsTheKind) {
  const BoxCase& c = GetParam();
  // The floor's box is centred at y -0.5 and is 1 m thick, so its top is at y 0, where the player
  // stands. A case's box rests on it when its centre height is half its own height, as with the
  // wall: 1.25 for 2.5.
  std::string scene = R"({"objects": [
    {"name": "Player", "tag": "Player"},
    {"name": "Floor", "position": [0, -0.5, 0], "components": [{"class": "BoxCollider", "size": [40, 1, 40]}]},
    )" + std::string(c.object) +
                      "]}";
  test::Stage stage;
  stage.loadJson(scene);
  GameView view;
  Screen screen(80, 24);
  view.draw(stage.world(), screen, {});
  // Map rows 1..21, centre row 11; 4 m north is 4 rows up.
  EXPECT_EQ(screen.at(40, 7).ch, c.glyph) << c.name << "\n" << screen.textDump();
}

// The cases differ in height, footprint and flags. The lintel spans y 2.1 to 2.5 and is drawn as
// something to walk under, while the table spans 0 to 0.8. The tree is 5 m tall but only 0.6 m
// square and gets the furniture glyph, so height alone does not make a wall. A door's trigger
// leaves the floor showing. The last wall spans z 4.4 to 4.5, missing the point 4 m north, yet
// must still claim the cell.
INSTANTIATE_TEST_SUITE_P(
    Kinds, MapGlyphs,
    ::testing::Values(
        BoxCase{
            "wall",
            R"({"name": "W", "position": [0, 1.25, 4], "components": [{"class": "BoxCollider", "size": [6, 2.5, 0.2]}]})",
            '#'},
        BoxCase{
            "furniture",
            R"({"name": "Table", "position": [0, 0.4, 4], "components": [{"class": "BoxCollider", "size": [2, 0.8, 1]}]})",
            '='},
        BoxCase{
            "lintel over a doorway",
            R"({"name": "L", "position": [0, 2.3, 4], "components": [{"class": "BoxCollider", "size": [1.2, 0.4, 0.2]}]})",
            ':'},
        BoxCase{
            "fence",
            R"({"name": "Back", "position": [0, 1, 4], "components": [{"class": "BoxCollider", "size": [28, 2, 0.1]}]})",
            '#'},
        BoxCase{
            "tree",
            R"({"name": "Oak", "position": [0, 2.5, 4], "components": [{"class": "BoxCollider", "size": [0.6, 5, 0.6]}]})",
            '='},
        BoxCase{
            "door shut",
            R"({"name": "Door3", "position": [0, 1, 4], "components": [{"class": "BoxCollider", "isDoor": true, "size": [1.2, 2, 0.1]}]})",
            '+'},
        BoxCase{
            "door trigger",
            R"({"name": "Door3", "position": [0, 1, 4], "components": [{"class": "BoxCollider", "isTrigger": true, "size": [2, 2, 2]}]})",
            '.'},
        BoxCase{
            "destination",
            R"({"name": "Task", "tag": "destination", "position": [0, 1, 4], "components": [{"class": "BoxCollider", "isTrigger": true, "size": [1, 2, 1]}]})",
            '*'},
        BoxCase{
            "a thin wall still shows",
            R"({"name": "W", "position": [0, 1.25, 4.45], "components": [{"class": "BoxCollider", "size": [6, 2.5, 0.1]}]})",
            '#'}),
    [](const auto& info) {
      // GoogleTest accepts only letters, digits and underscores in these names, so "door shut"
      // becomes "door_shut". The cast is needed because isalnum is undefined for a negative char.
      std::string n = info.param.name;
      for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

// The collider sits on a child whose centre is 0.6 m from the parent's origin. With a 1.2 m width
// the leaf runs from x 0 to 1.2, which makes the parent the hinge. Both drawings use one view, and
// the first shows the door before it turns.
TEST(MapView, DoorTurnedFromItsFirstPoseShowsOpen) {
  test::Stage stage;
  stage.loadJson(R"({"objects": [
    {"name": "Player", "tag": "Player"},
    {"name": "Door1", "position": [0, 0, 4], "children": [
      {"name": "Leaf", "position": [0.6, 1, 0], "components": [{"class": "BoxCollider", "isDoor": true, "size": [1.2, 2, 0.1]}]}]}]})");
  GameView view;
  Screen screen(80, 24);
  view.draw(stage.world(), screen, {});
  EXPECT_EQ(screen.at(41, 7).ch, '+') << screen.textDump();
  // A quarter turn about y takes the leaf from +X to -Z, so it now runs from z 4 back to 2.8. That
  // crosses the row 3 m north of the player, row 8, in the hinge's column.
  stage.object("Door1").setLocalEulerAngles({0, 90, 0});
  view.draw(stage.world(), screen, {});
  // Swung about its hinge: the leaf now runs north-south from the hinge, and shows open.
  EXPECT_EQ(screen.at(40, 8).ch, '/') << screen.textDump();
  EXPECT_NE(screen.at(42, 7).ch, '+') << screen.textDump();
}

TEST(PerceptionView, SaysWhatIsMissing) {
  test::Stage stage;
  stage.loadJson(R"({"objects": [{"name": "Player", "tag": "Player"},
                                  {"name": "Neighbour", "tag": "Chacha", "position": [3, 0, 4]}]})");
  // The neighbour here has the tag but no controller component. Reading must still give the
  // distance, 5 m from offsets of 3 and 4, while reporting that no controller was found.
  Perception p = readPerception(stage.world());
  EXPECT_FALSE(p.found);
  EXPECT_NEAR(p.distance, 5, 1e-4);
  EXPECT_EQ(describe(p), "neighbour: no controller  dist 5.0 m");
  GameView::Options debug;
  debug.debug = true;
  std::string s = draw(stage.world(), 80, 24, debug);
  EXPECT_TRUE(has(s, "neighbour: no controller")) << s;
}

// The neighbour walks W0-W1-W2 along +X; the player comes toward him from the south, with a wall
// that can stand between them.
const char* kPerceptionScene = R"({
  "objects": [
    {"name": "GameManager", "components": [
      {"class": "ScriptManager", "player": "Player", "neighbour": "Neighbour",
       "levels": ["Level", "Level", "Level", "Level", "Level", "Level", "Level", "Level", "Level", "Level"]},
      {"class": "AudioSource"}]},
    {"name": "Floor", "position": [0, -0.5, 0], "components": [{"class": "BoxCollider", "size": [80, 1, 80]}]},
    {"name": "Wall", "active": false, "position": [0, 2, -2], "components": [{"class": "BoxCollider", "size": [6, 4, 0.2]}]},
    {"name": "Player", "tag": "Player", "position": [0, 0, -30], "components": [
      {"class": "FpsInputReader"}, {"class": "FpsBodyWalker"},
      {"class": "Rigidbody", "isKinematic": true, "useGravity": false},
      {"class": "CapsuleCollider", "radius": 0.4, "height": 2, "center": [0, 1, 0]}]},
    {"name": "Neighbour", "tag": "Chacha", "active": false, "components": [
      {"class": "NeighbourController", "target": "Player", "GM": "GameManager", "rayOrigin": "Neighbour/Head",
       "wayPointsMainObject": ["Line", "Line", "Line", "Line", "Line", "Line", "Line", "Line", "Line", "Line"]},
      {"class": "NavMeshAgent"}, {"class": "Animator", "bools": ["walk", "run"], "triggers": ["punch"]},
      {"class": "AudioSource"}, {"class": "Rigidbody", "isKinematic": true, "useGravity": false},
      {"class": "CapsuleCollider", "radius": 0.4, "height": 2, "center": [0, 1, 0]}],
     "children": [{"name": "Head", "position": [0, 1.7, 0]}]},
    {"name": "Level", "active": false,
     "children": [{"name": "NeighbourStart", "tag": "NeighbourStartPoint", "position": [0, 0, 0]}]},
    {"name": "Line", "children": [{"name": "W0", "position": [0, 0, 0]}, {"name": "W1", "position": [10, 0, 0]},
                                  {"name": "W2", "position": [20, 0, 0]}]}]})";

TEST(PerceptionView, ShowsStateRangesAndTheSightRayWithWhatItHit) {
  test::Stage stage;
  stage.prefs().setInt("level", 2);
  // The scene lists the same level object and the same waypoint line ten times, so the level
  // number chosen here does not affect the layout.
  stage.loadJson(kPerceptionScene);
  stage.call("ScriptManager.StartLevel");
  stage.stepFrames(2);
  // The player is still 30 m south of the neighbour's start, well beyond the 9 m noticing range,
  // so this is the undisturbed patrol.
  Perception far = readPerception(stage.world());
  EXPECT_TRUE(far.found);
  EXPECT_EQ(far.state, "walking");
  EXPECT_FLOAT_EQ(far.followRange, 9);
  EXPECT_FLOAT_EQ(far.caughtRange, 5);
  EXPECT_EQ(far.waypointCount, 3);
  EXPECT_EQ(far.currentPoint, 1);
  EXPECT_FALSE(far.rayCast) << "out of range: no ray";

  // Within range and in the open: the ray reaches him and the neighbour gives chase.
  GameObject& n = stage.object("Neighbour");
  // Seven metres lies between the two ranges: inside 9, so he is noticed, and outside 5, so he is
  // not caught at once. One frame is enough for the ray and the change of state.
  stage.object("Player").setPosition(n.position() + Vec3{0, 0, -7});
  stage.stepFrames(1);
  Perception seen = readPerception(stage.world());
  EXPECT_TRUE(seen.rayCast);
  // Searching backwards from position 0 can only match at the start, so this is a prefix test; the
  // description may go on after the object's name.
  EXPECT_EQ(seen.rayHit.rfind("Player", 0), 0u) << seen.rayHit;
  EXPECT_EQ(seen.state, "chasing");
  EXPECT_FLOAT_EQ(seen.followRange, 15) << "the chase's range is in force";

  GameView view;
  Screen screen(100, 40);
  // As in play: the game keeps its debug lines only once the debug view has asked for them.
  GameView::Options debug, plain;
  debug.debug = true;
  view.draw(stage.world(), screen, plain);
  stage.stepFrames(1);
  EXPECT_EQ(stage.world().debugDraw().size(), 0u) << "no view asks: no lines kept";
  // The order matters. This drawing asks for the lines, the next step records them, and only the
  // drawing after that can show them.
  view.draw(stage.world(), screen, debug);
  stage.stepFrames(1);
  view.draw(stage.world(), screen, debug);
  std::string s = screen.textDump();
  EXPECT_TRUE(has(s, "neighbour: chasing")) << s;
  EXPECT_TRUE(has(s, "ray: Player")) << s;
  // Glyph and style must both match, because letters such as 'o' and 'x' also turn up in the text
  // on the screen.
  auto count = [&](char ch, Style style) {
    int n = 0;
    for (int y = 0; y < screen.height(); ++y)
      for (int x = 0; x < screen.width(); ++x)
        n += screen.at(x, y).ch == ch && screen.at(x, y).style == style;
    return n;
  };
  EXPECT_GT(count('o', Style::DebugHot), 20) << "the catch ring\n" << s;
  EXPECT_GT(count(',', Style::Debug), 40) << "the noticing ring\n" << s;
  // The controller's own debug line: its 50 m ray, drawn through the player and on.
  ASSERT_GE(stage.world().debugDraw().size(), 1u);
  EXPECT_GE(count('~', Style::DebugHot), 20) << "the sight ray\n" << s;
  EXPECT_EQ(count('x', Style::DebugHot), 1) << "where it hit\n" << s;
  EXPECT_EQ(count('W', Style::DebugHot), 1) << s;

  // A wall in between: the ray stops at it.
  stage.object("Wall").setPosition(Vec3::lerp(n.position(), stage.object("Player").position(), 0.5f) +
                                   Vec3{0, 2, 0});
  // The wall was moved to the midpoint between the two first, using where they stand now, since
  // the chase may have moved the neighbour. It is 4 m high and centred 2 m up, so it covers the
  // ray's origin at 1.7 m.
  stage.object("Wall").setActive(true);
  stage.stepFrames(1);
  Perception blocked = readPerception(stage.world());
  EXPECT_TRUE(blocked.rayCast);
  EXPECT_EQ(blocked.rayHit.rfind("Wall", 0), 0u) << blocked.rayHit;
}

// A level selection as the menus lay it out: two rows of five buttons 200 canvas units apart, all
// locked but the first, each lock a picture and a word on the button.
std::string levelSelectScene() {
  std::string buttons;
  for (int i = 1; i <= 10; ++i) {
    // Button 7, for example, gets x -400 + 200 * (6 % 5) = -200 and y -60, putting it second in
    // the lower row.
    int x = -400 + 200 * ((i - 1) % 5), y = i <= 5 ? 100 : -60;
    // The first button's object is closed at once; the others get a Lock child before they close.
    // The trailing comma is right even after the tenth, because the title follows in the same
    // list.
    buttons +=
        R"({"name": "Level)" + std::to_string(i) + R"(", "position": [)" + std::to_string(x) + ", " +
        std::to_string(y) + R"(, 0], "components": [{"class": "Button", "interactable": )" +
        (i == 1 ? "true" : "false") + R"(}, {"class": "Text", "text": "Level )" + std::to_string(i) +
        R"("}])" +
        (i == 1
             ? std::string("}")
             : std::string(
                   R"(, "children": [{"name": "Lock", "components": [{"class": "Image", "sprite": "lock"},)"
                   R"( {"class": "Text", "text": "Locked"}]}]})")) +
        ",";
  }
  return R"({"assets": {"pictures": {"background": {"width": 1920, "height": 1080}, "lock": {"width": 64, "height": 64}}},
    "objects": [{"name": "LevelSelect", "children": [{"name": "Panel",
      "components": [{"class": "Image", "sprite": "background"}],
      "children": [)" +
         buttons + R"(
        {"name": "Title", "position": [0, 300, 0], "components": [{"class": "Text", "text": "Select a level"}]},
        {"name": "Back", "position": [-420, -300, 0], "components": [{"class": "Button"}, {"class": "Text", "text": "Back"}]}]}]}]})";
}

TEST(PanelView, RowsOfButtonsStayReadableWithTheirLocks) {
  test::Stage stage;
  stage.loadJson(levelSelectScene());
  for (int width : {80, 120, 200}) {
    GameView view;
    Screen screen(width, 24);
    view.draw(stage.world(), screen, {});
    std::string s = screen.textDump();
    EXPECT_TRUE(has(s, "Select a level")) << s;
    EXPECT_TRUE(has(s, "[1] Level 1")) << s;
    // Locked buttons take no number, so Back comes straight after level 1 as the second pressable
    // button, although ten level buttons are drawn.
    EXPECT_TRUE(has(s, "[2] Back")) << s;
    for (int i = 2; i <= 10; ++i)
      EXPECT_TRUE(has(s, "( Level " + std::to_string(i) + " Locked )")) << width << " columns\n" << s;
    EXPECT_FALSE(has(s, "[Lock]")) << "the lock's word says it already\n" << s;
    EXPECT_EQ(view.pressableCount(), 2);
  }
}

// The corridor runs east to west between two walls 1.7 m apart. Walked in 0.1 m steps along it
// and across it, every frame shows the player on the corridor's row of floor, with its walls (or
// their doors and doorways) in the rows beside: a step never makes a wall appear or vanish.
TEST(GameView, TheCorridorRowIsDrawnAtEveryStepAlongIt) {
  test::Stage stage;
  stage.prefs().setInt("level", 2);
  stage.load("MainGame");
  stage.stepSeconds(3.0);
  stage.press("Canvas/GamePanel/Objective/OK");
  stage.stepFrames(2);
  GameObject& player = stage.object("Player");
  // The offsets stay within 0.45 m of the middle, inside the 0.85 m to either wall, so the player
  // is in the corridor in every frame. With 91 positions along x, that makes 637 frames.
  for (float z : {-0.45f, -0.3f, -0.1f, 0.0f, 0.1f, 0.3f, 0.45f})
    for (int i = 0; i <= 90; ++i) {
      // Worked out from the index rather than by adding 0.1 each time, so rounding errors do not
      // build up along the corridor. No game step runs in the loop either, so the player stays
      // exactly where he is put.
      float x = -4.5f + 0.1f * static_cast<float>(i);
      player.setPosition({x, 0, z});
      GameView view;
      Screen screen(80, 24);
      view.draw(stage.world(), screen, {});
      // The map's own figure, near its middle (the minimap has one too).
      int col = -1, row = -1;
      for (int r = 8; r <= 14; ++r)
        for (int c = 36; c <= 44; ++c)
          if (screen.at(c, r).ch == '@') {
            col = c;
            row = r;
          }
      // The trace attaches the position and the whole screen to any failure below it, so it has to
      // come before the first check.
      SCOPED_TRACE("x " + std::to_string(x) + " z " + std::to_string(z) + "\n" + screen.textDump());
      ASSERT_GE(col, 0) << "the player is drawn";
      int floor = 0, walls = 0;
      // Thirteen cells centred on the player. Eight or more must be floor, which leaves room for
      // his own figure and heading and for objects, but none may be wall.
      for (int c = col - 6; c <= col + 6; ++c) {
        char ch = screen.at(c, row).ch;
        floor += ch == '.';
        walls += ch == '#';
      }
      EXPECT_GE(floor, 8) << "the corridor's floor on his row";
      EXPECT_EQ(walls, 0) << "no wall on the corridor's row";
      for (int r : {row - 1, row + 1}) {
        char ch = screen.at(col, r).ch;
        EXPECT_NE(std::string("#+/:").find(ch), std::string::npos)
            << "a wall, door or doorway beside, row " << r;
      }
    }
}

TEST(PanelView, WrapsAtSpacesAndKeepsLineBreaks) {
  struct Case {
    std::string text;
    int width;
    std::vector<std::string> lines;
  };
  // The first line is exactly 20 characters, so a line may fill the width; "clues." would bring
  // the second to 22 and moves down. The space at a break is dropped. Empty text still gives one
  // empty line, and a word longer than the width is cut, 26 letters into 10, 10 and 6.
  const Case cases[] = {
      {"Get to his Room, and search For more clues.\n!",
       20,
       {"Get to his Room, and", "search For more", "clues.", "!"}},
      {"short", 20, {"short"}},
      {"", 20, {""}},
      {"abcdefghijklmnopqrstuvwxyz", 10, {"abcdefghij", "klmnopqrst", "uvwxyz"}},
  };
  for (const Case& c : cases) EXPECT_EQ(wrapText(c.text, c.width), c.lines) << c.text;
}

TEST(Controls, ATapStepsShortAndRepeatsWalkOn) {
  Controls controls;
  KeyEvent w{KeyEvent::Char, 'w'};
  controls.key(w, 1.0);
  EXPECT_TRUE(controls.walking(1.0 + Controls::kTapSeconds - 0.01));
  EXPECT_FALSE(controls.walking(1.0 + Controls::kTapSeconds + 0.01)) << "a tap is a short step";
  // The keyboard's first repeat comes after its delay, then repeats come close together.
  controls.key(w, 1.5);
  for (double t = 1.53; t < 2.5; t += 0.033) controls.key(w, t);
  // The last repeat in the loop falls at 1.53 + 29 * 0.033 = 2.487. Measuring from 2.49 with these
  // margins lands just before and just after the hold runs out.
  EXPECT_TRUE(controls.walking(2.49 + Controls::kRepeatHold - 0.02));
  EXPECT_FALSE(controls.walking(2.49 + Controls::kRepeatHold + 0.01));
  controls.key(w, 3.0);
  controls.key({KeyEvent::Char, ' '}, 3.05);
  // Asked at the very moment of the space, so the stop must take effect at once.
  EXPECT_FALSE(controls.walking(3.05));
  // Shift-W walks on until pressed again.
  controls.key({KeyEvent::Char, 'W'}, 4.0);
  controls.key({KeyEvent::Left}, 4.1);
  // No key has come for almost a minute and a turn was made in between, so walking on neither
  // times out nor ends when the player looks aside.
  EXPECT_TRUE(controls.walking(60));
  controls.key({KeyEvent::Char, 'W'}, 60);
  EXPECT_FALSE(controls.walking(60));
  controls.key({KeyEvent::Char, 'W'}, 61);
  controls.stopWalkingOn();
  EXPECT_FALSE(controls.walking(61));
}

// Walking at a doorway a little to one side of it, the player is eased into it rather than
// stopped by its frame; walking at a plain wall, he stops.
TEST(Controls, WalkingAtADoorwayALittleOffItSteersIntoIt) {
  struct Case {
    const char* what;
    float x;
    bool through;
  } cases[] = {{"0.2 m beside the kitchen's doorway", -4.5f, true}, {"at a plain wall", -3.5f, false}};
  for (const Case& c : cases) {
    test::Stage stage;
    stage.prefs().setInt("level", 6);  // the neighbour is down in the basement, far from the doorway
    stage.load("MainGame");
    stage.stepSeconds(3.0);
    stage.press("Canvas/GamePanel/Objective/OK");
    stage.stepFrames(2);
    GameObject& player = stage.object("Player");
    player.setPosition({c.x, 0, 0.2f});
    player.setRotation(Quat::euler(0, 0, 0));  // north
    Controls controls;
    // Capital W keeps him walking without repeated key events, so one press lasts for all 180
    // steps, three seconds of play.
    controls.key({KeyEvent::Char, 'W'}, 0);
    for (int step = 0; step < 180; ++step) {
      // The controls are applied before each step so that the step acts on them. The recording
      // callback does nothing because only the movement matters here.
      controls.apply(stage.world(), static_cast<double>(step) / 60, [](const std::string&) {});
      stage.stepFrames(1);
    }
    // He starts at z 0.2. Beyond 1.5 he has passed through the doorway; below 0.6 the wall has
    // stopped him.
    float z = player.position().z;
    if (c.through)
      EXPECT_GT(z, 1.5f) << c.what << ": through the doorway";
    else
      EXPECT_LT(z, 0.6f) << c.what;
  }
}

TEST(SessionRecorder, EveryStepTimeLandsOnItsStep) {
  // A step's written time must parse to no later than the step and to later than the step before.
  // For step 7, at 0.11666..., text rounded up to 0.1167 would fail, as would 0.1, the time of
  // step 6.
  for (uint64_t k = 0; k < 20000; k += 7) {
    double t = std::strtod(SessionRecorder::timeOf(k).c_str(), nullptr);
    double now = static_cast<double>(k) * (1.0 / 60);
    EXPECT_LE(t, now + 1e-9) << k;
    // Step 0 has no step before it, and k is unsigned, so k - 1 would wrap round to a huge number.
    if (k > 0) {
      EXPECT_GT(t, static_cast<double>(k - 1) * (1.0 / 60) + 1e-9) << k;
    }
  }
  EXPECT_EQ(SessionRecorder::quote("a \"b\"\n\\"), "\"a \\\"b\\\"\\n\\\\\"");
}

// A session driven through the controls exactly as the terminal loop drives it, recorded, then
// replayed on a fresh game: the replay's end checks hold, and the player stands where he stood.
TEST(SessionRecorder, RecordedControlsReplayToTheSameEnd) {
  // The process id keeps test runs going on at the same time from writing to the same file.
  fs::path file = fs::temp_directory_path() / ("hush-record-" + std::to_string(getpid()) + ".replay");
  Vec3 end;
  {
    Host host({});
    host.prefs().setInt("level", 4);
    // Saved before the recorder is given the preferences' path, so the file there already holds
    // level 4 and the replay can start from the same level.
    host.prefs().save();
    SessionRecorder recorder;
    std::string error;
    ASSERT_TRUE(recorder.open(file.string(), &error)) << error;
    // The scene is loaded directly below, not through the controls, so its line has to be written
    // by hand for the replay to load it too.
    recorder.action(0, "load MainGame");
    recorder.preferences(host.prefsPath());
    World& world = host.world();
    world.scenes().load("MainGame");
    Controls controls;
    uint64_t step = 0;
    // The step is captured by reference, so every action is stamped with the step current when it
    // happens.
    auto record = [&](const std::string& words) { recorder.action(step, words); };
    auto at = [](uint64_t s) { return static_cast<double>(s) / 60; };
    for (; step < 600; ++step) {
      double now = at(step);
      if (step == 200) {
        GameObject* ok = world.find("OK");
        ASSERT_NE(ok, nullptr);
        controls.press(*ok->component<Button>());
      }
      // A key every fourth step is one each 1/15 s, in the manner of a held key repeating.
      if (step >= 220 && step < 300 && step % 4 == 0) controls.key({KeyEvent::Char, 'w'}, now);
      if (step == 310) controls.key({KeyEvent::Char, 'd'}, now);
      if (step >= 320 && step < 360 && step % 5 == 0) controls.key({KeyEvent::Left}, now);
      if (step == 365) controls.key({KeyEvent::Char, 'r'}, now);
      if (step >= 370 && step < 420 && step % 4 == 0) controls.key({KeyEvent::Char, 'x'}, now);
      if (step == 430) controls.key({KeyEvent::Char, 'c'}, now);
      // The action is recorded and applied before the step it belongs to. Stepping first would let
      // the recorded step number differ from the one on which the game felt the input.
      controls.apply(world, now, record);
      world.step(1.0 / 60);
    }
    // The loop has left step at 600, after the last one run, so the end state is written for the
    // game as it stands now. The position is taken next, while this host still exists.
    recorder.finish(step, recorder.endState(world), "the test's end");
    end = world.find("Player")->position();
  }
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  std::vector<ReplayAction> actions;
  std::string error;
  ASSERT_TRUE(parseReplay(text.str(), &actions, &error)) << error << "\n" << text.str();
  Host host({});
  std::string failure;
  // The replay runs on a second host, so nothing but the file's contents carries the first session
  // over. Zero means that it ran through with its checks holding.
  EXPECT_EQ(runReplay(host, actions, ReplayOptions{}, &failure), 0) << failure << "\n" << text.str();
  EXPECT_LT(Vec3::distance(host.world().find("Player")->position(), end), 1e-4f);
  EXPECT_GT(Vec3::distance(end, {-10, 0, 0}), 1) << "the player walked off the level 4 start";
  fs::remove(file);
}

// The exit popup answered No, the menu loaded again through the level selection, and the popup
// answered Yes: recorded as the terminal loop records it, every press has a replay line and the
// recording replays to the quit.
TEST(SessionRecorder, ASessionThatAnswersTheExitPopupReplays) {
  fs::path file = fs::temp_directory_path() / ("hush-record-quit-" + std::to_string(getpid()) + ".replay");
  {
    Host host({});
    SessionRecorder recorder;
    std::string error;
    ASSERT_TRUE(recorder.open(file.string(), &error)) << error;
    recorder.preferences(host.prefsPath());
    World& world = host.world();
    world.scenes().load("MainMenu");
    Controls controls;
    uint64_t step = 0;
    auto record = [&](const std::string& words) { recorder.action(step, words); };
    // A failed assertion inside a lambda leaves only the lambda, so a missing button skips the
    // press and is reported, but the loop goes on.
    auto press = [&](const char* name) {
      GameObject* o = world.find(name);
      ASSERT_NE(o, nullptr) << name;
      controls.press(*o->component<Button>());
    };
    bool quit = false;
    std::vector<std::string> before;
    // The step limit ends the loop even if the quit never comes; the assertion after it then
    // reports that.
    for (; step < 2000 && !quit; ++step) {
      if (step == 10 || step == 12 || step == 900 || step == 902) controls.back();
      if (step == 40) press("No");
      if (step == 60) press("Play");
      if (step == 800) press("Back");  // the level selection's: the menu loads again
      if (step == 940) press("Yes");
      // Taken before the controls act. The step that quits is never completed, so the recording
      // must end with the state from just before it.
      before = recorder.endState(world);
      controls.apply(world, static_cast<double>(step) / 60, record);
      // Quitting can be asked for while the controls are applied or during the step. The world is
      // not stepped once the controls have asked, and the flag is read again after a step.
      quit = host.app().quitRequested;
      if (!quit) world.step(1.0 / 60);
      quit = quit || host.app().quitRequested;
      // Breaking here skips the loop's increment, so step still names the step on which the quit
      // came, the one finishBefore needs.
      if (quit) break;
    }
    ASSERT_TRUE(quit) << "Yes on the exit popup quits";
    recorder.finishBefore(step, before, "the game quit");
  }
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str().find("no replay"), std::string::npos) << text.str();
  // The test found the button by its short name, but the recording must give its full path.
  EXPECT_NE(text.str().find("press QuitApp/ExitPopup/No"), std::string::npos) << text.str();
  std::vector<ReplayAction> actions;
  std::string error;
  ASSERT_TRUE(parseReplay(text.str(), &actions, &error)) << error << "\n" << text.str();
  Host host({});
  std::string failure;
  EXPECT_EQ(runReplay(host, actions, ReplayOptions{}, &failure), 0) << failure << "\n" << text.str();
  // A clean return is not enough: the replayed Yes must bring the second game to its quit as well.
  EXPECT_TRUE(host.app().quitRequested) << text.str();
  fs::remove(file);
}

}  // namespace
}  // namespace hush
