#include "house/p_layer_hiding.h"

#include "platform/fps_kit.h"
#include "platform/physics.h"
#include "platform/world.h"

namespace hush {

HUSH_CLASS(PLayerHiding, 0) {
  HUSH_FIELD(PLayerHiding, btnHide);
  HUSH_FIELD(PLayerHiding, hidingSpot);
  HUSH_FIELD(PLayerHiding, player);
  HUSH_FIELD(PLayerHiding, isHiding);
  HUSH_FIELD(PLayerHiding, playerControls);
  HUSH_FIELD(PLayerHiding, origPos);
  HUSH_FIELD(PLayerHiding, origCrouched);
  HUSH_OP(PLayerHiding, HidingToggle);
  HUSH_OP(PLayerHiding, TogglePlayerControls);
}

void PLayerHiding::onTriggerEnter(Collider& other) {
  if (other.gameObject().compareTag("Player") && btnHide) btnHide->setActive(true);
}

void PLayerHiding::onTriggerExit(Collider& other) {
  if (other.gameObject().compareTag("Player") && btnHide) btnHide->setActive(false);
}

void PLayerHiding::HidingToggle() {
  // The spot's own switch and its parent's; and a spot in a switched-off branch of the house is
  // off as well, since its crouch press could not run there: he would hide standing, in sight.
  const GameObject* parent = gameObject().parent();
  if ((parent && !parent->activeSelf()) || !gameObject().activeSelf() || !gameObject().activeInHierarchy())
    return;
  TogglePlayerControls(isHiding);
  const FpsBodyWalker* walker = componentOn<FpsBodyWalker>(player);
  const bool crouched = walker && walker->crouched;
  if (!isHiding) origCrouched = crouched;
  // In: crouched. Out: as he was before he hid.
  const bool wanted = isHiding ? origCrouched : true;
  if (!walker || crouched != wanted) startRoutine(WaitForCrouchHoldOff());
  if (player) {
    if (isHiding) {
      TogglePosition(origPos);
    } else {
      origPos = player->position();
      if (hidingSpot) TogglePosition(hidingSpot->position());
    }
  }
  isHiding = !isHiding;
}

void PLayerHiding::TogglePlayerControls(bool toggleState) {
  for (auto& control : playerControls)
    if (control) control->setActive(toggleState);
  if (!player) return;
  if (auto* capsule = player->component<CapsuleCollider>())
    capsule->setRadius(toggleState ? kOpenRadius : kHiddenRadius);
}

Routine PLayerHiding::WaitForCrouchHoldOff() {
  // One press of the crouch input: the body walker toggles crouching on each press.
  Ref<FpsInputReader> input = componentOn<FpsInputReader>(player);
  if (input) input->crouchHold = true;
  co_await seconds(kCrouchPressSeconds);
  if (input) input->crouchHold = false;
}

void PLayerHiding::TogglePosition(Vec3 pos) {
  if (player) player->setPosition(pos);
}

}  // namespace hush
