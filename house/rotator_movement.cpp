#include "house/rotator_movement.h"

#include "level/level_flow.h"
#include "platform/world.h"

namespace hush {

HUSH_CLASS(RotatorMovement, 0) {
  HUSH_FIELD(RotatorMovement, speed);
  HUSH_FIELD(RotatorMovement, timeForRotation);
  HUSH_FIELD(RotatorMovement, currentTime);
  HUSH_FIELD(RotatorMovement, canRotate);
  HUSH_FIELD(RotatorMovement, direction);
  HUSH_FIELD(RotatorMovement, doorOpen);
  HUSH_FIELD(RotatorMovement, doorClose);
  HUSH_FIELD(RotatorMovement, btnUnlock);
  HUSH_FIELD(RotatorMovement, GM);
  HUSH_FIELD(RotatorMovement, isClosing);
  HUSH_FIELD(RotatorMovement, isPlayerOpened);
  HUSH_FIELD(RotatorMovement, currentGameObject);
  HUSH_FIELD(RotatorMovement, myAudio);
  HUSH_OP(RotatorMovement, DoorMovement);
  HUSH_OP(RotatorMovement, UnlockDoor);
}

void RotatorMovement::start() { myAudio = component<AudioSource>(); }

int32_t RotatorMovement::currentLevel() const {
  auto* manager = componentOn<LevelFlow>(GM);
  return manager ? manager->currentLevel() : 0;
}

void RotatorMovement::update() {
  if (currentTime > 0 && canRotate) {
    // A whole frame's turn even when less swing time is left: a swing turns at least
    // speed × timeForRotation, and by a little more at uneven frame steps.
    float step = world().clock().deltaTime();
    gameObject().rotate({0, speed * static_cast<float>(direction) * step, 0});
    currentTime -= step;
  } else {
    // Standing still until a trigger, a call or its own closing routine turns it again.
    canRotate = false;
    rest();
  }
}

void RotatorMovement::onTriggerEnter(Collider& other) {
  GameObject& who = other.gameObject();
  if (who.compareTag("Chacha") && !isClosing) {
    DoorMovement(&who);
    return;
  }
  if (who.compareTag("Player") && btnUnlock && currentLevel() > 3 && !isPlayerOpened) {
    currentGameObject = gameObject();
    btnUnlock->setActive(true);
  }
}

void RotatorMovement::onTriggerExit(Collider& other) {
  if (other.gameObject().compareTag("Player") && btnUnlock) btnUnlock->setActive(false);
}

void RotatorMovement::UnlockDoor(GameObject* p) {
  if (btnUnlock) btnUnlock->setActive(false);
  DoorMovement(p);
}

void RotatorMovement::DoorMovement(GameObject* other) {
  if (!other) return;
  // The player opens only a door that offered him the button.
  if (other->compareTag("Player") && currentGameObject.get() != &gameObject()) return;
  SetAudio(doorOpen);
  // The opener's heading decides which way the door swings away from him.
  float heading = other->localEulerAngles().y;
  direction = heading >= 90 && heading <= 300 ? 1 : -1;
  canRotate = true;
  wakeUp();
  isClosing = true;
  currentTime = timeForRotation;
  isPlayerOpened = true;
  if (btnUnlock) btnUnlock->setActive(false);
  startRoutine(WaitForDoorClosed());
}

Routine RotatorMovement::WaitForDoorClosed() {
  co_await seconds(kStandOpenSeconds);
  SetAudio(doorClose);
  canRotate = true;
  wakeUp();
  currentTime = timeForRotation;
  direction = -direction;
  co_await seconds(timeForRotation);
  isClosing = false;
  isPlayerOpened = false;
}

void RotatorMovement::SetAudio(Asset<const AudioClip> clip) {
  // A door without this clip leaves the sound out, and does not empty a player still playing the
  // other one.
  if (!myAudio || !clip) return;
  myAudio->clip = std::move(clip);
  if (!myAudio->isPlaying()) myAudio->play();
}

}  // namespace hush
