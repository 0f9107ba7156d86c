/*
 * Enables the referenced collider whenever any collider enters this trigger; an unset reference
 * does nothing.
 */
#include "house/edge_climb_trigger_activate.h"

namespace hush {

HUSH_CLASS(EdgeClimbTriggerActivate, 0) { HUSH_FIELD(EdgeClimbTriggerActivate, triggerToActivate); }

void EdgeClimbTriggerActivate::onTriggerEnter(Collider& /*other*/) {
  if (triggerToActivate) triggerToActivate->setEnabled(true);
}

}  // namespace hush
