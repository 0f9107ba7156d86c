// The in-level controls: the objective panel's OK, pause and resume, restart, next level and back
// to the menu. They also freeze game time behind the objective panel when a level scene starts:
// the time scale is 0 while the objective panel or the pause screen is up, 1 otherwise.
#pragma once

#include <string>

#include "platform/object.h"
#include "platform/routine.h"

namespace hush {

class ButtonControls : public Component {
  HUSH_COMPONENT(ButtonControls)
 public:
  static constexpr float kLoadDelaySeconds = 5;
  static constexpr float kCamLookDelaySeconds = 0.5f;

  Ref<GameObject> pauseContainer;
  Ref<GameObject> gameUIContainer;
  Ref<GameObject> loadingImage;
  Ref<GameObject> objectiveContainer;
  Ref<GameObject> bg;
  Ref<GameObject> map;
  Ref<GameObject> joystick;
  Ref<GameObject> gameManager;
  Ref<GameObject> level10Object;
  Ref<GameObject> fpsCam;
  Ref<GameObject> GamePanel;

  void start() override;

  void OkPressed();
  void TogglePauseScreen(bool isPaused);
  void Restart();
  void NextLevel();
  void LoadMenu();

  Routine WaitForCamLook();
  Routine AsynchornousLoading(float time, std::string scene);

 private:
  int32_t currentLevel() const;
  void setCamLook(bool enabled);
};

}  // namespace hush
