// Destinations: final ones complete the level, button ones show their button while the player is
// inside, hand-on ones switch on the next task and remove themselves; nobody but the player counts.
#include "level/destination_reached.h"

#include <gtest/gtest.h>

#include "level/script_manager.h"
#include "platform/minimap.h"
#include "support/stage.h"

namespace hush {
namespace {

// Notes what the map shows during each frame's updates, after the frame's trigger calls.
class MapProbe : public Component {
  HUSH_COMPONENT(MapProbe)
 public:
  Ref<MinimapDisplay> map;
  // Holds the labels of the latest frame only, because update() clears it first; an empty list can
  // also mean that `map` is not set.
  std::vector<std::string> seen;
  void update() override {
    seen.clear();
    if (map)
      for (auto& blip : map->blips()) seen.push_back(blip.marker->label);
  }
};
// Registering the field is what lets the scene text below set `map` by the path "UI/Map".
HUSH_CLASS(MapProbe, 100) { HUSH_FIELD(MapProbe, map); }

// The five destinations stand 10 units apart along x with triggers 3 units wide, so a walker
// touches one at a time, and the homes at z -40 and 40 lie outside them all. Final and Button also
// carry settings for the kinds they are not, such as `nextTask`, so that the tests can show these
// are ignored. All markers lie well within the map's range of 100: from the player's start, Next
// is 60 units away.
const char* kScene = R"({
  "objects": [
    {"name": "GameManager", "components": [{"class": "ScriptManager"}, {"class": "AudioSource"}]},
    {"name": "UI", "children": [
      {"name": "Interact", "active": false},
      {"name": "Map", "components": [{"class": "MinimapDisplay", "follow": "Player", "range": 100},
                                     {"class": "MapProbe", "map": "UI/Map"}]}]},
    {"name": "Player", "tag": "Player", "position": [0, 0, -40], "components": [
      {"class": "Rigidbody", "isKinematic": true, "useGravity": false},
      {"class": "CapsuleCollider", "radius": 0.4, "height": 2, "center": [0, 1, 0]}]},
    {"name": "Neighbour", "tag": "Chacha", "position": [0, 0, 40], "components": [
      {"class": "Rigidbody", "isKinematic": true, "useGravity": false},
      {"class": "CapsuleCollider", "radius": 0.4, "height": 2, "center": [0, 1, 0]}]},
    {"name": "Level", "children": [
      {"name": "Final", "tag": "destination", "position": [-20, 0, 0], "components": [
        {"class": "BoxCollider", "isTrigger": true, "size": [3, 3, 3], "center": [0, 1.5, 0]},
        {"class": "DestinationReached", "Gm": "GameManager", "isFinalTask": true,
         "btnInteract": "UI/Interact", "nextTask": "Level/Next"},
        {"class": "MinimapMarker", "label": "final"}]},
      {"name": "Button", "tag": "destination", "position": [-10, 0, 0], "components": [
        {"class": "BoxCollider", "isTrigger": true, "size": [3, 3, 3], "center": [0, 1.5, 0]},
        {"class": "DestinationReached", "Gm": "GameManager", "btnInteract": "UI/Interact",
         "nextTask": "Level/Next", "objToClose": "Level/Closed"}]},
      {"name": "HandOn", "tag": "destination", "position": [0, 0, 0], "components": [
        {"class": "BoxCollider", "isTrigger": true, "size": [3, 3, 3], "center": [0, 1.5, 0]},
        {"class": "DestinationReached", "Gm": "GameManager", "nextTask": "Level/Next",
         "objToClose": "Level/Closed"},
        {"class": "MinimapMarker", "label": "handOn"}]},
      {"name": "HandOnBare", "tag": "destination", "position": [10, 0, 0], "components": [
        {"class": "BoxCollider", "isTrigger": true, "size": [3, 3, 3], "center": [0, 1.5, 0]},
        {"class": "DestinationReached", "Gm": "GameManager", "nextTask": "Level/NextBare"}]},
      {"name": "Idle", "tag": "destination", "position": [20, 0, 0], "components": [
        {"class": "BoxCollider", "isTrigger": true, "size": [3, 3, 3], "center": [0, 1.5, 0]},
        {"class": "DestinationReached", "Gm": "GameManager"}]},
      {"name": "Next", "active": false, "position": [0, 0, 20],
       "components": [{"class": "MinimapMarker", "label": "next"}]},
      {"name": "NextBare", "active": false},
      {"name": "Closed"}
    ]}
  ]})";

class DestinationReachedTest : public ::testing::Test {
 protected:
  void SetUp() override { stage.loadJson(kScene); }
  // Puts the walker back at its home beyond the triggers, then runs a frame so that the exit is
  // noticed. Without it a second walkInto on the same destination would not count as a new entry.
  void walkOut(const std::string& who) {
    stage.object(who).setPosition({0, 0, who == "Player" ? -40.0f : 40.0f});
    stage.stepFrames(1);
  }
  ScriptManager& manager() { return stage.component<ScriptManager>("GameManager"); }
  // Returns the probe's live list, which the next frame overwrites; copy it to compare two frames.
  std::vector<std::string>& mapSeen() { return stage.component<MapProbe>("UI/Map").seen; }

  test::Stage stage;
};

