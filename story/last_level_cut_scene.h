// The cutscene at the start of level 10, in the player's own view: the controls are taken away,
// the katana swings, the phone flies out of the hand under physics, and after 6.2 s of game time
// the controls come back with the objective panel shown and the game paused, as levels 2 to 9
// begin.
#pragma once

#include "platform/fps_kit.h"
#include "platform/object.h"
#include "platform/routine.h"

namespace hush {

class LastLevelCutScene : public Component {
  HUSH_COMPONENT(LastLevelCutScene)
 public:
  static constexpr const char* kSwingClip = "MeleeSwingLeft";

  Ref<GameObject> joystick;
  Ref<GameObject> map;
  Ref<GameObject> katanaAnim;  // carries the clip player with "MeleeSwingLeft"
  Ref<GameObject> mobileInHand;
  Ref<GameObject> objPanel;
  Ref<GameObject> GM;
  Ref<GameObject> chacha;  // destroyed at the end
  Ref<GameObject> mobile;  // the loose phone, its rigid body kinematic in the scene
  Ref<GameObject> rightHand;
  Ref<FpsWeaponSelector> fpsWeapons;
  Ref<GameObject> spawnPoint;  // destroyed at the end
  Ref<GameObject> fpsPlayer;   // carries the body walker and the input reader
  Ref<GameObject> fpsCam;      // carries the camera look
  float speed = 5;             // the strength of the throw

  void start() override;

  Routine CutSceneStarts();

 private:
  void selectWeapon(int32_t index);
  void throwPhone();
  template <class T>
  void setEnabled(const Ref<GameObject>& object, bool enabled);
};

}  // namespace hush
