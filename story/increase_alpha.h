// A black image fading in over the screen as soon as its object starts, ending with the game
// paused. It unpauses first, so that its game-time steps run even behind a frozen panel.
#pragma once

#include "platform/object.h"
#include "platform/routine.h"

namespace hush {

class IncreaseAlpha : public Component {
  HUSH_COMPONENT(IncreaseAlpha)
 public:
  static constexpr double kStepSeconds = 0.06;

  void start() override;

  // Eleven steps, 0.06 s of game time before each: black at alpha 0, 0.1, ... 1, then pause.
  Routine StartFading();
};

}  // namespace hush
