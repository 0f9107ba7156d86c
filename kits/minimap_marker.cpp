/*
 * Removing a marker flags it and disables the component; the object itself is not destroyed.
 */
#include "platform/minimap.h"

namespace hush {

HUSH_CLASS(MinimapMarker, 0) {
  HUSH_FIELD(MinimapMarker, color);
  HUSH_FIELD(MinimapMarker, label);
  HUSH_OP(MinimapMarker, remove);
}

void MinimapMarker::remove() {
  removed_ = true;
  setEnabled(false);
}

}  // namespace hush
