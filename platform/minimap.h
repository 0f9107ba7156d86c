// The minimap kit: markers on objects and the map display that shows them around the player.
// Our own stand-in for a third-party kit; the front end draws what the display reports.
#pragma once

#include <string>
#include <vector>

#include "platform/object.h"

namespace hush {

// A point on the minimap. It shows while the component is enabled and its object is on; scenes
// leave destination markers disabled until the level starts. `remove` takes it off the map at
// once, for an object that is about to be destroyed at the end of the frame.
class MinimapMarker : public Component {
  HUSH_COMPONENT(MinimapMarker)
 public:
  Color color = {1, 0.8f, 0, 1};
  std::string label;

  void remove();
  bool removed() const { return removed_; }
  bool shown() const { return !removed_ && isActiveAndEnabled(); }

 private:
  bool removed_ = false;
};

// The map: the markers that show within `range` of the followed object (the player), as offsets
// in the followed object's frame so that "up" on the map is where the player looks.
class MinimapDisplay : public Component {
  HUSH_COMPONENT(MinimapDisplay)
 public:
  Ref<GameObject> follow;  // the map's centre; the world origin when unassigned
  float range = 30;        // world units from the centre to the map's edge

  struct Blip {
    const MinimapMarker* marker;
    float right, ahead;  // world units from the centre, in the followed object's frame
  };
  // Nothing while the display is switched off.
  std::vector<Blip> blips() const;
};

}  // namespace hush
