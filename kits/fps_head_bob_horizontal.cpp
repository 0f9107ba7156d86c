#include <cmath>
#include <numbers>

#include "platform/fps_kit.h"

namespace hush {

HUSH_CLASS(FpsHeadBobHorizontal, 0) { c.inherit<FpsHeadBob>(); }

// One sway to each side per two steps.
float FpsHeadBobHorizontal::wave(float phase) const { return std::sin(phase * std::numbers::pi_v<float>); }

}  // namespace hush
