// The two black image fades: eleven steps of 0.06 s of game time, black from the first step,
// ending at alpha exactly 1 (then paused) or exactly 0.
#include <gtest/gtest.h>

#include <vector>

#include "story/decrease_alpha.h"
#include "story/increase_alpha.h"
#include "support/stage.h"

namespace hush {
namespace {

// A white widget: the fade must draw it black from its first step.
const char* kScene = R"({
  "objects": [
    {"name": "In", "active": false,
     "components": [{"class": "Image", "color": [1, 1, 1, 1]}, {"class": "IncreaseAlpha"}]},
    {"name": "Out", "active": false,
     "components": [{"class": "Image", "color": [1, 1, 1, 1]}, {"class": "DecreaseAlpha"}]}
  ]})";

constexpr double kFineStep = 1.0 / 65536;

struct FadeCase {
  const char* object;
  bool fadesIn;
  float timeScaleBefore;
};

void PrintTo(const FadeCase& c, std::ostream* os) { *os << c.object << " at scale " << c.timeScaleBefore; }

struct Step {
  double at;  // game seconds after the start
  Color color;
};

class FadeTest : public ::testing::TestWithParam<FadeCase> {
 protected:
  void SetUp() override {
    stage.setStep(kFineStep);
    stage.loadJson(kScene);
  }
  // Switches the fade's object on and records every colour change for `seconds` of real time.
  std::vector<Step> run(double seconds) {
    Image& image = stage.component<Image>(GetParam().object);
    stage.object(GetParam().object).setActive(true);
    stage.stepFrames(1);  // woken and started
    double t0 = stage.clock().time();
    std::vector<Step> steps;
    Color last = image.color;
    for (long i = 0; i < std::lround(seconds / kFineStep); ++i) {
      stage.stepFrames(1);
      if (!(image.color == last)) steps.push_back({stage.clock().time() - t0, last = image.color});
    }
    return steps;
  }
  test::Stage stage;
};

TEST_P(FadeTest, ElevenBlackStepsSixHundredthsApartEndingExactlyOpaqueOrClear) {
  const FadeCase& c = GetParam();
  stage.setTimeScale(c.timeScaleBefore);
  std::vector<Step> steps = run(1.5);
  ASSERT_EQ(steps.size(), 11u);
  for (int k = 0; k <= 10; ++k) {
    SCOPED_TRACE(k);
    // The wait comes before each step, so the scene colour stays for the first 0.06 s.
    EXPECT_NEAR(steps[k].at, 0.06 * (k + 1), 1e-3);
    EXPECT_EQ(steps[k].color.r, 0);
    EXPECT_EQ(steps[k].color.g, 0);
    EXPECT_EQ(steps[k].color.b, 0);
    EXPECT_FLOAT_EQ(steps[k].color.a, c.fadesIn ? k / 10.0f : 1 - k / 10.0f);
  }
  EXPECT_EQ(steps.back().color.a, c.fadesIn ? 1.0f : 0.0f) << "exactly, not nearly";
  EXPECT_TRUE(stage.active(c.object)) << "the image stays after its fade";
  // The fade in unpauses the game to run and pauses it at its end; the fade out leaves it be.
  EXPECT_EQ(stage.clock().timeScale(), c.fadesIn ? 0.0f : c.timeScaleBefore);
}

INSTANTIATE_TEST_SUITE_P(Fades, FadeTest,
                         ::testing::Values(FadeCase{"In", true, 0}, FadeCase{"In", true, 1},
                                           FadeCase{"Out", false, 1}));

TEST(FadeOnce, SwitchedOffHalfWayTheFadeStopsAndDoesNotRunAgainWhenSwitchedOn) {
  test::Stage stage;
  stage.loadJson(kScene);
  stage.object("Out").setActive(true);
  stage.stepSeconds(0.2);
  float halfWay = stage.component<Image>("Out").color.a;
  EXPECT_LT(halfWay, 1);
  EXPECT_GT(halfWay, 0.5f);
  stage.object("Out").setActive(false);
  stage.stepSeconds(0.1);
  stage.object("Out").setActive(true);
  stage.stepSeconds(1);
  EXPECT_EQ(stage.component<Image>("Out").color.a, halfWay);
}

TEST(FadeOnce, AFadeOutStandsStillWhileTheGameIsPaused) {
  test::Stage stage;
  stage.loadJson(kScene);
  stage.setTimeScale(0);
  stage.object("Out").setActive(true);
  stage.stepSeconds(2);
  EXPECT_EQ(stage.component<Image>("Out").color, Color::white());
  stage.setTimeScale(1);
  stage.stepSeconds(0.8);
  EXPECT_EQ(stage.component<Image>("Out").color, Color::clear());
}

}  // namespace
}  // namespace hush
