#include <cmath>
#include <numbers>

#include "platform/fps_kit.h"

namespace hush {

HUSH_CLASS(FpsHeadBobVertical, 0) { c.inherit<FpsHeadBob>(); }

// A dip on every step, starting from the rest height so that setting off does not jolt the view.
float FpsHeadBobVertical::wave(float phase) const {
  return -std::fabs(std::sin(phase * std::numbers::pi_v<float>));
}

}  // namespace hush
