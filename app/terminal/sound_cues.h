// Sound and music as words on the status line: nothing is heard in a terminal, so each clip that
// starts shows for a moment ("snd die"), and a looping clip shows while it plays ("music theme").
#pragma once

#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/world.h"

namespace hush {

class SoundCues {
 public:
  static constexpr double kShowSeconds = 1.5;

  // Looks at every audio player; call once a frame with the real time in seconds.
  void update(World& world, double now);
  void reset() { players_.clear(), cues_.clear(); }
  // The cues to show now, newest first, as one line.
  std::string line() const;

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
