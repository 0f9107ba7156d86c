// The game clock. Game time advances by real time times the time scale, the game's pause switch.
#pragma once

#include <cstdint>

namespace hush {

class Clock {
 public:
  // Beyond this a frame of 1/60 s would pass minutes of game time: no pause switch or
  // slow-motion effect needs it, and the clock's arithmetic stays exact far below it.
  static constexpr float kMaxTimeScale = 100;

  float timeScale() const { return timeScale_; }
  // Kept within [0, kMaxTimeScale]; a value that is not a number leaves the scale as it was, so
  // that one bad computation cannot poison the clock for the rest of the run.
  void setTimeScale(float s) {
    if (s != s) return;
    timeScale_ = s < 0 ? 0 : s > kMaxTimeScale ? kMaxTimeScale : s;
  }

  double time() const { return time_; }          // game seconds since the world began
  double realTime() const { return realTime_; }  // real seconds since the world began
  float deltaTime() const { return delta_; }     // game seconds of this frame
  float realDeltaTime() const { return realDelta_; }
  uint64_t frameCount() const { return frame_; }

  // The longest frame the clock takes: a day. Longer steps (or an infinite one) are cut to it.
  static constexpr double kMaxStep = 86400;

  // Called by the world at the start of each frame.
  void advance(double realSeconds) {
    // A step that is negative or not finite would send the clocks backwards or poison them.
    if (!(realSeconds >= 0 && realSeconds <= kMaxStep)) realSeconds = realSeconds > kMaxStep ? kMaxStep : 0;
    realDelta_ = static_cast<float>(realSeconds);
    delta_ = static_cast<float>(realSeconds * timeScale_);
    realTime_ += realSeconds;
    time_ += realSeconds * timeScale_;
    ++frame_;
  }

 private:
  float timeScale_ = 1;
  double time_ = 0, realTime_ = 0;
  float delta_ = 0, realDelta_ = 0;
  uint64_t frame_ = 0;
};

}  // namespace hush
