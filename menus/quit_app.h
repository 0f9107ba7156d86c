// The quit object: watches the back key in its own scene and, once registered, in every scene
// loaded after it. Two releases less than 0.3 s of game time apart open the exit popup and freeze
// game time; the popup's yes quits the app, its no closes the popup and gives the game back the
// time scale it had before (a paused game stays paused).
//
// The 0.3 s window is a timed call on the game clock, measured from the first release and not
// renewed by the second; while time is frozen (the popup, the in-level pause screen) it never
// runs out, so two releases any distance apart open the popup.
#pragma once

#include <cstdint>

#include "platform/object.h"

namespace hush {

class QuitApp : public Component {
  HUSH_COMPONENT(QuitApp)
 public:
  static constexpr float kDoubleClickSeconds = 0.3f;

  // The copy that registered first and survives scene loads. A later copy (its scene loaded
  // again) goes at once, so that one popup answers the back key. Class-wide for the life of the
  // process; tests set it back to empty.
  static thread_local Ref<QuitApp> instance;

  int32_t exitCount = 0;  // back-key releases in the current window
  Ref<GameObject> ExitPopup;

  void start() override;
  void update() override;

  void ShowQuitPanel();
  void ExitYes();
  void ExitNo();
  void ChangeToGamePlay();
  // Reached only through the timed call named "disableDoubleClick": the window ran out.
  void disableDoubleClick();

 private:
  bool popupUp_ = false;
  float scaleBeforePopup_ = 1;
};

}  // namespace hush
