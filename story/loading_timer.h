// The loading screen's timer, on an object inside the loading panel (its parent). The panel's
// loading animation plays on the same object and calls Sound1, Sound2, SlowVolume, Stop and, at
// its end, EndAnimation. Only the first showing in an app run plays it: later ones remove the
// panel in their first frame, slide the tween objects in and ask for an interstitial advert.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/audio.h"
#include "platform/object.h"

namespace hush {

class LoadingTimer : public Component {
  HUSH_COMPONENT(LoadingTimer)
 public:
  static constexpr float kSlowVolume = 0.3f;

  // How many loading animations have reached their end in this app run, shared by every loading
  // timer in every scene; never saved.
  static thread_local int32_t iterator;

  Ref<GameObject> SoundObj;
  Asset<const AudioClip> Sound;  // the animation's second sound
  Ref<AudioSource> Audio;        // internal: found by Sound1
  std::vector<Ref<GameObject>> tweenObjects;

  void start() override;

  void Sound1();
  void Sound2();
  void SlowVolume();
  void Stop();
  void EndAnimation();
  void ActiveTween();

 private:
  void hidePanel();
};

}  // namespace hush
