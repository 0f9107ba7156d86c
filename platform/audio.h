// Audio players and the listener. Nothing is heard headless; what matters to the game is which
// clip plays, how loud, whether it loops, and when a clip has played its length.
#pragma once

#include "platform/object.h"

namespace hush {

class AudioSource : public Component {
  HUSH_COMPONENT(AudioSource)
 public:
  Asset<const AudioClip> clip;
  float volume = 1;
  bool loop = false;
  bool playOnAwake = false;

  void play();
  void stop();
  // False once a clip that does not loop has played its length in real time (the time scale does
  // not hold it), after stop(), and
  // while the player is disabled or its object switched off.
  bool isPlaying() const;
  // Starts `c` once, without replacing `clip`.
  void playOneShot(Asset<const AudioClip> c, float volumeScale = 1);

  void awake() override;
  void onDisable() override;

  // How many times playback was started, for tests and replays.
  int playCount() const { return playCount_; }
  // The clip the latest start played (by play or as a one-shot), for captions; null before any.
  const AudioClip* lastStarted() const { return lastStarted_.get(); }

 private:
  Asset<const AudioClip> lastStarted_;
  bool playing_ = false;
  double startedAt_ = 0;
  float playedLength_ = 0;
  int playCount_ = 0;
};

class AudioListener : public Component {
  HUSH_COMPONENT(AudioListener)
};

}  // namespace hush
