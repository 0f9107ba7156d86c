// The leaderboard bridge against the desktop leaderboard plugin: the handler registration, the
// score string's parse, the events' listeners, sign-in by network kind and the platform test.
#include "online/google_play_center_wrapper.h"

#include <gtest/gtest.h>

#include "kits/leaderboard_plugin.h"
#include "platform/settings.h"
#include "support/stage.h"

namespace hush {
namespace {

using Bridge = GooglePlayCenterWrapper;

// The bridge's events, handler name and top score are static members, so they outlive a stage and
// would carry from one test into the next. The class-wide reset therefore runs on both sides of
// each test.
class BridgeTest : public ::testing::Test {
 protected:
  void SetUp() override { Bridge::resetClassWide(); }
  // Listeners hold pointers to local counters of the test body, which are gone by now, so none may
  // stay registered for a later test to raise.
  void TearDown() override { Bridge::resetClassWide(); }
  // Platform and network kind are set before the scene loads: the bridge registers its handler
  // during the load, and tests check the result without stepping a frame.
  void start(RuntimePlatform platform, Reachability net = Reachability::ViaLocalAreaNetwork) {
    stage.app().runningPlatform = platform;
    stage.app().networkReachability = net;
    stage.loadJson(R"({"objects": [{"name": "GooglePlayCenterWrapper",
                                      "components": [{"class": "GooglePlayCenterWrapper"}]}]})");
  }
  // The plugin object of this world, whether or not the bridge obtained it.
  LeaderboardPlugin& plugin() {
    // A result that holds no object makes std::get throw, and an object of another type makes the
    // reference cast throw, so a wrong plugin ends the test. The local shared_ptr is released on
    // return, so the reference relies on the plugin class keeping its instance.
    auto cls = stage.world().plugins().findClass(settings::kLeaderboardPluginClass);
    auto object = std::get<std::shared_ptr<PluginObject>>(cls->callStatic("instance", {}));
    return dynamic_cast<LeaderboardPlugin&>(*object);
  }
  static void count(void* n) { ++*static_cast<int*>(n); }

  test::Stage stage;
};

TEST_F(BridgeTest, RegistersTheObjectsNameAsTheHandlerAndLogsIt) {
  start(RuntimePlatform::Android);
  EXPECT_TRUE(stage.logged("Caling Java fuction to set HandlerName with GooglePlayCenterWrapper"));
  EXPECT_TRUE(stage.logged("HandlerName init with value GooglePlayCenterWrapper"));
  EXPECT_EQ(plugin().handlerName, "GooglePlayCenterWrapper");
  EXPECT_EQ(Bridge::callbackName, "GooglePlayCenterWrapper");
  EXPECT_TRUE(Bridge::googlePlayObject);
}

// The expected values are what remains after starting from "Before" and 55, so a topScore of 55
// means the score was left untouched.
struct ScoreCase {
  const char* name;
  const char* scores;
  const char* topName;
  int32_t topScore;
  bool raised;
};

class BridgeScores : public BridgeTest, public ::testing::WithParamInterface<ScoreCase> {};

TEST_P(BridgeScores, TheScoreStringLeavesTheLastRecordAndRaisesTheEvent) {
  const ScoreCase& c = GetParam();
  start(RuntimePlatform::Android);
  int raised = 0;
  Bridge::HighScoreGetwithPlayerNameSuccess.add(count, &raised);
  // Seeded so that a field the parse does not write can be told from one it does: "Ann*12x"
  // replaces the name, keeps 55 and raises nothing.
  Bridge::topScoreInfo = {"Before", 55};
  plugin().scriptedScores = c.scores;
  Bridge::GetHighScore("board");
  EXPECT_TRUE(stage.logged("HandlerName GooglePlayCenterWrapper"));
  // The plugin answers with a message, delivered between frames.
  EXPECT_EQ(raised, 0);
  stage.stepFrames(1);
  EXPECT_EQ(Bridge::topScoreInfo.name, c.topName);
  EXPECT_EQ(Bridge::topScoreInfo.score, c.topScore);
  EXPECT_EQ(raised, c.raised ? 1 : 0);
}

