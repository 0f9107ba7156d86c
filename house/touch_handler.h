// Turns two-finger touches into three gesture amounts a frame: a turn (the fingers rotating about
// each other), a pinch (moving apart or together) and a vertical sweep (both moving up or down).
// A passive calculator: a camera control calls Calculate once a frame and then reads the
// class-wide results. Calculate depends on nothing but the frame's touches, so calling it twice
// in a frame gives the same results.
#pragma once

#include "platform/input.h"
#include "platform/object.h"

namespace hush {

class TouchHandler : public Component {
  HUSH_COMPONENT(TouchHandler)
 public:
  static constexpr float pinchTurnRatio = 1.5707964f;  // π/2, applied to a turn that counts
  static constexpr float minTurnAngle = 0;             // a turn not above this is dropped
  static constexpr float pinchRatio = 1;               // applied to a pinch that counts
  static constexpr float minPinchDistance = 0;         // a pinch not above this is dropped
  // Kept beside the others for the controls that tune them; the sweep uses neither.
  static constexpr float panRatio = 1;
  static constexpr float minPanDistance = 0;

  // Class-wide results of the last Calculate; degrees and screen pixels.
  static inline thread_local float turnAngleDelta = 0;
  static inline thread_local float turnAngle = 0;
  static inline thread_local float pinchDistanceDelta = 0;
  static inline thread_local float pinchDistance = 0;
  static inline thread_local float sweepDistanceDelta = 0;

  // Reads this frame's touches and writes the five results.
  static void Calculate(const Input& input);
  static void Calculate(const std::vector<Touch>& touches);
  // The same for this component's world, as a scene binding or a replay's `call` runs it.
  void Calculate();

  // The direction from pos1 to pos2, counter-clockwise from the screen's x axis, in [0, 360);
  // 90 for two coinciding positions.
  static float Angle(Vec2 pos1, Vec2 pos2);

  // Back to the state before any Calculate, for tests.
  static void ResetResults();
};

}  // namespace hush
