// The typewriter: types a string into a text widget one letter every 0.055 s, with a typing sound,
// and makes an OK button pressable when the whole string is shown. The objectives are typed in
// real time (they appear while the game is frozen behind the objective panel); the police call's
// lines in game time.
#pragma once

#include <string>

#include "level/level_flow.h"
#include "platform/audio.h"
#include "platform/object.h"
#include "platform/routine.h"
#include "platform/ui.h"

namespace hush {

class AnimateText : public Component, public Typewriter {
  HUSH_COMPONENT(AnimateText)
 public:
  static constexpr double kLetterSeconds = 0.055;

  Ref<Button> okBtn;                  // made pressable when a run ends; optional
  Ref<AudioSource> source;            // the first audio player on this object, found at start
  Asset<const AudioClip> letterType;  // the typing sound; typing is silent without it

  void start() override;

  // Starts a typing run on this component and returns at once; the run never waits on another.
  void DoTypeLetters(std::string text, Ref<Text> textObject, bool isRealTime) override;
  // A typing run with game-time waits: it stands still while the time scale is 0.
  Routine Animate(std::string text, Ref<Text> textObj);
  // A typing run with real-time waits: it goes on whatever the time scale.
  Routine AnimateReal(std::string text, Ref<Text> textObj);
  void PlayTypeSound();

 private:
  Routine typeRun(std::string text, Ref<Text> textObj, bool realTime);
};

}  // namespace hush