// Records are split at | and pieces at *, and later ones overwrite earlier ones: "Ann*120|Bob*80"
// ends at Bob with 80 although Ann scored more, and "Ann*120*7" ends at 7. 99999999999 does not
// fit in an int32_t, so it counts as a failed parse. The empty string clears the name, keeps the
// score and still raises the event.
INSTANTIATE_TEST_SUITE_P(Strings, BridgeScores,
                         ::testing::Values(ScoreCase{"one", "Ann*120", "Ann", 120, true},
                                           ScoreCase{"two", "Ann*120|Bob*80", "Bob", 80, true},
                                           ScoreCase{"threePieces", "Ann*120*7", "Ann", 7, true},
                                           ScoreCase{"notANumber", "Ann*12x", "Ann", 55, false},
                                           ScoreCase{"tooBig", "Ann*99999999999", "Ann", 55, false},
                                           ScoreCase{"empty", "", "", 55, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BridgeTest, ListenersAddedTwiceRunTwiceAndRemovingAStrangerChangesNothing) {
  int a = 0, b = 0;
  Bridge::onSignInSucceededEvent.add(count, &a);
  Bridge::onSignInSucceededEvent.add(count, &a);
  // A listener is matched by function and pointer together; count with &b was not added, so both
  // entries with &a stay.
  Bridge::onSignInSucceededEvent.remove(count, &b);
  Bridge::onSignInSucceededEventListeneriOS(true);
  EXPECT_EQ(a, 2);
  // One removal takes off one of the two equal entries, so the next event adds 1 to the 2 already
  // counted.
  Bridge::onSignInSucceededEvent.remove(count, &a);
  Bridge::onSignInSucceededEventListeneriOS(true);
  EXPECT_EQ(a, 3);
  Bridge::onSignInFailedEvent.add(count, &b);
  Bridge::onSignInSucceededEventListeneriOS(false);
  EXPECT_EQ(b, 1);
  EXPECT_EQ(a, 3);
}

TEST_F(BridgeTest, OnCarrierDataSignInWaitsButAchievementsStillAskForIt) {
  start(RuntimePlatform::Android, Reachability::ViaCarrierDataNetwork);
  int signedIn = 0;
  Bridge::onSignInSucceededEvent.add(count, &signedIn);
  // Loading the scene may already have called the plugin; clearing leaves only the calls made from
  // here on.
  plugin().calls.clear();
  Bridge::beginSignIn();
  EXPECT_TRUE(plugin().calls.empty());
  EXPECT_FALSE(stage.logged("####### Begin Sign-In"));
  // This path has no network test of its own: it asks whether the player is signed in and, if not,
  // begins the sign-in even on carrier data.
  Bridge::showAcievements();
  EXPECT_EQ(plugin().calls, (std::vector<std::string>{"isSignedIn", "beginSignIn"}));
  EXPECT_TRUE(stage.logged("Show Achievements..."));
  EXPECT_TRUE(stage.logged("####### Begin Sign-In"));
  stage.stepFrames(1);
  EXPECT_EQ(signedIn, 1);
  EXPECT_TRUE(Bridge::isSignedIn());
}

TEST_F(BridgeTest, OnALocalNetworkSignInBeginsOnceAndNotWhenSignedIn) {
  start(RuntimePlatform::Android);
  plugin().calls.clear();
  Bridge::beginSignIn();
  EXPECT_EQ(plugin().calls, (std::vector<std::string>{"isSignedIn", "beginSignIn"}));
  // No frame has run since the first call, yet the plugin already reports signed in, so this adds
  // one isSignedIn to the two earlier calls.
  Bridge::beginSignIn();
  EXPECT_EQ(plugin().calls.size(), 3u);  // only asked whether signed in
}

TEST_F(BridgeTest, OffAndroidNoPluginIsCalled) {
  start(RuntimePlatform::LinuxPlayer);
  EXPECT_FALSE(Bridge::googlePlayObject);
  Bridge::showLeaderboard("board");
  Bridge::unlockAchievement("first-night");
  Bridge::SubmitScore("board", 10);
  Bridge::GetHighScore("board");
  Bridge::beginSignIn();
  Bridge::showAcievements();
  // The helper reaches the plugin through the world and not through the bridge, so an empty list
  // shows that the bridge made no call.
  EXPECT_TRUE(plugin().calls.empty());
  EXPECT_TRUE(stage.logged("Show Achievements..."));
  EXPECT_FALSE(stage.logged("Caling Java fuction"));
}

TEST_F(BridgeTest, OnAndroidScoresAndAchievementsReachThePlugin) {
  start(RuntimePlatform::Android);
  Bridge::SubmitScore("board", 120);
  Bridge::SubmitScore("board", 90);
  Bridge::unlockAchievement("first-night");
  // The plugin files scores under its own player name and keeps the best one, so the later 90 does
  // not replace 120.
  EXPECT_EQ(plugin().boards["board"]["John"], 120);
  EXPECT_TRUE(plugin().achievements.count("first-night"));
  Bridge::GetHighScore("board");
  stage.stepFrames(1);
  EXPECT_EQ(Bridge::topScoreInfo.name, "John");
  EXPECT_EQ(Bridge::topScoreInfo.score, 120);
}

}  // namespace
}  // namespace hush
