#include "house/touch_handler.h"

#include <algorithm>
#include <cmath>

#include "platform/class_state.h"
#include "platform/world.h"

namespace hush {

static const ClassStateRegistration resetTouchHandler{[] {
  TouchHandler::turnAngleDelta = TouchHandler::turnAngle = 0;
  TouchHandler::pinchDistanceDelta = TouchHandler::pinchDistance = 0;
  TouchHandler::sweepDistanceDelta = 0;
}};

HUSH_CLASS(TouchHandler, 0) {
  HUSH_CLASS_FIELD(TouchHandler, turnAngleDelta);
  HUSH_CLASS_FIELD(TouchHandler, turnAngle);
  HUSH_CLASS_FIELD(TouchHandler, pinchDistanceDelta);
  HUSH_CLASS_FIELD(TouchHandler, pinchDistance);
  HUSH_CLASS_FIELD(TouchHandler, sweepDistanceDelta);
  c.operation<static_cast<void (TouchHandler::*)()>(&TouchHandler::Calculate)>("Calculate");
}

namespace {

constexpr float kRadToDeg = 57.29578f;
constexpr double kSweepThreshold = 0.1;

// Shortest signed difference from one angle to another, in (-180, 180].
float deltaAngle(float from, float to) {
  float d = to - from;
  float wrapped = std::clamp(d - std::floor(d / 360.0f) * 360.0f, 0.0f, 360.0f);
  return wrapped > 180.0f ? wrapped - 360.0f : wrapped;
}

}  // namespace

void TouchHandler::ResetResults() {
  turnAngleDelta = turnAngle = pinchDistanceDelta = pinchDistance = sweepDistanceDelta = 0;
}

float TouchHandler::Angle(Vec2 pos1, Vec2 pos2) {
  Vec2 v = pos2 - pos1;
  float length = v.length();
  Vec2 u = length > 0.00001f ? v / length : Vec2{};
  float a = std::acos(std::clamp(u.x, -1.0f, 1.0f)) * kRadToDeg;
  // The z of (v.x, v.y, 0) × (1, 0, 0) is -v.y: positive below the x axis.
  return -v.y > 0 ? 360.0f - a : a;
}

void TouchHandler::Calculate(const Input& input) { Calculate(input.touches()); }

void TouchHandler::Calculate() { Calculate(world().input()); }

void TouchHandler::Calculate(const std::vector<Touch>& touches) {
  ResetResults();
  if (touches.size() != 2) return;
  const Touch& a = touches[0];
  const Touch& b = touches[1];
  if (a.phase != TouchPhase::Moved && b.phase != TouchPhase::Moved) return;

  Vec2 posA{a.x, a.y}, posB{b.x, b.y};
  Vec2 wasA = posA - Vec2{a.dx, a.dy}, wasB = posB - Vec2{b.dx, b.dy};

  pinchDistance = Vec2::distance(posA, posB);
  pinchDistanceDelta = pinchDistance - Vec2::distance(wasA, wasB);

  // In double precision, as the deltas are compared: a delta of 0.1f is a little above 0.1.
  double dyA = a.dy, dyB = b.dy;
  if ((dyA > kSweepThreshold && dyB > kSweepThreshold) || (dyA < -kSweepThreshold && dyB < -kSweepThreshold))
    sweepDistanceDelta = (a.dy + b.dy) * 0.5f;

  // Not above the threshold, or not a number: no pinch at all this frame.
  if (std::fabs(pinchDistanceDelta) > minPinchDistance) {
    pinchDistanceDelta *= pinchRatio;
  } else {
    pinchDistanceDelta = 0;
    pinchDistance = 0;
  }

  turnAngle = Angle(posA, posB);
  turnAngleDelta = deltaAngle(Angle(wasA, wasB), turnAngle);
  if (std::fabs(turnAngleDelta) > minTurnAngle) {
    turnAngleDelta *= pinchTurnRatio;
  } else {
    turnAngleDelta = 0;
    turnAngle = 0;
  }
}

}  // namespace hush
