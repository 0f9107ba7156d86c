// The level selection: opens the buttons of the unlocked levels, stores the level the player
// picks (on disk before anything else happens) and loads the game scene, whose level manager
// reads it; the back button returns to the main menu at once.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/audio.h"
#include "platform/object.h"
#include "platform/routine.h"
#include "platform/ui.h"

namespace hush {

class LevelSelectManager : public Component {
  HUSH_COMPONENT(LevelSelectManager)
 public:
  static constexpr float kLoadDelaySeconds = 0.5f;

  // Entry i is the button of level i + 2, placed locked in the scene: not pressable, its lock
  // image its first child. Level 1's button is not here; it is always open.
  std::vector<Ref<Button>> levelBtns;
  Ref<GameObject> loadingImage;
  Ref<GameObject> levelSelectPanel;
  Ref<AudioSource> tapSound;  // internal: this object's own audio player, taken at start

  void start() override;

  void SelectLevel(int32_t levelNo);
  void BackToMain();
  // Opens levels 2, 3, ... as long as each is unlocked, and stops at the first that is not: only a
  // run from level 2 upwards is ever open. It never locks a button.
  void SetLevelLocks();

  Routine AsynchornousLoading(float time);

 private:
  void playTap();
};

}  // namespace hush
