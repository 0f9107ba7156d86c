// The level manager: runs one level of the game scene from its first frame to its result. It
// reads which level is played, types the objective, starts the level when the player has read it
// (switches on the level object, places the player and the neighbour, shows the destinations on
// the minimap), and ends it as completed or failed with the result sequence and screen, saving
// the unlock of the next level on a completion.
//
// Its start-up runs before every other component's (execution order kExecutionOrder), so that
// `level` has been read before anyone reads it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "level/level_flow.h"
#include "platform/audio.h"
#include "platform/object.h"
#include "platform/routine.h"
#include "platform/ui.h"

namespace hush {

class ScriptManager : public LevelFlow {
  HUSH_COMPONENT(ScriptManager)
 public:
  static constexpr int kExecutionOrder = -1000;

  std::vector<std::string> Objectives;  // internal: built at start, entry level - 1
  bool levelcomplete = false;           // internal: set by LevelComplete, never cleared
  bool levelfailed = false;             // internal: set by LevelFailed, never cleared
  std::vector<Ref<GameObject>> levels;  // the level objects, entry level - 1, all off in the scene
  Ref<GameObject> player;
  Ref<GameObject> levelFailedContainer;
  Ref<GameObject> levelCompleteContainer;
  Ref<GameObject> gameUIContainer;
  Ref<GameObject> map;
  Ref<GameObject> joystick;
  Ref<GameObject> neighbour;
  Ref<GameObject> fadeObject;  // template carrying a ScreenFade, copied for each fade
  Ref<GameObject> fpsCam;
  Ref<GameObject> bloodImage;
  Ref<Text> objectiveText;  // optional
  Asset<const AudioClip> levelResultSound;
  Asset<const AudioClip> dieSound;
  int32_t level = 0;  // internal: read from the preference store at start
  int32_t killCount = 0;
  int32_t totalKillCount = 0;

  void start() override;

  void StartLevel() override;
  void LevelComplete() override;
  void LevelFailed() override;
  void DoFade() override;

  int32_t currentLevel() const override { return level; }
  bool levelEnded() const override { return levelcomplete || levelfailed; }
  Ref<Text> objectiveLine() const override { return objectiveText; }

  void SetObjectives();
  void StopBGSound();
  void SetDestinations();
  void SetStartPosition(GameObject& main, const GameObject& currentSpawn);
  Routine WaitForLevelResultUI(float time, Ref<GameObject> resultContainer);
  void StopPlayer();
  void SetAudio(Asset<const AudioClip> clip, bool isLoop);
  void Updatelevel();

 private:
  // The level object of `level`, or null with the error in the log when the number has none.
  GameObject* currentLevelObject();
};

}  // namespace hush
