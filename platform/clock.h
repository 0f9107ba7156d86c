// The game clock. Game time advances by real time times the time scale, the game's pause switch.
#pragma once

#include <cstdint>

namespace hush {

class Clock {
 public:
  float timeScale() const { return timeScale_; }
  void setTimeScale(float s) { timeScale_ = s < 0 ? 0 : s; }

  double time() const { return time_; }          // game seconds since the world began
  double realTime() const { return realTime_; }  // real seconds since the world began
  float deltaTime() const { return delta_; }     // game seconds of this frame
  float realDeltaTime() const { return realDelta_; }
  uint64_t frameCount() const { return frame_; }

  // Called by the world at the start of each frame.
  void advance(double realSeconds) {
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
