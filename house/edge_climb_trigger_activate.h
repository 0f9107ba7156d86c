// A trigger volume that switches on another collider the first time anything enters it (a ledge
// that becomes climbable once approached). Nothing switches it off again.
#pragma once

#include "platform/object.h"
#include "platform/physics.h"

namespace hush {

class EdgeClimbTriggerActivate : public Component {
  HUSH_COMPONENT(EdgeClimbTriggerActivate)
 public:
  Ref<Collider> triggerToActivate;

  void onTriggerEnter(Collider& other) override;
};

}  // namespace hush
