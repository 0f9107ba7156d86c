// The first-person controller kit: the pieces the game switches on and off on the player's body
// and camera. They are our own stand-ins for a third-party kit, so they do only what the game
// relies on: walk the body from the input reader's values, crouch on a press of the crouch input,
// bob the head, turn the view by look input, shake the camera, fade a colour over the screen, bring
// out one weapon at a time and show the ammunition read-out.
//
// The game disables these components to take control away (a result screen, a cutscene, a
// catch); a disabled piece leaves its object exactly where it is.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/object.h"
#include "platform/routine.h"

namespace hush {

// What the player asks for this frame: written by the on-screen joystick and buttons (or a
// replay's move/hold verbs), read by the body walker. A disabled reader is ignored by the walker,
// so the body stands still whatever its values say.
class FpsInputReader : public Component {
  HUSH_COMPONENT(FpsInputReader)
 public:
  float moveX = 0;  // strafe, -1 (left) to 1 (right)
  float moveY = 0;  // walk, -1 (back) to 1 (forward)
  bool sprintHold = false;
  bool crouchHold = false;
};

// Moves the body by the input reader on the same object, in the direction of the body's yaw, at
// a walking speed (running while sprint is held, slower while crouched). Crouching toggles on each
// press of the crouch input (crouchHold going from false to true); standing up again happens only
// where there is room above the head, otherwise the press is ignored and the body stays down.
// Walls and furniture (solid colliders at knee or waist height) stop the body; trigger volumes do
// not. The body keeps its feet on the floor below it, so it walks up and down ramps and steps; a
// drop of more than a metre stops it like a wall.
class FpsBodyWalker : public Component {
  HUSH_COMPONENT(FpsBodyWalker)
 public:
  float walkSpeed = 2.5f;    // world units per second of game time
  float runSpeed = 5;        // while sprint is held
  float crouchSpeed = 1.2f;  // while crouched (sprint has no effect then)
  float bodyRadius = 0.4f;   // kept clear of walls
  float standHeight = 2;     // the free room above the feet needed to stand up
  bool crouched = false;

  void start() override;
  void update() override;

  // World units moved in the last frame, for the head bobs.
  float lastStep() const { return lastStep_; }
  // Whether the last frame's step ran into something (all or part of it was stopped), for a front
  // end's bump cue.
  bool bumped() const { return bumped_; }
  // Whether a step from a point would be free of walls and furniture, as this body walks; read
  // only, for a front end that steers a player who walks at a doorway into it.
  bool clearAhead(Vec3 from, Vec3 step) const { return !blocked(from, step); }

 private:
  // What a look down from a point found, kept so that the step's end is not looked at twice.
  struct FloorSeen {
    bool looked = false, found = false;
    float y = 0;
  };
  bool blocked(Vec3 from, Vec3 step, FloorSeen* atEnd = nullptr) const;
  bool floorBelow(Vec3 feet, float* y) const;
  Vec3 onFloor(Vec3 feet, FloorSeen seen) const;
  bool roomToStand() const;

  bool crouchWasHeld_ = false;
  float lastStep_ = 0;
  bool bumped_ = false;
  ComponentCache<FpsInputReader> input_;
};

// Shared by the two head bobs: a sway of `head` while the body on the same object walks,
// easing back to rest when it stops. Each bob moves only its own axis of the head's local
// position, so both can work on the same head.
class FpsHeadBob : public Component {
  HUSH_COMPONENT(FpsHeadBob)
 public:
  Ref<GameObject> head;     // the camera object; nothing bobs when unassigned
  float amplitude = 0.05f;  // world units
  float frequency = 1.8f;   // sways per second at walking speed

  void start() override;
  void update() override;
  void onDisable() override;

 protected:
  virtual int axis() const = 0;  // 0 = x, 1 = y
  virtual float wave(float phase) const = 0;

