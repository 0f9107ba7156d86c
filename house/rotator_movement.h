// A door that swings open about its own up axis when the neighbour walks into its trigger volume,
// or when the player presses the unlock button the door offers from level 4 on; it stands open
// for a while and swings shut again by itself. Sits on the object that carries the door's trigger
// volume and turns that object (the hinge), with the leaf as its child.
//
// One cycle: opening swing (timeForRotation s), standing open until 7 s after the opening began,
// closing swing, then timeForRotation s more until the door takes openers again. The swing turns
// speed × direction degrees per second of game time, so a paused game freezes a door mid-swing.
//
// Where the triggers of two doors overlap (the corridor between facing doors), the player is
// offered one door's button at a time: of the doors whose triggers he stands in and that can take
// him, the one he faces (within kFacingDegrees of his heading), else the nearest. Each button is
// labelled with its own door's name in the scene. Two buttons shown on top of each other, both
// "Open", let the player open a door he did not mean.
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
  static constexpr float kFacingDegrees = 60;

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

  // Whether the player stands in the trigger and the door would offer him its button now.
  bool offers() const;

 private:
  int32_t currentLevel() const;
  // Of the doors offering, whether this one is the one to show its button.
  bool chosen() const;
  // The middle of the trigger volume (the opening), which the player faces to choose a door.
  Vec3 opening() const;

  Ref<GameObject> player_;  // the player while he stands in the trigger
};

}  // namespace hush
