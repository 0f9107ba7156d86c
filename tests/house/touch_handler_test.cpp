// Gestures from two fingers: the turn, the pinch and the sweep, with their thresholds, and the
// angle of the line between the fingers.
#include "house/touch_handler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "engine/refs.h"
#include "support/stage.h"

namespace hush {
namespace {

Touch finger(int id, TouchPhase phase, float x, float y, float dx = 0, float dy = 0) {
  Touch t;
  t.fingerId = id;
  t.phase = phase;
  t.x = x;
  t.y = y;
  t.dx = dx;
  t.dy = dy;
  return t;
}

constexpr TouchPhase kMoved = TouchPhase::Moved;
constexpr TouchPhase kStill = TouchPhase::Stationary;

struct Results {
  float turnAngleDelta = 0, turnAngle = 0, pinchDistanceDelta = 0, pinchDistance = 0, sweepDistanceDelta = 0;
};

struct GestureCase {
  const char* name;
  std::vector<Touch> touches;
  Results expected;
};

void PrintTo(const GestureCase& c, std::ostream* os) { *os << c.name; }

// Finger B on a circle of 100 px about A, moved this frame from `fromDeg` to `toDeg`.
std::vector<Touch> turnAbout(float fromDeg, float toDeg) {
  const float r = 100, rad = 3.14159265f / 180;
  float x = r * std::cos(toDeg * rad), y = r * std::sin(toDeg * rad);
  float px = r * std::cos(fromDeg * rad), py = r * std::sin(fromDeg * rad);
  return {finger(0, kStill, 0, 0), finger(1, kMoved, x, y, x - px, y - py)};
}

class TouchHandlerCalculate : public ::testing::TestWithParam<GestureCase> {
 protected:
  void SetUp() override {
    // Results left over from an earlier test (or an earlier frame) must not leak in.
    TouchHandler::turnAngleDelta = TouchHandler::pinchDistance = TouchHandler::sweepDistanceDelta = 99;
    TouchHandler::Calculate(GetParam().touches);
  }
  void TearDown() override { TouchHandler::ResetResults(); }
};

TEST_P(TouchHandlerCalculate, GivesTheFiveResults) {
  const Results& e = GetParam().expected;
  EXPECT_NEAR(TouchHandler::turnAngleDelta, e.turnAngleDelta, 1e-3);
  EXPECT_NEAR(TouchHandler::turnAngle, e.turnAngle, 1e-3);
  EXPECT_NEAR(TouchHandler::pinchDistanceDelta, e.pinchDistanceDelta, 1e-4);
  if (!std::isnan(e.pinchDistance)) EXPECT_NEAR(TouchHandler::pinchDistance, e.pinchDistance, 1e-4);
  EXPECT_FLOAT_EQ(TouchHandler::sweepDistanceDelta, e.sweepDistanceDelta);
}

// A turn is the fingers' twist in degrees, scaled by π/2.
const float kHalfPi = std::numbers::pi_v<float> / 2;
const float kUnchecked = std::numeric_limits<float>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Gestures, TouchHandlerCalculate,
    ::testing::Values(
        GestureCase{"OneFinger", {finger(0, kMoved, 10, 10, 5, 5)}, {}},
        GestureCase{"ThreeFingers",
                    {finger(0, kMoved, 0, 0, -5, 0), finger(1, kMoved, 100, 0, 5, 0),
                     finger(2, kMoved, 50, 50, 1, 1)},
                    {}},
        GestureCase{"BothStationary", {finger(0, kStill, 0, 0, -5, 3), finger(1, kStill, 100, 0, 5, 3)}, {}},
        // Apart by 10 along the x axis: no turn, and the line's angle goes with the dropped turn.
        GestureCase{"ApartByTen",
                    {finger(0, kMoved, 100, 300, -5, 0), finger(1, kMoved, 200, 300, 5, 0)},
                    {0, 0, 10, 100, 0}},
        GestureCase{"TogetherByTen",
                    {finger(0, kMoved, 105, 300, 5, 0), finger(1, kStill, 200, 300, 0, 0)},
                    {0, 0, -5, 95, 0}},
        GestureCase{
            "SpacingUnchanged", {finger(0, kMoved, 100, 300, 3, 0), finger(1, kMoved, 200, 300, 3, 0)}, {}},
        // From 350 to 10 degrees is a turn of +20, not -340. The spacing stays 100 but for a
        // rounding of the circle's points, which decides whether the pinch is kept: not checked.
        GestureCase{"TurnAcrossThePositiveXAxis", turnAbout(350, 10), {20 * kHalfPi, 10, 0, kUnchecked, 0}},
        GestureCase{"TurnBackAcrossIt", turnAbout(10, 350), {-20 * kHalfPi, 350, 0, kUnchecked, 0}}),
    [](const ::testing::TestParamInfo<GestureCase>& info) { return std::string(info.param.name); });

struct SweepCase {
  float dyA, dyB, sweep;
};

TEST(TouchHandlerSweep, CountsOnlyWhenBothFingersMoveMoreThanATenthTheSameWay) {
  // 0.1 as a float is a little above 0.1, and the comparison is in double precision: it counts.
  for (SweepCase c : {SweepCase{0.2f, -0.2f, 0}, SweepCase{0.2f, 0.4f, 0.3f}, SweepCase{0.1f, 0.1f, 0.1f},
                      SweepCase{0.0999f, 0.0999f, 0}, SweepCase{-0.5f, -1.5f, -1},
                      SweepCase{-0.1f, -0.1f, -0.1f}, SweepCase{0.3f, 0, 0}}) {
    SCOPED_TRACE(testing::Message() << c.dyA << " and " << c.dyB);
    TouchHandler::Calculate({finger(0, kMoved, 100, 300, 0, c.dyA), finger(1, kMoved, 200, 300, 0, c.dyB)});
    EXPECT_FLOAT_EQ(TouchHandler::sweepDistanceDelta, c.sweep);
  }
  TouchHandler::ResetResults();
}

TEST(TouchHandlerAngle, MeasuresCounterClockwiseFromTheXAxis) {
  struct Case {
    Vec2 a, b;
    float degrees;
  };
  for (Case c : {Case{{0, 0}, {0, -5}, 270}, Case{{0, 0}, {-5, 0}, 180}, Case{{0, 0}, {5, 0}, 0},
                 Case{{0, 0}, {0, 5}, 90}, Case{{1, 1}, {2, 2}, 45}, Case{{3, 4}, {3, 4}, 90},
                 Case{{0, 0}, {0, -0.000001f}, 270}}) {
    SCOPED_TRACE(testing::Message() << c.b.x << "," << c.b.y);
    EXPECT_NEAR(TouchHandler::Angle(c.a, c.b), c.degrees, 1e-3);
  }
}

TEST(TouchHandlerStage, ReadsTheWorldsTouchesAndReplaysReadTheResultsByName) {
  test::Stage stage;
  stage.loadJson(R"({"objects": [{"name": "Gestures", "components": [{"class": "TouchHandler"}]}]})");
  stage.touch({finger(0, kMoved, 100, 300, -5, 0), finger(1, kMoved, 200, 300, 5, 0)});
  stage.call("TouchHandler.Calculate");
  EXPECT_FLOAT_EQ(TouchHandler::pinchDistanceDelta, 10);
  std::string text;
  ASSERT_TRUE(formatClassField("TouchHandler.pinchDistance", &text));
  EXPECT_EQ(text, "100");
  EXPECT_FALSE(formatClassField("TouchHandler.speed", &text));
  EXPECT_FALSE(formatClassField("Gestures:TouchHandler.pinchDistance", &text));
  TouchHandler::ResetResults();
}

}  // namespace
}  // namespace hush
