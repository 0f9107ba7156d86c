#include "house/door_sound.h"

namespace hush {

HUSH_CLASS(DoorSound, 0) {
  HUSH_FIELD(DoorSound, doorSound);
  HUSH_FIELD(DoorSound, source);
}

void DoorSound::start() { source = component<AudioSource>(); }

void DoorSound::onCollisionEnter(const Collision& collision) {
  if (!collision.gameObject || !source) return;
  // Case matters: "door" names something else in the house.
  if (collision.gameObject->name().rfind("Door", 0) != 0) return;
  if (source->isPlaying()) return;
  source->clip = doorSound;
  source->play();
}

}  // namespace hush
