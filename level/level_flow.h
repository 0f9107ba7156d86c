// The level as the rest of the game sees it, and the two things the level asks of the rest.
//
// The neighbour, the doors, the cutscenes and the menus include this header and
// level/progress_keys.h, never the level manager's own: they complete or fail the level, ask its
// number or whether it has ended, through LevelFlow, which the level manager implements. The
// level manager in turn types objectives and tunes the neighbour through Typewriter and
// ChaseTuning, which story/ and neighbour/ implement, so it includes neither of them. Every
// include between the game folders points at level/, and none points back.
#pragma once

#include <cstdint>
#include <string>

#include "platform/object.h"
#include "platform/ui.h"

namespace hush {

// The level being played, run by the level manager on the game manager object. Components find
// it through their reference to that object: componentOn<LevelFlow>(GM).
class LevelFlow : public Component {
  HUSH_COMPONENT(LevelFlow)
 public:
  // Switches the level on and places the player and the neighbour (the objective's OK button).
  virtual void StartLevel() = 0;
  // The level's result, with its sequence and screen; a completion saves the next level's unlock.
  virtual void LevelComplete() = 0;
  virtual void LevelFailed() = 0;
  // A black fade over the screen.
  virtual void DoFade() = 0;

  // The level played, as read from the store when the scene started (0 before that).
  virtual int32_t currentLevel() const = 0;
  // Completed or failed; once true it stays true for the scene.
  virtual bool levelEnded() const = 0;
  // The objective panel's text (unassigned in a scene without the panel).
  virtual Ref<Text> objectiveLine() const = 0;
};

// The typewriter on the game manager object, which types the level's objective.
class Typewriter {
 public:
  // Types `text` into the widget a letter at a time, in real time or game time.
  virtual void DoTypeLetters(std::string text, Ref<Text> textObject, bool isRealTime) = 0;

 protected:
  ~Typewriter() = default;
};

// The neighbour's noticing ranges and running speed, which the last level raises.
class ChaseTuning {
 public:
  virtual void tuneChase(float maxFollowRange, float minFollowRange, float runSpeed) = 0;

 protected:
  ~ChaseTuning() = default;
};

}  // namespace hush
