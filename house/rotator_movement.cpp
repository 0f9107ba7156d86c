#include "house/rotator_movement.h"

#include <algorithm>
#include <cmath>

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
    // The last frame turns only the swing time left, so that a door opens to speed ×
    // timeForRotation degrees at any frame rate and its closing swing shuts it exactly.
    float step = std::min(world().clock().deltaTime(), currentTime);
    gameObject().rotate({0, speed * static_cast<float>(direction) * step, 0});
    currentTime -= step;
  } else {
    // Standing still until a trigger, a call or its own closing routine turns it again; not while
    // the player stands in the trigger, where each frame decides which door offers him its button.
    canRotate = false;
    if (!player_) rest();
  }
  if (btnUnlock && player_) {
    bool show = offers() && chosen();
    if (show) currentGameObject = gameObject();
    if (btnUnlock->activeSelf() != show) btnUnlock->setActive(show);
  }
}

void RotatorMovement::onTriggerEnter(Collider& other) {
  GameObject& who = other.gameObject();
  if (who.compareTag("Chacha") && !isClosing) {
    DoorMovement(&who);
    return;
  }
  // The button itself is shown from the frame's update, once every door has seen the player.
  if (who.compareTag("Player") && btnUnlock) player_ = &who;
}

void RotatorMovement::onTriggerExit(Collider& other) {
  if (!other.gameObject().compareTag("Player") || !btnUnlock) return;
  player_ = nullptr;
  btnUnlock->setActive(false);
}

bool RotatorMovement::offers() const { return player_ && btnUnlock && currentLevel() > 3 && !isPlayerOpened; }

Vec3 RotatorMovement::opening() const {
  if (const auto* box = gameObject().component<BoxCollider>())
    return gameObject().transformPoint(box->center);
  return gameObject().position();
}

bool RotatorMovement::chosen() const {
  struct Pick {
    float angle, distance;
  };
  auto pick = [&](const RotatorMovement& door) {
    Vec3 to = door.opening() - player_->position();
    to.y = 0;
    Vec3 facing = player_->forward();
    facing.y = 0;
    float distance = std::hypot(to.x, to.z);
    float cosine = distance > 1e-4f && facing.length() > 1e-4f
                       ? Vec3::dot(to, facing) / (distance * facing.length())
                       : 1.0f;
    float angle = std::acos(std::clamp(cosine, -1.0f, 1.0f)) * 57.29578f;
    return Pick{angle, distance};
  };
  auto better = [](Pick a, Pick b) {
    bool aFaced = a.angle <= kFacingDegrees, bFaced = b.angle <= kFacingDegrees;
    if (aFaced != bFaced) return aFaced;
    return aFaced ? a.angle < b.angle : a.distance < b.distance;
  };
  Pick mine = pick(*this);
  for (Component* c : world().componentsOfClass("RotatorMovement")) {
    auto* other = static_cast<RotatorMovement*>(c);
    if (other == this || !other->offers() || other->player_.get() != player_.get()) continue;
    Pick theirs = pick(*other);
    // Ties go to the door made first, so that exactly one of two equal doors shows.
    if (better(theirs, mine) || (!better(mine, theirs) && other < this)) return false;
  }
  return true;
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
