// The cutscene of level 10: controls away, weapons, the katana's swing, the phone thrown by an
// impulse, and the controls back after 6.2 s with the camera straight and the game paused.
#include "story/last_level_cut_scene.h"

#include <gtest/gtest.h>

#include "platform/animation.h"
#include "platform/physics.h"
#include "support/stage.h"

namespace hush {
namespace {

// The two arguments are spliced into the JSON with std::to_string, which keeps six decimals. The
// phone and the spawn point are children of the object that gets cutsceneYaw, so a yaw other than
// 0 turns them too. The katana has playAutomatically off, so a playing swing means that something
// started it, not just that the weapon was switched on.
std::string scene(float speed, float cutsceneYaw) {
  return R"({
  "assets": {"animations": {"MeleeSwingLeft": {"length": 0.6}}},
  "objects": [
    {"name": "Objective", "components": [{"class": "Image"}]},
    {"name": "Player", "position": [3, 0, 3], "components": [
      {"class": "FpsInputReader"}, {"class": "FpsBodyWalker"},
      {"class": "Rigidbody", "isKinematic": true, "useGravity": false}],
     "children": [{"name": "Main Camera", "position": [0, 1.6, 0], "components": [{"class": "FpsCameraLook"}],
       "children": [
         {"name": "Weapons", "components": [{"class": "FpsWeaponSelector",
           "weapons": ["Player/Main Camera/Weapons/Hands", "Player/Main Camera/Weapons/Katana"]}],
          "children": [{"name": "Hands"}, {"name": "Katana", "active": false, "components": [
            {"class": "Animation", "clips": ["MeleeSwingLeft"], "playAutomatically": false}]}]},
         {"name": "PhoneInHand", "active": false}]}]},
    {"name": "Level10Object", "rotation": [0, )" +
         std::to_string(cutsceneYaw) + R"(, 0], "components": [
      {"class": "LastLevelCutScene", "katanaAnim": "Player/Main Camera/Weapons/Katana",
       "mobileInHand": "Player/Main Camera/PhoneInHand", "objPanel": "Objective",
       "chacha": "Level10Object/Chacha", "mobile": "Level10Object/phone", "fpsWeapons": "Player/Main Camera/Weapons",
       "spawnPoint": "Level10Object/SpawnPoint", "fpsPlayer": "Player", "fpsCam": "Player/Main Camera",
       "speed": )" +
         std::to_string(speed) + R"(}],
     "children": [
       {"name": "Chacha"},
       {"name": "phone", "active": false, "position": [0, 1.5, 1], "components": [
         {"class": "Rigidbody", "isKinematic": true, "mass": 0.5},
         {"class": "BoxCollider", "size": [0.1, 0.02, 0.2]}]},
       {"name": "SpawnPoint", "position": [-4, 0, 8]}]}
  ]})";
}

// A power of two adds up without rounding error. A step is just under 1 ms, so a check 0.01 s
// before or after an event has about ten frames to spare.
constexpr double kStep = 1.0 / 1024;

class FinalCutsceneTest : public ::testing::Test {
 protected:
  // The step is set before the load, and t0 is read after it, so times in the test count from the
  // loaded scene.
  void start(float speed = 5, float yaw = 0) {
    stage.setStep(kStep);
    stage.loadJson(scene(speed, yaw));
    t0 = stage.clock().time();
  }
  // Takes a time since t0, not a duration: until(1.01) after until(0.99) steps only 0.02 s. Calls
  // must therefore come in rising order.
  void until(double at) { stage.stepGameSeconds(at - (stage.clock().time() - t0)); }
  // Body, input, camera look, in that order. Comparing all three at once means that a mix of on
  // and off matches neither expected list.
  std::vector<bool> controls() {
    return {stage.component<FpsBodyWalker>("Player").enabled(),
            stage.component<FpsInputReader>("Player").enabled(),
            stage.component<FpsCameraLook>("Player/Main Camera").enabled()};
  }
  FpsWeaponSelector& weapons() { return stage.component<FpsWeaponSelector>("Player/Main Camera/Weapons"); }
  Rigidbody& phone() { return stage.component<Rigidbody>("Level10Object/phone"); }
  test::Stage stage;
  double t0 = 0;
};

