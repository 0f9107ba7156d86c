// The game heard: every audio player of a world played through OpenAL Soft, mirrored from the
// game's own model of sound, which it only reads (replays check that model, so hearing a run
// never changes it).
//
//   auto audio = AudioOut::create(world, {});              // the machine's sound device
//   for (;;) {
//     world.step(dt);
//     audio->update(dt, {cameraPosition, cameraRotation}); // after each world step
//   }
//
//   AudioOut::Options o;                                   // or: the mix into a WAV file,
//   o.output = AudioOut::Output::Loopback;                 // no sound card needed
//   o.wavPath = "run.wav";
//   std::string error;
//   auto audio = AudioOut::create(world, o, &error);       // null (with why) if the file fails
//   ... audio->update(dt) after every step: each renders dt seconds of the mix ...
//   audio->finish();                                       // header written, file closed
//
// What is heard:
// - Every AudioSource of the world: its clip (as it was when play() started it), volume and loop,
//   started again on every play(), stopped when the game's player says it no longer plays (its
//   length is up, stop(), disabled, its object switched off). An object in the physical world (it
//   or a parent carries a collider: doors, the bucket, the neighbour) sounds from its place, with
//   distance falloff, muffled while a wall or a shut door stands between it and the listener
//   (triggers and bodies do not); the rest (music, interface, the game manager's stings,
//   cutscene voices) in 2D. A play() while the clip plays restarts it: the game's model cannot
//   tell that from a one-shot, and nothing in the game plays one-shots.
// - The listener on the pose given to update() (the camera the window draws from), or else on
//   the first AudioListener's object. All sound is off while the scene has listeners and every
//   one of them is disabled: that is how the game pauses its sound.
// - Sounds the game has no player for, read from its state: footsteps of the neighbour and of the
//   player (objects tagged "Chacha" and "Player") as they move, on wood in the house and on
//   grass outside, the player's softer (crouched, softest); and a night bed under any scene that
//   has a listener (the level).
// Clips are synthesised from their names (app/audio/clip_synth.h): those of the shipped scenes
// from create() on, in the background, any other the first time a player starts it.
//
// No sound device: create() still gives an AudioOut, which stays silent; one line says so.
// update() allocates nothing once the scene's players are known; it looks for new ones only when
// the world's objects change (a scene load, a copy).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/math.h"
#include "platform/world.h"

namespace hush {

class AudioOut {
 public:
  enum class Output {
    Device,    // the default sound device; none there: silent, with one line through `note`
    Loopback,  // mixed in step with update() into `wavPath`, at the pace of the world's steps
  };
  struct Options {
    Output output = Output::Device;
    std::string wavPath;  // Loopback: the WAV file (16-bit stereo); empty: mixed and dropped
    int sampleRate = 44100;
    // Make every clip of the shipped scenes from create() on, on worker threads (a clip wanted
    // before it is made is waited for); off, each clip is made the first time it plays (tests
    // that hear a few clips start faster).
    bool synthesizeAll = true;
    float masterGain = 1;
    // Where the one line about a missing device goes (default: standard error).
    std::function<void(const std::string&)> note;
  };
  struct Listener {
    Vec3 position;
    Quat rotation;
  };

  // The world must outlive the AudioOut. Null only for a Loopback that cannot be made (no loopback support,
  // the WAV not writable), with the reason in `error`.
  static std::unique_ptr<AudioOut> create(World& world, Options options, std::string* error = nullptr);
  ~AudioOut();
  AudioOut(const AudioOut&) = delete;
  AudioOut& operator=(const AudioOut&) = delete;

  // Mirrors the world's sound after a step of `realSeconds`; a Loopback renders that much of the
  // mix, so it is called once per world step with that step's seconds. With a device, once per
  // step or once per drawn frame (with the interpolated camera) both do; 0 seconds is fine. The
  // first form puts the listener on the world's AudioListener.
  void update(double realSeconds);
  void update(double realSeconds, const Listener& listener);

  // Loopback: completes and closes the WAV file (the destructor does it too); false when writing
  // it failed. Later updates still mirror but write nothing.
  bool finish();

  // Waits until the clips create() set out to make are made and handed to OpenAL, so that no
  // later update does that work (benchmarks, before they measure).
  void waitForClips();

  // False when nothing can be heard (no device).
  bool audible() const;
  int sampleRate() const;
  // Frames mixed so far (Loopback).
  uint64_t framesRendered() const;

  struct Impl;

 private:
  explicit AudioOut(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace hush
