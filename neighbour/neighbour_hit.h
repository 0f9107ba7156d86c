// The neighbour's flinch: an object named "phone" that hits him fires his "hit" animation, and
// from then on the phone falls.
#pragma once

#include "platform/object.h"

namespace hush {

class NeighbourHit : public Component {
  HUSH_COMPONENT(NeighbourHit)
 public:
  void onCollisionEnter(const Collision& collision) override;
};

}  // namespace hush
