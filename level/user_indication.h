// A tutorial tip: a trigger volume on the player's way that shows one of four tips for 4 s of
// game time when he walks in, hiding or pulsing the control the tip talks about meanwhile, and
// then (by default) removes itself.
#pragma once

#include <string>
#include <vector>

#include "platform/object.h"
#include "platform/physics.h"
#include "platform/routine.h"

namespace hush {

class UserIndication : public Component {
  HUSH_COMPONENT(UserIndication)
 public:
  static constexpr float kShowSeconds = 4;

  Ref<GameObject> description;         // the tip panel; a text widget sits on it or below
  Ref<GameObject> joystick;            // optional
  Ref<GameObject> btnRun;              // optional; carries a scale tween
  Ref<GameObject> btnHint;             // optional; carries a scale tween
  std::vector<std::string> infoTexts;  // internal: built at start
  int32_t counter = 0;                 // which tip: 0 to 3
  bool canDestroy = true;
  bool canTrigger = true;  // internal

  void start() override;
  void onTriggerEnter(Collider& other) override;

  void SetDescription(bool toggle);
  Routine WaitForInformation();

 private:
  void describe(bool toggle, bool beginTimer);
};

}  // namespace hush