 private:
  float rest_ = 0;
  float phase_ = 0;
  float offset_ = 0;
  bool rested_ = false;
  ComponentCache<FpsBodyWalker> walker_;
};

// Side to side, once per two steps.
class FpsHeadBobHorizontal : public FpsHeadBob {
  HUSH_COMPONENT(FpsHeadBobHorizontal)
 protected:
  int axis() const override { return 0; }
  float wave(float phase) const override;
};

// Up and down, once per step.
class FpsHeadBobVertical : public FpsHeadBob {
  HUSH_COMPONENT(FpsHeadBobVertical)
 protected:
  int axis() const override { return 1; }
  float wave(float phase) const override;
};

// Turns the view: yaw turns `body` (the player's body, so that walking follows the view) about
// the world's up axis, pitch tilts this camera object about its own X axis within the limits.
// Touch drags turn it every frame while it is enabled; a disabled camera look ignores every input.
class FpsCameraLook : public Component {
  HUSH_COMPONENT(FpsCameraLook)
 public:
  Ref<GameObject> body;      // turned by yaw; this object itself when unassigned
  float sensitivity = 0.2f;  // degrees per pixel of drag
  float minTouchX = 0;       // drags left of this screen x belong to the joystick
  float minPitch = -80;      // degrees, looking down
  float maxPitch = 80;       // degrees, looking up
  // Look input waiting for the next frame, in degrees (a replay's `look` sets them). Applied and
  // cleared by the next update; input given while the camera look is off is dropped.
  float lookYaw = 0;
  float lookPitch = 0;

  void onEnable() override;
  void update() override;

  // Turns the view by degrees: positive yaw to the right, positive pitch up. Does nothing while
  // the camera look is disabled or its object switched off, as for a person's drag.
  void look(float yawDeg, float pitchDeg);
};

// Shakes its object's local position while `shakeDuration` is above 0; setting the duration
// starts a shake, which counts down in game time and then puts the object back.
class FpsCameraShake : public Component {
  HUSH_COMPONENT(FpsCameraShake)
 public:
  float shakeDuration = 0;   // seconds left
  float shakeAmount = 0.1f;  // world units
  float decreaseFactor = 1;  // seconds of shake used per second of game time

  void update() override;

 private:
  Vec3 origin_;
  bool shaking_ = false;
  uint32_t noise_ = 0x9e3779b9u;  // per component, so shakes repeat exactly from run to run
};

// An enemy's hunting AI: while `huntPlayer` is set, it walks its object to the player on the
// navigation mesh with the agent on the same object, renewing the destination every frame (the
// agent keeps its path corridor, so that costs no full path query). Cleared, it leaves the agent
// as it is. The spawner sets the flag on the enemies it brings out.
class FpsHuntingAI : public Component {
  HUSH_COMPONENT(FpsHuntingAI)
 public:
  bool huntPlayer = false;
  Ref<GameObject> player;  // the object named "Player" when unassigned

  void update() override;
};

// A colour over the whole screen that clears: `fade` shows `color` at once and takes its alpha to
// 0 over `seconds` of real time, as screen effects do: a fade begun just before the game pauses
// (the opening cutscene's last one, right before its paused objective panel) must not stay black
// over the panel. An Image on the same object, when there is one, takes the colour each frame; the
// current colour is also kept here for a front end without images.
class ScreenFade : public Component {
  HUSH_COMPONENT(ScreenFade)
 public:
  Color color = Color::clear();  // what the screen shows now

  void fade(Color from, float seconds);
  bool fading() const { return remaining_ > 0; }

  void update() override;

 private:
  void apply();

  float startAlpha_ = 0;
  float duration_ = 0;
  float remaining_ = 0;
};

// The weapons the player carries, in scene order; one is out at a time, the others are switched
// off. A select puts the weapon that is out away and, `switchSeconds` of game time later, brings
// the chosen one out.
class FpsWeaponSelector : public Component {
  HUSH_COMPONENT(FpsWeaponSelector)
 public:
  std::vector<Ref<GameObject>> weapons;
  int32_t current = 0;  // the weapon out (from the scene's value at start)
  float switchSeconds = 0.25f;

  void start() override;

  // The select, as a routine for the caller to run on itself (`startRoutine(selectWeapon(...))`),
  // so that it stops with the caller's object. Our stand-in has no throwables in the off hand, so
  // the two off-hand-throw flags change nothing here. An index outside `weapons` is logged and
  // changes nothing.
  Routine selectWeapon(int32_t index, bool isOffhandThrow, bool offhandThrowActive);

 private:
  void show(int32_t index, bool shown);
};

// The ammunition read-out of the heads-up display. The kit makes it at run time: when this starts
// it copies `textTemplate` (a switched-off text object) beside it and switches the copy on, so the
// read-out in play is the object named after the template with "(Clone)".
class FpsAmmoReadout : public Component {
  HUSH_COMPONENT(FpsAmmoReadout)
 public:
  Ref<GameObject> textTemplate;
  std::string emptyText = "--";  // what the read-out shows for a weapon without ammunition

  void start() override;

  GameObject* readout() const { return readout_.get(); }

 private:
  Ref<GameObject> readout_;
};

}  // namespace hush
