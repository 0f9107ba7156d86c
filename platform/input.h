// Touches and the back key, as the host feeds them in before a frame.
#pragma once

#include <vector>

#include "platform/math.h"

namespace hush {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
  int fingerId = 0;
  float x = 0, y = 0;    // screen position in pixels
  float dx = 0, dy = 0;  // movement since the last frame
  TouchPhase phase = TouchPhase::Began;
};

class Input {
 public:
  const std::vector<Touch>& touches() const { return touches_; }
  int touchCount() const { return static_cast<int>(touches_.size()); }
  // True in the one frame after the back key was released.
  bool backKeyUp() const { return backKeyUp_; }

  // Host side.
  void setTouches(std::vector<Touch> t) { touches_ = std::move(t); }
  void releaseBackKey() { backKeyPending_ = true; }
  // Called by the world at the start of each frame: a back-key release lasts one frame.
  void beginFrame() {
    backKeyUp_ = backKeyPending_;
    backKeyPending_ = false;
  }

 private:
  std::vector<Touch> touches_;
  bool backKeyUp_ = false, backKeyPending_ = false;
};

}  // namespace hush
