// The opening cutscene of level 1: about 30.5 s of game time of scream, shaken camera, spoken
// clips, a tilt, a turn and a walk, between two fades of the level manager; then its end (`Skip`)
// shows the objective panel with the first objective typed into it and pauses the game. From the
// second time it plays on a device, a skip button jumps straight to that end. In levels 2 to 10 it
// switches itself off in its first frame and touches nothing.
#pragma once

#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/object.h"
#include "platform/routine.h"

namespace hush {

class GameStartingCutScne : public Component {
  HUSH_COMPONENT(GameStartingCutScne)
 public:
  static constexpr const char* kObjective = "Get inside the house and avoid Getting caught.";
  static constexpr float kScreamWaitSeconds = 5;
  static constexpr float kTurnDegreesPerSecond = 80;
  static constexpr float kArrivedDistance = 0.1f;

  std::vector<Ref<GameObject>> fpsThings;  // off while the cutscene plays
  Ref<GameObject> spawnPointWalk;          // the walk's start: position and rotation
  Ref<GameObject> EndPointWalk;
  Ref<GameObject> bkImage;  // covers the view until the camera shake
  Ref<GameObject> room;     // the cutscene's set
  Ref<GameObject> player;   // tilted, turned and walked by the cutscene
  Ref<GameObject> cam;      // carries the camera shake
  Ref<GameObject> GM;       // level manager, its typewriter and its audio player
  Ref<GameObject> neighbour;
  Ref<GameObject> map;
  Ref<GameObject> gameUI;
  Ref<GameObject> objPanel;
  Ref<GameObject> copyNeighbour;  // shown when the walk begins
  Ref<GameObject> btnSkip;
  Ref<AudioSource> myAudio;  // internal: the first audio player on this object
  Asset<const AudioClip> screamClip;
  Asset<const AudioClip> screamTalk;
  Asset<const AudioClip> shovelTalk;
  bool startWalk = false;  // internal
  bool standUp = false;    // internal
  bool moveRight = false;  // internal

  void start() override;
  void update() override;

  void ToggleFpsThings(bool on);
  Routine WaitForScreaming(float time);
  void SetAudio(Asset<const AudioClip> clip);
  void SetStartPosition();
  void Skip();

 private:
  void doFade();
  void setGameManagerAudio(bool enabled);
};

}  // namespace hush
