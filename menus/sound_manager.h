// The music object: the one scene object named "SoundManager" whose own audio player plays the
// background music (clip, volume and looping come from the scene). The first copy to wake
// registers, starts the music 6.5 s of game time later and survives every scene load; a copy that
// arrives with a reloaded scene removes itself in that same frame and leaves the running music
// alone. The menu, the level manager and the in-level controls find the object by its name and
// drive its audio player directly; the menu's sound setting lives here, across scene loads.
#pragma once

#include "platform/object.h"
#include "platform/routine.h"

namespace hush {

class SoundManager : public Component {
  HUSH_COMPONENT(SoundManager)
 public:
  static constexpr float kMusicDelaySeconds = 6.5f;

  // The copy that registered first; empty until one wakes, and empty again once it is gone.
  // Class-wide for the life of the process; tests set it back to empty.
  static thread_local Ref<SoundManager> instance;

  // At the scene's load, before its first frame runs anything else.
  void awake() override;

  Routine WaitForSound(float time);

  // The sound setting the menu shows, kept for the app run (never saved). Off, the music's
  // player is switched off too, so that nothing starts it behind the setting's back: not the
  // 6.5 s start, not the way back to the menu from a level.
  bool soundOn() const { return soundOn_; }
  void setSoundOn(bool on);
  // The menu is up: with the sound on, a music that a level stopped plays again (from its
  // start); before the first 6.5 s are over the music keeps to its own start.
  void menuShown();

 private:
  bool soundOn_ = true;
  bool begun_ = false;  // the 6.5 s start has come
};

}  // namespace hush
