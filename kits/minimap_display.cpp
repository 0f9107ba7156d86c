/*
 * Turns the shown markers into blips, measured along the followed object's right and ahead
 * directions.
 */
#include <cmath>

#include "platform/minimap.h"
#include "platform/world.h"

namespace hush {

HUSH_CLASS(MinimapDisplay, 0) {
  HUSH_FIELD(MinimapDisplay, follow);
  HUSH_FIELD(MinimapDisplay, range);
}

std::vector<MinimapDisplay::Blip> MinimapDisplay::blips() const {
  std::vector<Blip> out;
  if (!isActiveAndEnabled()) return out;
  // Without follow, the map is centred on the world origin and unturned.
  Vec3 centre = follow ? follow->position() : Vec3{};
  // Only the heading turns the map; looking up or down does not.
  float yaw = follow ? follow->eulerAngles().y : 0;
  Quat heading = Quat::euler(0, yaw, 0);
  Vec3 right = heading * Vec3::right(), ahead = heading * Vec3::forward();
  for (Component* c : world().componentsOfClass("MinimapMarker")) {
    auto* marker = static_cast<MinimapMarker*>(c);
    if (!marker->shown()) continue;
    Vec3 d = marker->gameObject().position() - centre;
    Blip blip{marker, Vec3::dot(d, right), Vec3::dot(d, ahead)};
    // The range is a circle with its edge included: 3 right and 4 ahead is 5 away and shows at
    // range 5.
    if (std::hypot(blip.right, blip.ahead) <= range) out.push_back(blip);
  }
  return out;
}

}  // namespace hush
