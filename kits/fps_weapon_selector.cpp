#include "platform/fps_kit.h"
#include "platform/log.h"
#include "platform/world.h"

namespace hush {

HUSH_CLASS(FpsWeaponSelector, 0) {
  HUSH_FIELD(FpsWeaponSelector, weapons);
  HUSH_FIELD(FpsWeaponSelector, current);
  HUSH_FIELD(FpsWeaponSelector, switchSeconds);
}

void FpsWeaponSelector::start() {
  for (int32_t i = 0; i < static_cast<int32_t>(weapons.size()); ++i) show(i, i == current);
}

void FpsWeaponSelector::show(int32_t index, bool shown) {
  if (index >= 0 && index < static_cast<int32_t>(weapons.size()) && weapons[index])
    weapons[index]->setActive(shown);
}

Routine FpsWeaponSelector::selectWeapon(int32_t index, bool /*isOffhandThrow*/, bool /*offhandThrowActive*/) {
  if (index < 0 || index >= static_cast<int32_t>(weapons.size())) {
    logError(objectFault(
        *this, "weapons",
        "no weapon " + std::to_string(index) + " (" + std::to_string(weapons.size()) + " carried)"));
    co_return;
  }
  // The routine runs on the caller: the selector may be gone by the time the draw is due.
  Ref<FpsWeaponSelector> self(this);
  show(current, false);
  current = index;
  co_await seconds(switchSeconds);
  if (self && current == index) show(index, true);
}

}  // namespace hush
