#include "story/loading_timer.h"

#include "platform/class_state.h"
#include "platform/ui.h"
#include "platform/world.h"

namespace hush {

thread_local int32_t LoadingTimer::iterator = 0;
static const ClassStateRegistration resetLoadingTimer{[] { LoadingTimer::iterator = 0; }};

HUSH_CLASS(LoadingTimer, 0) {
  HUSH_FIELD(LoadingTimer, SoundObj);
  HUSH_FIELD(LoadingTimer, Sound);
  HUSH_FIELD(LoadingTimer, Audio);
  HUSH_FIELD(LoadingTimer, tweenObjects);
  HUSH_OP(LoadingTimer, Sound1);
  HUSH_OP(LoadingTimer, Sound2);
  HUSH_OP(LoadingTimer, SlowVolume);
  HUSH_OP(LoadingTimer, Stop);
  HUSH_OP(LoadingTimer, EndAnimation);
  HUSH_OP(LoadingTimer, ActiveTween);
}

void LoadingTimer::start() {
  // Exactly 1: a run whose animation ended more than once plays it again, with no advert.
  if (iterator != 1) return;
  world().ads().showInterstitial();
  ActiveTween();
  hidePanel();
}

void LoadingTimer::Sound1() {
  Audio = Ref<AudioSource>(component<AudioSource>());
  if (Audio) Audio->play();
}

void LoadingTimer::Sound2() {
  if (!Audio) return;
  Audio->clip = Sound;
  Audio->play();
}

void LoadingTimer::SlowVolume() {
  if (Audio) Audio->volume = kSlowVolume;
}

void LoadingTimer::Stop() {
  if (Audio) Audio->stop();
}

void LoadingTimer::EndAnimation() {
  hidePanel();
  ActiveTween();
  ++iterator;
  log("MenuCall1");
}

void LoadingTimer::ActiveTween() {
  for (auto& object : tweenObjects)
    if (object)
      if (auto* tween = object->component<PositionTween>()) tween->setEnabled(true);
}

void LoadingTimer::hidePanel() {
  // The panel is this object's parent; the animation on this object stops with it.
  if (GameObject* panel = gameObject().parent()) panel->setActive(false);
}

}  // namespace hush
