// A hiding place: a trigger volume that offers the player its hide button while he stands in
// it. The button puts him on the spot's point, crouched, with his on-screen controls off and a
// thinner capsule; pressed again, it puts him back where he pressed it, in the stance he had
// before. The neighbour ignores a crouched player, so a hidden one is safe.
//
// A hidden player is always crouched: the crouch input toggles, so the press is given only to
// change the stance. One crouch press on the way in regardless stood up a player who came in
// crouched, and the neighbour caught him in his hiding place.
#pragma once

#include <vector>

#include "platform/object.h"
#include "platform/routine.h"

namespace hush {

class PLayerHiding : public Component {
  HUSH_COMPONENT(PLayerHiding)
 public:
  static constexpr float kOpenRadius = 0.4f;
  static constexpr float kHiddenRadius = 0.2f;
  static constexpr float kCrouchPressSeconds = 0.1f;

  Ref<GameObject> btnHide;
  Ref<GameObject> hidingSpot;
  Ref<GameObject> player;
  bool isHiding = false;
  std::vector<Ref<GameObject>> playerControls;
  Vec3 origPos;               // internal: where the player pressed the button to hide
  bool origCrouched = false;  // internal: whether he was crouched then

  void onTriggerEnter(Collider& other) override;
  void onTriggerExit(Collider& other) override;

  void HidingToggle();
  void TogglePlayerControls(bool toggleState);
  Routine WaitForCrouchHoldOff();
  void TogglePosition(Vec3 pos);
};

}  // namespace hush
