// Audio players without a sound device: a player knows which clip it started and when, and
// "playing" is a matter of real time, as on the phone: the time scale does not hold a clip, so a
// sound started behind the frozen objective panel ends when its length is up. A pause is silent
// because the in-level controls switch the game's players and the listener off, not because the
// clock stops.
//
// Choices where the game's needs leave the player's behaviour open:
// - Assigning a new `clip` while one plays does not stop or restart playback: the player keeps
//   playing for the length of the clip it started with (the game's typewriter and call scene
//   swap clips on a playing player and only call play() when it has gone quiet).
// - play() without a clip, or on a player that is disabled or switched off, starts nothing.
// - A one-shot neither replaces `clip` nor counts towards isPlaying(); it is only counted in
//   playCount(). Nothing the game asks of a player depends on a one-shot's end.
#include "platform/audio.h"

#include "platform/world.h"

namespace hush {

HUSH_CLASS(AudioSource, 0) {
  HUSH_FIELD(AudioSource, clip);
  HUSH_FIELD(AudioSource, volume);
  HUSH_FIELD(AudioSource, loop);
  HUSH_FIELD(AudioSource, playOnAwake);
}

HUSH_CLASS(AudioListener, 0) {}

void AudioSource::play() {
  if (!clip || !isActiveAndEnabled()) return;
  playing_ = true;
  startedAt_ = world().clock().realTime();
  playedLength_ = clip->length;
  lastStarted_ = clip;
  ++playCount_;
}

void AudioSource::stop() { playing_ = false; }

bool AudioSource::isPlaying() const {
  if (!playing_ || !clip || !isActiveAndEnabled()) return false;
  if (loop) return true;
  return world().clock().realTime() - startedAt_ < static_cast<double>(playedLength_);
}

void AudioSource::playOneShot(Asset<const AudioClip> c, float /*volumeScale*/) {
  if (!c || !isActiveAndEnabled()) return;
  lastStarted_ = c;
  ++playCount_;
}

void AudioSource::awake() {
  if (playOnAwake && clip) play();
}

void AudioSource::onDisable() { stop(); }

}  // namespace hush
