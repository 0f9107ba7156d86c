// Animation. The clip player plays named clips on a timeline; a clip's keyed events call an
// operation by name on the animated object at their time, the way the scenes' loading screens and
// swings are timed. Clips and their events are scene data (the "animations" asset table), checked
// at load: an event naming an operation that no component of its object has is refused.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/object.h"

namespace hush {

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
