// The in-level controls on the real game scene: the freeze at the start, OK, pause and resume,
// and the loads from the pause and result screens.
#include "level/button_controls.h"

#include <gtest/gtest.h>

#include <cmath>

#include "level/progress_keys.h"
#include "level/script_manager.h"
#include "platform/fps_kit.h"
#include "support/stage.h"

namespace hush {
namespace {

class ButtonControlsTest : public ::testing::Test {
 protected:
  // The level is stored before the load because the scene reads it as it starts: it decides the
  // freeze, the objective and the level object.
  void startScene(int32_t level) {
    stage.prefs().setInt(progress::kLevel, level);
    stage.load("MainGame");
  }
  // Call this before startScene, so that the music object is already there when the game scene
  // starts. Keeping it across loads also keeps `music` valid after the scene has been replaced.
  void withMusic() {
    GameObject& o = stage.world().createObject("SoundManager");
    stage.world().keepAcrossLoads(o);
    music = o.addComponent<AudioSource>();
    music->clip = std::make_shared<AudioClip>(AudioClip{"bgm", 60});
    music->loop = true;
  }
  FpsCameraLook& camLook() { return stage.component<FpsCameraLook>("Player/Main Camera"); }
  // The yaw is read from the player's body, not from the camera: looking sideways turns the whole
  // player.
  float heading() { return stage.object("Player").eulerAngles().y; }
  test::Stage stage;
  // Null until withMusic() runs; the component belongs to an object in the stage's world.
  AudioSource* music = nullptr;
};

struct StartCase {
  int32_t level;
  float timeScale;
  bool level10Object;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// StartCase. Failures then name the level instead of dumping bytes.
void PrintTo(const StartCase& c, std::ostream* os) { *os << "level " << c.level; }

class ButtonControlsStart : public ButtonControlsTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(ButtonControlsStart, FreezesLevelsTwoToNineAndSwitchesOnTheLevelTenObject) {
  const StartCase& c = GetParam();
  startScene(c.level);
  EXPECT_EQ(stage.clock().timeScale(), c.timeScale);
  EXPECT_EQ(stage.object("Level10Object").activeSelf(), c.level10Object);
  // Level 1's opening cutscene hides the objective panel until its end.
  EXPECT_EQ(stage.active("Canvas/GamePanel/Objective"), c.level != 1);
}

// Both edges of the frozen range are covered: 2 and 9 start at time scale 0, their neighbours 1
// and 10 at 1.
INSTANTIATE_TEST_SUITE_P(Levels, ButtonControlsStart,
                         ::testing::Values(StartCase{1, 1, false}, StartCase{2, 0, false},
                                           StartCase{9, 0, false},
                                           // The level-10 cutscene freezes the game itself, later.
                                           StartCase{10, 1, true}));

class ButtonControlsMinimap : public ButtonControlsTest, public ::testing::WithParamInterface<int32_t> {};

TEST_P(ButtonControlsMinimap, OkStartsPlayWithoutTheMapInLevelSevenAndPauseResumeShowsItEverywhere) {
  int32_t level = GetParam();
  startScene(level);
  // The OK button only becomes pressable once the objective has been typed, which happens in real
  // time while the game is frozen. Level 2's text needs about 1.76 s, so 3 s is enough for it.
  stage.stepSeconds(3);
  ASSERT_TRUE(stage.press("Canvas/GamePanel/Objective/OK"));
  EXPECT_EQ(stage.clock().timeScale(), 1);
  EXPECT_FALSE(stage.active("Canvas/GamePanel/Objective"));
  EXPECT_FALSE(stage.active("Canvas/GamePanel/BG"));
  EXPECT_TRUE(stage.active("Canvas/GamePanel/GameUI"));
  EXPECT_TRUE(stage.active("Canvas/GamePanel/Joystick"));
  EXPECT_EQ(stage.active("Canvas/GamePanel/Map"), level != 7);
  // OK also starts the level. The table counts from 0, so level 2 is entry 1 and level 7 is entry
  // 6.
  EXPECT_TRUE(stage.object("ScriptManager.levels[" + std::to_string(level - 1) + "]").activeSelf());

  stage.stepFrames(5);
  ASSERT_TRUE(stage.press("Canvas/GamePanel/GameUI/PauseButton"));
  EXPECT_TRUE(stage.logged("True"));
  EXPECT_EQ(stage.clock().timeScale(), 0);
  EXPECT_TRUE(stage.active("Canvas/GamePanel/Pause"));
  EXPECT_TRUE(stage.active("Canvas/GamePanel/BG"));
  EXPECT_FALSE(stage.active("Canvas/GamePanel/GameUI"));
  EXPECT_FALSE(stage.active("Canvas/GamePanel/Map"));
  EXPECT_FALSE(stage.active("Canvas/GamePanel/Joystick"));
  // Silent while paused.
  EXPECT_FALSE(stage.component<AudioSource>("GameManager").enabled());
  EXPECT_FALSE(stage.component<AudioListener>("Player/Main Camera").enabled());
  EXPECT_FALSE(camLook().enabled());

  ASSERT_TRUE(stage.press("Canvas/GamePanel/Pause/Resume"));
  EXPECT_TRUE(stage.logged("False"));
  EXPECT_EQ(stage.clock().timeScale(), 1);
  EXPECT_FALSE(stage.active("Canvas/GamePanel/Pause"));
  EXPECT_FALSE(stage.active("Canvas/GamePanel/BG"));
  EXPECT_TRUE(stage.active("Canvas/GamePanel/GameUI"));
  // Checked without regard to the level: in level 7 OK left the map hidden, yet a pause and resume
  // brings it up.
  EXPECT_TRUE(stage.active("Canvas/GamePanel/Map"));
  EXPECT_TRUE(stage.active("Canvas/GamePanel/Joystick"));
  EXPECT_TRUE(stage.component<AudioSource>("GameManager").enabled());
  // The camera look is left out of these checks because it stays locked for half a second after a
  // resume, which the next test follows in detail.
  EXPECT_TRUE(stage.component<AudioListener>("Player/Main Camera").enabled());
}

// Level 7 is the one whose map OK leaves hidden; level 2 stands for the ordinary case.
INSTANTIATE_TEST_SUITE_P(Levels, ButtonControlsMinimap, ::testing::Values(2, 7));

TEST_F(ButtonControlsTest, AfterResumeTheViewIgnoresLookInputForHalfASecondAndAPauseFreezesThatWait) {
  startScene(6);
  stage.stepSeconds(2);
  stage.call("ButtonControls.OkPressed");
  stage.stepFrames(2);
  stage.call("ButtonControls.TogglePauseScreen", true);
  stage.call("ButtonControls.TogglePauseScreen", false);
  float before = heading();
  camLook().lookYaw = 30;
  // 0.45 s of the 0.5 s wait are used up here, leaving 0.05 s to run when the second pause comes.
  stage.stepGameSeconds(0.45);
  EXPECT_FALSE(camLook().enabled());
  EXPECT_NEAR(heading(), before, 1e-3) << "a drag while locked turns nothing";

  // Paused with the wait still running: no amount of real time lets the view turn.
  stage.call("ButtonControls.TogglePauseScreen", true);
  stage.stepSeconds(3);
  EXPECT_FALSE(camLook().enabled());
  stage.call("ButtonControls.TogglePauseScreen", false);
  // The first wait has now had 0.45 + 0.1 = 0.55 s of game time and is over, while the one begun
  // by the second resume has had only 0.1 s. The view is therefore unlocked by the first.
  stage.stepGameSeconds(0.1);
  EXPECT_TRUE(camLook().enabled()) << "the first wait ends 0.5 s of game time after its resume";
  camLook().lookYaw = 30;
  stage.stepFrames(1);
  // Headings wrap at 360, so the difference is brought back into range before it is compared: from
  // 350 to 20 gives 20 - 350 + 360 = 30, and from 10 to 40 gives 390, which fmod also turns into
  // 30.
  EXPECT_NEAR(std::fmod(heading() - before + 360, 360), 30, 1e-2);
}

// `operation` is the method name appended to "ButtonControls.", and `scene` is the scene that must
// be active once the load is done.
struct LoadCase {
  const char* operation;
  const char* scene;
};

void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.operation; }

class ButtonControlsLoad : public ButtonControlsTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(ButtonControlsLoad, FromThePauseScreenRunsTimeAgainAndLoadsAfterFiveSecondsBehindTheLoadingImage) {
  const LoadCase& c = GetParam();
  withMusic();
  startScene(4);
  stage.stepSeconds(4);
  stage.call("ButtonControls.OkPressed");
  stage.stepFrames(2);
  ASSERT_TRUE(stage.press("Canvas/GamePanel/GameUI/PauseButton"));
  ASSERT_EQ(stage.clock().timeScale(), 0);

