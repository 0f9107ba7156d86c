// Debug lines: what the game draws to show itself working (the neighbour's sight ray). The list
// holds the lines of one frame: it is emptied at the start of every frame, and front ends read it
// after the frame. Lines are kept only while something has asked for them (a debug view that is
// showing, a test): a headless run or a view without them pays nothing for the drawing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/math.h"

namespace hush {

struct DebugLine {
  Vec3 start, end;
  Color color;
};

class DebugDraw {
 public:
  // A fixed buffer, so that drawing never allocates; lines beyond it are dropped and counted.
  static constexpr size_t kCapacity = 1024;

  void line(Vec3 start, Vec3 end, Color color = Color::white()) {
    if (!wanted_) return;
    if (size_ == kCapacity) {
      ++dropped_;
      return;
    }
    lines_[size_++] = {start, end, color};
  }
  // From `origin` along `direction`, as long as the direction is.
  void ray(Vec3 origin, Vec3 direction, Color color = Color::white()) {
    line(origin, origin + direction, color);
  }

  // Whether lines drawn from the next frame on are kept. A view asks when it shows them; a view
  // switched on shows the lines of the frames after it asked.
  void setWanted(bool wanted) { wanted_ = wanted; }
  bool wanted() const { return wanted_; }

  size_t size() const { return size_; }
  const DebugLine& operator[](size_t i) const { return lines_[i]; }
  const DebugLine* begin() const { return lines_.data(); }
  const DebugLine* end() const { return lines_.data() + size_; }
  // Lines that did not fit this frame.
  uint32_t dropped() const { return dropped_; }

  // The engine's, at the start of each frame.
  void clear() {
    size_ = 0;
    dropped_ = 0;
  }

 private:
  std::array<DebugLine, kCapacity> lines_;
  size_t size_ = 0;
  uint32_t dropped_ = 0;
  bool wanted_ = false;
};

}  // namespace hush
