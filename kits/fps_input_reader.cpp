/*
 * Registers the move, sprint and crouch inputs that FpsBodyWalker reads each update.
 */
#include "platform/fps_kit.h"

namespace hush {

HUSH_CLASS(FpsInputReader, 0) {
  HUSH_FIELD(FpsInputReader, moveX);
  HUSH_FIELD(FpsInputReader, moveY);
  HUSH_FIELD(FpsInputReader, sprintHold);
  HUSH_FIELD(FpsInputReader, crouchHold);
}

}  // namespace hush
