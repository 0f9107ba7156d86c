// Makes a door glow in one level: its renderer's first material pulses between a plain and a
// glowing look, to full glow in `duration` seconds of game time and back, for the rest of the
// level. In every other level the door keeps the plain look.
#pragma once

#include <cstdint>

#include "platform/object.h"
#include "platform/rendering.h"

namespace hush {

class DoorHint : public Component {
  HUSH_COMPONENT(DoorHint)
 public:
  int32_t level = 1;  // the level in which this door glows
  Ref<GameObject> GM;
  Asset<const Material> doorSimple;
  Asset<const Material> doorGlow;
  Ref<MeshRenderer> rend;  // internal: the renderer on this object
  float duration = 2;      // internal: half the period of the pulse
  bool startGlow = false;  // internal: the pulse runs

  void start() override;
  void update() override;
};

}  // namespace hush
