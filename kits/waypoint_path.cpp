/*
 * Registers WaypointPath and its waypoints field through the class macros.
 */
#include "platform/path_kit.h"

namespace hush {

HUSH_CLASS(WaypointPath, 0) { HUSH_FIELD(WaypointPath, waypoints); }

}  // namespace hush
