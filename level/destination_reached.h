// A destination: a trigger volume under a level object that the player must reach. A final
// destination completes the level; one with an interaction button shows the button while the
// player stands in it; any other hands on to the next task and removes itself.
#pragma once

#include "platform/object.h"
#include "platform/physics.h"

namespace hush {

class DestinationReached : public Component {
  HUSH_COMPONENT(DestinationReached)
 public:
  Ref<GameObject> btnInteract;  // optional
  Ref<GameObject> Gm;           // the game manager object
  Ref<GameObject> nextTask;     // optional; hand-on destinations
  Ref<GameObject> objToClose;   // optional; hand-on destinations
  bool isFinalTask = false;

  void onTriggerEnter(Collider& other) override;
  void onTriggerExit(Collider& other) override;
};

}  // namespace hush
