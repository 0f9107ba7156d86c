// A black image fading out over the screen as soon as its object starts. The time scale is left
// as it is; the image stays, fully transparent.
#pragma once

#include "platform/object.h"
#include "platform/routine.h"

namespace hush {

class DecreaseAlpha : public Component {
  HUSH_COMPONENT(DecreaseAlpha)
 public:
  static constexpr double kStepSeconds = 0.06;

  void start() override;

  // Eleven steps, 0.06 s of game time before each: black at alpha 1, 0.9, ... 0.
  Routine StartFading();
};

}  // namespace hush
