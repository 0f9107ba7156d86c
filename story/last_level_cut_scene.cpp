/*
 * Stages a short scene in which the player swings and a phone is thrown. start() places the player
 * and takes away walking, input and camera look; the routine runs the weapon changes and the
 * throw, then gives all three back, shows the objective panel and pauses the game.
 */
#include "story/last_level_cut_scene.h"

#include "platform/animation.h"
#include "platform/physics.h"
#include "platform/world.h"

namespace hush {

HUSH_CLASS(LastLevelCutScene, 0) {
  HUSH_FIELD(LastLevelCutScene, joystick);
  HUSH_FIELD(LastLevelCutScene, map);
  HUSH_FIELD(LastLevelCutScene, katanaAnim);
  HUSH_FIELD(LastLevelCutScene, mobileInHand);
  HUSH_FIELD(LastLevelCutScene, objPanel);
  HUSH_FIELD(LastLevelCutScene, GM);
  HUSH_FIELD(LastLevelCutScene, chacha);
  HUSH_FIELD(LastLevelCutScene, mobile);
  HUSH_FIELD(LastLevelCutScene, rightHand);
  HUSH_FIELD(LastLevelCutScene, fpsWeapons);
  HUSH_FIELD(LastLevelCutScene, spawnPoint);
  HUSH_FIELD(LastLevelCutScene, fpsPlayer);
  HUSH_FIELD(LastLevelCutScene, fpsCam);
  HUSH_FIELD(LastLevelCutScene, speed);
}

// Switches one component and leaves its object active; a missing object or component is passed
// over.
template <class T>
void LastLevelCutScene::setEnabled(const Ref<GameObject>& object, bool enabled) {
  if (!object) return;
  if (auto* c = object->component<T>()) c->setEnabled(enabled);
}

void LastLevelCutScene::start() {
  setShown(objPanel, false);
  if (fpsPlayer && spawnPoint) fpsPlayer->setPosition(spawnPoint->position());
  setEnabled<FpsBodyWalker>(fpsPlayer, false);
  setEnabled<FpsInputReader>(fpsPlayer, false);
  if (fpsPlayer) fpsPlayer->setLocalEulerAngles({0, -121, 0});
  setEnabled<FpsCameraLook>(fpsCam, false);
  // -300, not 60: the same heading, kept as the scene was timed with it.
  if (fpsCam) fpsCam->setLocalEulerAngles({0, -300, 0});
  startRoutine(CutSceneStarts());
}

// Weapon 1 is chosen at 1 s, the swing starts at 2 s, the throw comes at 2.2 s and control returns
// at 6.2 s.
Routine LastLevelCutScene::CutSceneStarts() {
  co_await seconds(1);
  selectWeapon(1);
  setShown(mobileInHand, true);
  co_await seconds(1);
  if (auto* clips = componentOn<Animation>(katanaAnim)) clips->play(kSwingClip);
  co_await seconds(0.2);
  selectWeapon(0);
  setShown(mobileInHand, false);
  setShown(mobile, true);
  throwPhone();
  co_await seconds(4);
  // Drops the -300 degree heading before the look component takes over again.
  if (fpsCam) fpsCam->setLocalRotation(Quat::identity());
  setEnabled<FpsCameraLook>(fpsCam, true);
  setEnabled<FpsInputReader>(fpsPlayer, true);
  setEnabled<FpsBodyWalker>(fpsPlayer, true);
  setShown(objPanel, true);
  // Comes after the last wait: these waits count game time and would not end at scale 0.
  world().clock().setTimeScale(0);
  if (chacha) world().destroy(*chacha);
  // The marker was needed only in start(). Both objects go at the end of this frame.
  if (spawnPoint) world().destroy(*spawnPoint);
}

void LastLevelCutScene::selectWeapon(int32_t index) {
  // Run on this component, beside the sequence, which does not wait for the draw.
  if (fpsWeapons) startRoutine(fpsWeapons->selectWeapon(index, false, false));
}

void LastLevelCutScene::throwPhone() {
  auto* body = componentOn<Rigidbody>(mobile);
  if (!body) return;
  // A kinematic body ignores impulses, so this must come first.
  body->setKinematic(false);
  // The phone's world forward, turned once more by this object's rotation, as the scene was
  // tuned with it.
  Vec3 direction = gameObject().rotation() * mobile->forward();
  // Rotation keeps the length, so speed is the size of the impulse, and a heavier phone flies
  // slower. With level headings of 30 degrees for the phone and 90 for this object, it leaves at
  // 120.
  body->addImpulse(direction * speed);
}

}  // namespace hush
