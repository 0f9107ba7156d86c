/*
 * Fades a colour's alpha evenly to zero on the object's Image, timed by realDeltaTime rather than
 * the game's deltaTime.
 */
#include <algorithm>

#include "platform/fps_kit.h"
#include "platform/ui.h"
#include "platform/world.h"

namespace hush {

HUSH_CLASS(ScreenFade, 0) { HUSH_FIELD(ScreenFade, color); }

void ScreenFade::fade(Color from, float seconds) {
  color = from;
  startAlpha_ = from.a;
  duration_ = std::max(seconds, 0.0f);
  remaining_ = duration_;
  // update returns at once when no time remains, so a fade of zero length must clear the alpha
  // here.
  if (duration_ == 0) color.a = 0;
  apply();
}

void ScreenFade::update() {
  if (remaining_ <= 0) return;
  remaining_ = std::max(0.0f, remaining_ - world().clock().realDeltaTime());
  color.a = startAlpha_ * (remaining_ / duration_);
  apply();
}

void ScreenFade::apply() {
  if (auto* image = component<Image>()) image->color = color;
}

}  // namespace hush
