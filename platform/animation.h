// Animation: the controller that figures' state machines run on, and (below it) the clip player.
//
// The controller holds named parameters, bools and triggers, that the game sets by name, and a
// small state table from the scene that moves between states on them. A trigger stays set until
// a transition that names it is taken (it is consumed then) or it is reset; a bool stays as set.
// Nothing is drawn headless: what the game, the tests and the replays see is the parameters and
// the state the table has reached.
//
// The clip player plays named clips on a timeline; a clip's keyed events call an operation by
// name on the animated object at their time, the way the scenes' loading screens and swings are
// timed. Clips and their events are scene data (the "animations" asset table), checked at load:
// an event naming an operation that no component of its object has is refused.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/object.h"

namespace hush {

// The state table is scene data, one transition a line:
//
//   "Idle -> Walk : walk"          from Idle to Walk while the bool "walk" is true
//   "Walk -> Idle : !walk"         ... while it is false
//   "* -> Punch : punch"           from any other state when the trigger "punch" is set
//   "Walk -> Run : run, !walk"     every condition listed must hold
//
// A condition names a parameter: a bool must be true ("!name": false); a trigger must be set,
// and is consumed when the transition is taken. At most one transition is taken a frame, the
// first in table order whose source is the current state (or "*") and whose conditions hold.
class Animator : public Component {
  HUSH_COMPONENT(Animator)
 public:
  static constexpr int kExecutionOrder = 900;  // after the game's components set the parameters

  std::vector<std::string> bools;        // the bool parameters, all false at first
  std::vector<std::string> triggers;     // the trigger parameters, all clear at first
  std::vector<std::string> transitions;  // the state table, as above
  std::string entryState;                // empty: the source state of the first transition
  std::string state;                     // internal: the state the table is in

  void setBool(std::string_view name, bool value);
  // False for a name that is not a bool parameter.
  bool getBool(std::string_view name) const;
  void setTrigger(std::string_view name);
  void resetTrigger(std::string_view name);
  // Whether the trigger is set and not yet consumed.
  bool getTrigger(std::string_view name) const;
  // How many times setTrigger was called for this name (tests and replays count fires).
  int triggerCount(std::string_view name) const;
  bool hasParameter(std::string_view name) const;

  void awake() override;
  void update() override;

 private:
  struct Parameter {
    std::string name;
    bool trigger = false;
    bool value = false;
    int fired = 0;
  };
  struct Condition {
    int parameter = -1;
    bool wanted = true;
  };
  struct Transition {
    std::string from;  // "*": any state but `to`
    std::string to;
    std::vector<Condition> conditions;
  };

  const Parameter* find(std::string_view name) const;
  Parameter* find(std::string_view name);
  // The parameter of a set or read, or null with one error line naming the object.
  Parameter* expect(std::string_view name, bool trigger, const char* what);
  bool build();

  std::vector<Parameter> parameters_;
  std::vector<Transition> table_;
  std::vector<std::string> reported_;  // unknown names already logged
  bool built_ = false;
};

// Plays one clip at a time, in game time (a paused game holds it). Each frame the clip moves on by
// the frame's game time and every event whose time has been reached is called, in time order; at
// the clip's length the last events are called and the clip ends (clips do not loop).
class Animation : public Component {
  HUSH_COMPONENT(Animation)
 public:
  Asset<const AnimationClip> clip;                // the default clip
  std::vector<Asset<const AnimationClip>> clips;  // the clips play(name) can pick, besides `clip`
  bool playAutomatically = true;                  // the default clip starts whenever this is switched on

  // Starts the default clip, or the named one, from its beginning, replacing the one playing.
  // False (and a logged error for an unknown name) when there is nothing to play.
  bool play();
  bool play(std::string_view name);
  void stop();
  bool isPlaying() const;
  bool isPlaying(std::string_view name) const;
  // Seconds into the clip playing, 0 when none plays.
  float time() const { return playing_ ? time_ : 0; }

  void onEnable() override;
  void onDisable() override;
  void update() override;

 private:
  bool start(const Asset<const AnimationClip>& c);

  Asset<const AnimationClip> playing_;
  float time_ = 0;
  size_t nextEvent_ = 0;
  uint32_t plays_ = 0;  // tells an event that started or stopped a clip from the rest
};

}  // namespace hush
