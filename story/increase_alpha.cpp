#include "story/increase_alpha.h"

#include "platform/ui.h"
#include "platform/world.h"

namespace hush {

HUSH_CLASS(IncreaseAlpha, 0) {}

void IncreaseAlpha::start() {
  world().clock().setTimeScale(1);
  startRoutine(StartFading());
}

Routine IncreaseAlpha::StartFading() {
  Ref<Image> image(component<Image>());
  for (int k = 0; k <= 10; ++k) {
    co_await seconds(kStepSeconds);
    // Black whatever colour the scene gave the widget; k / 10 reaches exactly 1.
    if (image) image->color = Color{0, 0, 0, static_cast<float>(k) / 10};
  }
  world().clock().setTimeScale(0);
}

}  // namespace hush
