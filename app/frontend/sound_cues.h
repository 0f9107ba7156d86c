// Sound and music as captions, for a player who cannot hear them (a terminal has no sound; a
// window may be muted): each clip that starts shows its caption while it sounds (at least a
// moment), and a looping clip while it plays. A clip without a caption shows by its name
// ("snd: name").
#pragma once

#include <string>
#include <vector>

#include "app/frontend/captions.h"
#include "platform/audio.h"
#include "platform/world.h"

namespace hush {

class SoundCues {
 public:
  static constexpr double kShowSeconds = kCaptionMinSeconds;

  // Looks at every audio player; call once a frame with the real time in seconds.
  void update(World& world, double now);
  void reset() { players_.clear(), cues_.clear(), loops_.clear(); }
  // The cues to show now, newest first, as one line.
  std::string line() const;
  // The same, one caption an entry.
  std::vector<std::string> lines() const;

 private:
  struct Player {
    Ref<AudioSource> source;
    int playCount;
  };
  struct Cue {
    std::string text;
    double until;
  };
  std::vector<Player> players_;
  std::vector<Cue> cues_;
  std::vector<std::string> loops_;
};

}  // namespace hush
