// The main menu: play (after a loading image, the level selection), more games, rating the game in
// the store, and the two-button sound toggle that drives the music object's audio player. The
// toggle keeps no state of its own: which button shows and whether the music plays is all there
// is, so a menu loaded again shows the buttons as its scene places them.
#pragma once

#include <string>

#include "platform/audio.h"
#include "platform/object.h"
#include "platform/routine.h"
#include "platform/ui.h"

namespace hush {

class MainMenuManager : public Component {
  HUSH_COMPONENT(MainMenuManager)
 public:
  static constexpr float kLoadDelaySeconds = 10;

  Ref<Button> soundBtn;  // shown while the music is on; pressing it turns the music off
  Ref<Button> muteBtn;   // shown while the music is off; pressing it turns the music on
  Ref<GameObject> loadingImg;
  Ref<GameObject> mainMenuPanel;
  Ref<GameObject> SoundMgr;   // internal: the object named "SoundManager", found at start
  Ref<AudioSource> tapSound;  // internal: this object's own audio player, taken at start

  void start() override;

  void PlayGame();
  void More();
  void RateUs();
  // True turns the music on and shows `soundBtn`, false turns it off and shows `muteBtn`: the
  // button that switches the music on passes true, whatever the name says.
  void ToggleSound(bool isMute);

  Routine AsynchornousLoading(float time);

 private:
  void playTap();
};

}  // namespace hush