  stage.call(std::string("ButtonControls.") + c.operation);
  // Time has to run again at once, because the five-second wait counts game time and would never
  // end under the pause.
  EXPECT_EQ(stage.clock().timeScale(), 1);
  EXPECT_TRUE(stage.active("Canvas/Loading"));
  EXPECT_FALSE(stage.object("Canvas/GamePanel").activeSelf());
  GameObject& oldManager = stage.object("GameManager");
  stage.stepGameSeconds(4.98);
  // Compares addresses, since a restarted MainGame has a GameManager of the same name; a lookup by
  // name alone could not tell the old scene from the new one.
  EXPECT_EQ(&stage.object("GameManager"), &oldManager) << "still waiting behind the loading image";
  EXPECT_TRUE(stage.active("Canvas/Loading"));

  // The wait ends at 5 s; the background load it asks for arrives in the next frame.
  Ref<GameObject> old(&oldManager);
  stage.stepGameSeconds(0.04);
  stage.stepFrames(1);
  // The reference turns false when its object is destroyed. For Restart this is the real proof of
  // a load, as the active scene is called MainGame before and after.
  ASSERT_FALSE(old) << "the scene was not replaced";
  EXPECT_EQ(stage.world().scenes().activeScene(), c.scene);
  EXPECT_FALSE(music->isPlaying()) << "only the menu button starts the music again";
  EXPECT_EQ(stage.prefs().getInt(progress::kLevel, 0), 4) << "nothing here changes the level to play";
  if (std::string(c.scene) == "MainGame") {
    // The same level again, waiting behind its objective panel.
    EXPECT_EQ(stage.component<ScriptManager>("GameManager").level, 4);
    // Level 4 is among the levels frozen at their start, so the reloaded scene sets the time scale
    // back to 0 after the wait ran at 1.
    EXPECT_EQ(stage.clock().timeScale(), 0);
    EXPECT_TRUE(stage.active("Canvas/GamePanel/Objective"));
    EXPECT_FALSE(stage.active("Canvas/Loading"));
  }
}

INSTANTIATE_TEST_SUITE_P(Buttons, ButtonControlsLoad,
                         ::testing::Values(LoadCase{"Restart", "MainGame"},
                                           LoadCase{"NextLevel", "LevelSelect"}));

TEST_F(ButtonControlsTest, BackToTheMenuWhilePausedLoadsAtOnceWithTheMusicWhenThereIsAMusicObject) {
  for (bool hasMusic : {true, false}) {
    SCOPED_TRACE(hasMusic ? "with SoundManager" : "without SoundManager");
    // Each pass has a stage of its own, so the SoundManager kept across loads in the first pass
    // cannot turn up in the second.
    test::Stage s;
    AudioSource* bgm = nullptr;
    if (hasMusic) {
      GameObject& o = s.world().createObject("SoundManager");
      s.world().keepAcrossLoads(o);
      bgm = o.addComponent<AudioSource>();
      bgm->clip = std::make_shared<AudioClip>(AudioClip{"bgm", 60});
      bgm->loop = true;
    }
    s.prefs().setInt(progress::kLevel, 3);
    s.load("MainGame");
    s.call("ButtonControls.OkPressed");
    s.stepFrames(2);
    s.call("ButtonControls.TogglePauseScreen", true);
    s.call("ButtonControls.LoadMenu");
    EXPECT_EQ(s.clock().timeScale(), 0) << "still frozen until the menu arrives";
    // One frame is enough here: unlike Restart and NextLevel, the menu load has no five-second
    // wait, which could not run out while the game is frozen.
    s.stepFrames(1);
    EXPECT_EQ(s.world().scenes().activeScene(), "MainMenu");
    // The main menu's own start sets the time scale back to 1, in the frame it arrives.
    EXPECT_EQ(s.clock().timeScale(), 1);
    // Without a music object the pass only shows that the menu still loads and time runs again.
    if (bgm) {
      EXPECT_TRUE(bgm->isPlaying());
    }
  }
}

}  // namespace
}  // namespace hush
