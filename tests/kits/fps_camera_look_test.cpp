// The camera look: yaw turns the body, pitch tilts the camera within its limits, touch drags and
// the replay's look fields feed it, and a disabled camera look turns nothing.
#include <gtest/gtest.h>

#include "platform/fps_kit.h"
#include "support/stage.h"

namespace hush {
namespace {

const char* kScene = R"({
  "objects": [
    {"name": "Player", "components": [{"class": "FpsInputReader"}], "children": [
      {"name": "Camera", "position": [0, 1.6, 0],
       "components": [{"class": "FpsCameraLook", "body": "Player", "maxPitch": 60, "minPitch": -70}]}]}
  ]})";

class FpsCameraLookTest : public ::testing::Test {
 protected:
  void SetUp() override { stage.loadJson(kScene); }
  FpsCameraLook& look() { return stage.component<FpsCameraLook>("Player/Camera"); }
  float yaw() { return stage.object("Player").eulerAngles().y; }
  // Degrees up from level, from the camera's own tilt.
  float pitchUp() {
    float x = stage.object("Player/Camera").localEulerAngles().x;
    return x > 180 ? 360 - x : -x;
  }

  test::Stage stage;
};

TEST_F(FpsCameraLookTest, YawTurnsTheBodyAndPitchTiltsOnlyTheCameraWithinItsLimits) {
  look().look(30, 20);
  EXPECT_NEAR(yaw(), 30, 1e-3);
  EXPECT_NEAR(pitchUp(), 20, 1e-3);
  EXPECT_NEAR(stage.object("Player/Camera").localEulerAngles().y, 0, 1e-3);
  look().look(-60, 100);
  EXPECT_NEAR(yaw(), 330, 1e-3);
  EXPECT_NEAR(pitchUp(), 60, 1e-3);
  look().look(0, -200);
  EXPECT_NEAR(pitchUp(), -70, 1e-3);
  // The view looks where the body walks: forward is the body's forward, tilted.
  Vec3 f = stage.object("Player/Camera").forward();
  EXPECT_NEAR(std::atan2(f.x, f.z) * 180 / 3.14159265f, -30, 1e-2);
}

TEST_F(FpsCameraLookTest, LookFieldsAndDragsTurnTheViewOnTheNextFrameUnlessItIsDisabled) {
  look().lookYaw = 45;
  stage.stepFrames(1);
  EXPECT_NEAR(yaw(), 45, 1e-3);
  EXPECT_EQ(look().lookYaw, 0) << "used once";
  stage.touch({Touch{0, 500, 300, 50, 0, TouchPhase::Moved}});
  stage.stepFrames(1);
  EXPECT_NEAR(yaw(), 55, 1e-3) << "50 px at 0.2 degrees a pixel";
  stage.touch({});

  look().setEnabled(false);
  look().look(90, 0);
  look().lookYaw = 90;
  stage.stepFrames(3);
  look().setEnabled(true);
  stage.stepFrames(1);
  EXPECT_NEAR(yaw(), 55, 1e-3) << "input given while locked is dropped";
}

}  // namespace
}  // namespace hush