TEST_F(FinalCutsceneTest, StepByStepFromTakingTheControlsToGivingThemBackPaused) {
  start();
  const std::vector<bool> off(3, false), on(3, true);
  EXPECT_EQ(controls(), off);
  EXPECT_FALSE(stage.active("Objective"));
  // With yaw 0 the marker's local position is also its world position. The scene puts the player
  // at (3, 0, 3), so this holds only if the player was moved.
  EXPECT_EQ(stage.object("Player").position(), (Vec3{-4, 0, 8}));
  EXPECT_NEAR(stage.object("Player").localEulerAngles().y, 239, 1e-3f);
  // The camera is a child of the player, so its 60 degrees add to the body's 239.
  EXPECT_NEAR(stage.object("Player/Main Camera").localEulerAngles().y, 60, 1e-3f);

  until(0.99);
  EXPECT_FALSE(stage.active("Player/Main Camera/PhoneInHand"));
  until(1.01);
  EXPECT_TRUE(stage.active("Player/Main Camera/PhoneInHand"));
  // Index 1 is the katana, the second entry in the selector's weapons list; index 0 is the hands.
  EXPECT_EQ(weapons().current, 1);
  until(1.5);
  EXPECT_TRUE(stage.active("Player/Main Camera/Weapons/Katana"));
  Animation& katana = stage.component<Animation>("Player/Main Camera/Weapons/Katana");
  until(1.99);
  EXPECT_FALSE(katana.isPlaying());
  until(2.01);
  EXPECT_TRUE(katana.isPlaying("MeleeSwingLeft"));
  until(2.19);
  EXPECT_FALSE(stage.active("Level10Object/phone"));
  until(2.21);
  EXPECT_EQ(weapons().current, 0);
  EXPECT_FALSE(stage.active("Player/Main Camera/PhoneInHand"));
  EXPECT_TRUE(stage.active("Level10Object/phone"));
  EXPECT_FALSE(phone().isKinematic);
  // Read up to 0.01 s after the throw. At 10 units a second (impulse 5, mass 0.5) the phone covers
  // about 2.9 units by 2.5 s, so asking for more than 2 leaves room.
  Vec3 thrownAt = stage.object("Level10Object/phone").position();
  until(2.5);
  EXPECT_GT(stage.object("Level10Object/phone").position().z, thrownAt.z + 2) << "flying forward";
  EXPECT_EQ(controls(), off);
  EXPECT_EQ(stage.clock().timeScale(), 1);

  until(6.19);
  EXPECT_EQ(controls(), off);
  // The last step pauses the game: step frames until it does.
  for (int i = 0; i < 100 && stage.clock().timeScale() > 0; ++i) stage.stepFrames(1);
  // The loop above gives up after 100 frames, about 0.1 s, so a pause that never comes fails here
  // instead of hanging the test.
  EXPECT_NEAR(stage.clock().time() - t0, 6.2, 0.005);
  EXPECT_EQ(controls(), on);
  EXPECT_EQ(stage.object("Player/Main Camera").localRotation(), Quat::identity());
  EXPECT_NEAR(stage.object("Player").localEulerAngles().y, 239, 1e-3f) << "the body keeps its heading";
  EXPECT_TRUE(stage.active("Objective"));
  EXPECT_EQ(stage.clock().timeScale(), 0);
  // The removed children are looked up one frame after the pause, so they need not be gone within
  // the pausing frame itself.
  stage.stepFrames(1);
  EXPECT_EQ(stage.tryObject("Level10Object/Chacha"), nullptr);
  EXPECT_EQ(stage.tryObject("Level10Object/SpawnPoint"), nullptr);
  EXPECT_TRUE(stage.active("Level10Object"));
}

// The throw: the phone's world forward turned by the cutscene object's rotation, times `speed`,
// as an instant change of momentum; at speed 0 the phone is only handed over to physics.
TEST_F(FinalCutsceneTest, TheThrowIsAnImpulseAlongThePhonesForwardTurnedByTheCutsceneObject) {
  struct Case {
    float speed, yaw;
    Vec3 velocity;
  };
  // Yawed 90 degrees, the phone inherits the turn (forward +X), and the cutscene turns it once
  // more (to -Z). Mass 0.5: the velocity is twice the impulse.
  const Case cases[] = {{5, 0, {0, 0, 10}}, {5, 90, {0, 0, -10}}, {0, 0, {0, 0, 0}}};
  for (auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "speed " << c.speed << ", yaw " << c.yaw);
    // A fresh stage for each case, used instead of the fixture's, so no thrown phone carries over
    // into the next one.
    test::Stage s;
    s.setStep(kStep);
    s.loadJson(scene(c.speed, c.yaw));
    s.stepGameSeconds(2.2);
    Rigidbody& body = s.component<Rigidbody>("Level10Object/phone");
    // Needed for the speed 0 case: a phone never handed to physics would also show zero velocity
    // and pass the checks below.
    ASSERT_FALSE(body.isKinematic);
    Vec3 v = body.velocity();
    EXPECT_NEAR(v.x, c.velocity.x, 1e-3f);
    EXPECT_NEAR(v.z, c.velocity.z, 1e-3f);
    EXPECT_NEAR(v.y, 0, 0.05f) << "gravity has only just begun to pull";
  }
}

}  // namespace
}  // namespace hush
