#include "menus/sound_manager.h"

#include "platform/audio.h"
#include "platform/class_state.h"
#include "platform/world.h"

namespace hush {

HUSH_CLASS(SoundManager, 0) {}

thread_local Ref<SoundManager> SoundManager::instance;
static const ClassStateRegistration resetSoundManager{[] { SoundManager::instance = nullptr; }};

void SoundManager::awake() {
  // Every copy, the one about to go included: a reload of the menu always runs at full speed.
  world().clock().setTimeScale(1);
  if (instance && instance.get() != this) {
    // Gone at the end of this frame; the scene's other objects never hear a second music.
    world().destroy(gameObject());
    return;
  }
  instance = this;
  startRoutine(WaitForSound(kMusicDelaySeconds));
  world().keepAcrossLoads(gameObject());
}

void SoundManager::setSoundOn(bool on) {
  soundOn_ = on;
  if (auto* music = component<AudioSource>()) {
    if (!on) music->stop();
    music->setEnabled(on);
  }
}

void SoundManager::menuShown() {
  auto* music = component<AudioSource>();
  if (soundOn_ && begun_ && music && !music->isPlaying()) music->play();
}

Routine SoundManager::WaitForSound(float time) {
  co_await seconds(time);
  begun_ = true;
  if (auto* music = component<AudioSource>()) music->play();
}

}  // namespace hush
