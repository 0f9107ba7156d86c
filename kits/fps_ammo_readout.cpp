/*
 * Clones the template text object under the template's own parent, shows emptyText in the copy and
 * keeps a reference, so a repeated start adds no second one.
 */
#include "platform/fps_kit.h"
#include "platform/ui.h"
#include "platform/world.h"

namespace hush {

HUSH_CLASS(FpsAmmoReadout, 0) {
  HUSH_FIELD(FpsAmmoReadout, textTemplate);
  HUSH_FIELD(FpsAmmoReadout, emptyText);
}

void FpsAmmoReadout::start() {
  if (!textTemplate || readout_) return;
  GameObject& copy = world().instantiate(*textTemplate, textTemplate->parent());
  copy.setActive(true);
  if (auto* text = copy.component<Text>()) text->text = emptyText;
  readout_ = Ref<GameObject>(&copy);
}

}  // namespace hush
