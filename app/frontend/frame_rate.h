// Frames a second as a person sees them: frames shown over the wall clock, counted anew each
// second.
#pragma once

namespace hush {

class FrameRate {
 public:
  // A frame was shown at `wallSeconds` since the session began.
  void frame(double wallSeconds) {
    ++frames_;
    if (wallSeconds - since_ >= 1) {
      fps_ = frames_ / (wallSeconds - since_);
      frames_ = 0;
      since_ = wallSeconds;
    }
  }
  double fps() const { return fps_; }

 private:
  int frames_ = 0;
  double since_ = 0, fps_ = 0;
};

}  // namespace hush
