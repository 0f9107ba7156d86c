#include "story/decrease_alpha.h"

#include "platform/ui.h"
#include "platform/world.h"

namespace hush {

HUSH_CLASS(DecreaseAlpha, 0) {}

void DecreaseAlpha::start() { startRoutine(StartFading()); }

Routine DecreaseAlpha::StartFading() {
  Ref<Image> image(component<Image>());
  for (int k = 0; k <= 10; ++k) {
    co_await seconds(kStepSeconds);
    // 1 - 10/10 is exactly 0: the last step leaves nothing of the black.
    if (image) image->color = Color{0, 0, 0, 1 - static_cast<float>(k) / 10};
  }
}

}  // namespace hush
