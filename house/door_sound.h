// Plays a door sound when a door leaf (an object whose name begins with "Door") bumps into the
// object that carries this, unless the sound is still playing from the last bump.
#pragma once

#include "platform/audio.h"
#include "platform/object.h"
#include "platform/physics.h"

namespace hush {

class DoorSound : public Component {
  HUSH_COMPONENT(DoorSound)
 public:
  Asset<const AudioClip> doorSound;
  Ref<AudioSource> source;  // internal: the audio player on this object

  void start() override;
  void onCollisionEnter(const Collision& collision) override;
};

}  // namespace hush
