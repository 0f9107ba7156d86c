// A door that swings open about its own up axis when the neighbour walks into its trigger volume,
// or when the player presses the unlock button the door offers from level 4 on; it stands open
// for a while and swings shut again by itself. Sits on the object that carries the door's trigger
// volume and turns that object (the hinge), with the leaf as its child.
//
// One cycle: opening swing (timeForRotation s), standing open until 7 s after the opening began,
// closing swing, then timeForRotation s more until the door takes openers again. The swing turns
// speed × direction degrees per second of game time, so a paused game freezes a door mid-swing.
#pragma once

#include <cstdint>

#include "platform/audio.h"
#include "platform/object.h"
#include "platform/physics.h"
#include "platform/routine.h"

namespace hush {

class RotatorMovement : public Component {
  HUSH_COMPONENT(RotatorMovement)
 public:
  static constexpr float kStandOpenSeconds = 7;

  float speed = 2;            // degrees per second
  float timeForRotation = 1;  // one swing, and the wait after the closing swing
  float currentTime = 1;      // swing time still to run
  bool canRotate = false;     // a swing is running
  int32_t direction = 1;      // +1 or -1 about the door's up axis
  Asset<const AudioClip> doorOpen;
  Asset<const AudioClip> doorClose;
  Ref<GameObject> btnUnlock;          // optional: the unlock button of the in-level UI
  Ref<GameObject> GM;                 // the game manager; its ScriptManager gives the level
  bool isClosing = false;             // internal: a cycle runs; the neighbour cannot start another
  bool isPlayerOpened = false;        // internal: set by every opening, cleared when the cycle ends
  Ref<GameObject> currentGameObject;  // internal: this door, once it offered the button; kept
  Ref<AudioSource> myAudio;           // internal: the audio player on this object

  void start() override;
  void update() override;
  void onTriggerEnter(Collider& other) override;
  void onTriggerExit(Collider& other) override;

  void DoorMovement(GameObject* other);
  void UnlockDoor(GameObject* p);
  Routine WaitForDoorClosed();
  void SetAudio(Asset<const AudioClip> clip);

 private:
  int32_t currentLevel() const;
};

}  // namespace hush
