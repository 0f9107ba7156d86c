// The camera shake: setting a duration shakes the camera around where it stood, for that long in
// game time, then puts it back.
#include <gtest/gtest.h>

#include "platform/fps_kit.h"
#include "support/stage.h"

namespace hush {
namespace {

TEST(FpsCameraShake, ShakesForItsDurationInGameTimeAroundItsPlaceAndPutsTheCameraBack) {
  test::Stage stage;
  stage.loadJson(R"({"objects": [{"name": "Cam", "position": [1, 1.6, 2],
                     "components": [{"class": "FpsCameraShake", "shakeAmount": 0.1}]}]})");
  GameObject& cam = stage.object("Cam");
  auto& shake = stage.component<FpsCameraShake>("Cam");
  const Vec3 home{1, 1.6f, 2};
  shake.shakeDuration = 0.3f;
  bool moved = false;
  while (shake.shakeDuration > 0 && stage.clock().time() < 1) {
    stage.stepFrames(1);
    Vec3 d = cam.localPosition() - home;
    moved = moved || d.length() > 0.01f;
    EXPECT_LE(std::max({std::fabs(d.x), std::fabs(d.y), std::fabs(d.z)}), 0.1f + 1e-5f);
  }
  EXPECT_TRUE(moved);
  EXPECT_NEAR(stage.clock().time(), 0.3 + 1.0 / 60, 1.0 / 60);
  stage.stepFrames(1);
  EXPECT_EQ(cam.localPosition(), home);

  // Frozen game time freezes the shake's countdown.
  shake.shakeDuration = 0.2f;
  stage.setTimeScale(0);
  stage.stepFrames(60);
  EXPECT_EQ(shake.shakeDuration, 0.2f);
}

}  // namespace
}  // namespace hush