TEST_F(DestinationReachedTest, TheNeighbourWalkingThroughEveryKindOfDestinationChangesNothing) {
  for (const char* place :
       {"Level/Final", "Level/Button", "Level/HandOn", "Level/HandOnBare", "Level/Idle"}) {
    SCOPED_TRACE(place);
    stage.walkInto("Neighbour", place);
    // One more frame gives a late reaction, such as a removal at the end of a frame, time to show
    // before the checks.
    stage.stepFrames(1);
    walkOut("Neighbour");
  }
  EXPECT_FALSE(manager().levelcomplete);
  EXPECT_FALSE(stage.logged("level Complete"));
  EXPECT_FALSE(stage.object("UI/Interact").activeSelf());
  EXPECT_FALSE(stage.object("Level").child("Next")->activeSelf());
  EXPECT_FALSE(stage.object("Level").child("NextBare")->activeSelf());
  EXPECT_TRUE(stage.object("Level/Closed").activeSelf());
  EXPECT_TRUE(stage.tryObject("Level/HandOn"));
  EXPECT_TRUE(stage.tryObject("Level/HandOnBare"));
  // Next has a marker too, but it is missing here because its object is still switched off.
  EXPECT_EQ(mapSeen(), (std::vector<std::string>{"final", "handOn"}));
}

// `completes` is true when `kills` has reached `total`; going past it counts as well.
struct KillCase {
  int32_t kills, total;
  bool completes;
};

void PrintTo(const KillCase& c, std::ostream* os) { *os << c.kills << " of " << c.total; }

class DestinationFinal : public DestinationReachedTest, public ::testing::WithParamInterface<KillCase> {};

TEST_P(DestinationFinal, CompletesOnEveryEntryWhenTheKillsAreDoneAndNeverOffersItsButton) {
  const KillCase& c = GetParam();
  manager().killCount = c.kills;
  manager().totalKillCount = c.total;
  for (int entry = 1; entry <= 2; ++entry) {
    stage.walkInto("Player", "Level/Final");
    EXPECT_EQ(manager().levelcomplete, c.completes);
    // The line is logged again on each successful entry, so the count follows `entry`: 1, then 2.
    // With 1 kill of 2 it stays at 0 both times.
    EXPECT_EQ(stage.loggedCount("level Complete"), c.completes ? entry : 0);
    // A final destination is only final: no button, no hand-on.
    EXPECT_FALSE(stage.object("UI/Interact").activeSelf());
    EXPECT_FALSE(stage.object("Level").child("Next")->activeSelf());
    EXPECT_TRUE(stage.tryObject("Level/Final"));
    // Leaving makes the second round a real entry, which the log count above depends on.
    walkOut("Player");
  }
}

// The cases are a level without kills to make, one with more kills than needed, and one that is a
// kill short.
INSTANTIATE_TEST_SUITE_P(Kills, DestinationFinal,
                         ::testing::Values(KillCase{0, 0, true}, KillCase{3, 2, true},
                                           KillCase{1, 2, false}));

TEST_F(DestinationReachedTest, AButtonDestinationShowsItsButtonWhileThePlayerIsInsideAndNeverHandsOn) {
  // The second round shows that a button destination is not used up by a visit, unlike a hand-on
  // one.
  for (int entry = 0; entry < 2; ++entry) {
    stage.walkInto("Player", "Level/Button");
    EXPECT_TRUE(stage.object("UI/Interact").activeSelf());
    stage.stepFrames(30);
    EXPECT_TRUE(stage.object("UI/Interact").activeSelf()) << "nothing hides it while he stays";
    walkOut("Player");
    EXPECT_FALSE(stage.object("UI/Interact").activeSelf());
  }
  // Button has both `nextTask` and `objToClose` set, as HandOn does. Having a `btnInteract` is
  // what keeps it from handing on by itself, so the next task stays off, the object stays open and
  // the destination remains.
  EXPECT_FALSE(stage.object("Level").child("Next")->activeSelf());
  EXPECT_TRUE(stage.object("Level/Closed").activeSelf());
  EXPECT_TRUE(stage.tryObject("Level/Button"));
}

TEST_F(DestinationReachedTest, AHandOnSwitchesTheNextTaskOnClosesItsObjectAndLeavesTheMapAtOnce) {
  // The starting state is asserted first; otherwise the change seen after the walk could not be
  // put down to the hand-on.
  ASSERT_EQ(mapSeen(), (std::vector<std::string>{"final", "handOn"}));
  stage.walkInto("Player", "Level/HandOn");
  // Seen by the updates of the very frame of the trigger call, before the object goes: the next
  // task shows at once (its marker was enabled already), the reached one is gone.
  EXPECT_EQ(mapSeen(), (std::vector<std::string>{"final", "next"}));
  EXPECT_TRUE(stage.object("Level/Next").activeSelf());
  EXPECT_FALSE(stage.object("Level/Closed").activeSelf());
  // tryObject is used because a missing object is the expected result here.
  EXPECT_FALSE(stage.tryObject("Level/HandOn")) << "destroyed at the end of that frame";
}

TEST_F(DestinationReachedTest, AHandOnWithoutObjectToCloseOrMarkerSwitchesOnAndRemovesItselfQuietly) {
  stage.walkInto("Player", "Level/HandOnBare");
  EXPECT_TRUE(stage.object("Level/NextBare").activeSelf());
  // HandOnBare names no object to close, so the one that other destinations name must stay on.
  EXPECT_TRUE(stage.object("Level/Closed").activeSelf());
  EXPECT_FALSE(stage.tryObject("Level/HandOnBare"));
  // Neither HandOnBare nor NextBare has a marker, so this hand-on leaves the map's list as it was.
  EXPECT_EQ(mapSeen(), (std::vector<std::string>{"final", "handOn"}));
  // And the destination with nothing set does nothing at all.
  stage.walkInto("Player", "Level/Idle");
  // Idle has only its manager set. With no next task to switch on it does not remove itself
  // either, and without `isFinalTask` it completes nothing.
  EXPECT_TRUE(stage.tryObject("Level/Idle"));
  EXPECT_FALSE(manager().levelcomplete);
}

}  // namespace
}  // namespace hush
