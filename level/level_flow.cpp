#include "level/level_flow.h"

namespace hush {

// Abstract: a scene names the level manager, never this class; components reference it by this
// name so that the level manager's own header stays inside level/.
HUSH_CLASS(LevelFlow, 0) {}

}  // namespace hush
