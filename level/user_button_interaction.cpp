#include "level/user_button_interaction.h"

#include "level/destination_reached.h"
#include "level/script_manager.h"
#include "platform/log.h"
#include "platform/minimap.h"
#include "platform/ui.h"
#include "platform/world.h"

namespace hush {

HUSH_CLASS(UserButtonInteraction, 0) {
  HUSH_FIELD(UserButtonInteraction, imageObject);
  HUSH_FIELD(UserButtonInteraction, GM);
  HUSH_FIELD(UserButtonInteraction, nextDest);
  HUSH_FIELD(UserButtonInteraction, graveUpperPart);
  HUSH_FIELD(UserButtonInteraction, map);
  HUSH_FIELD(UserButtonInteraction, scrollView);
  HUSH_FIELD(UserButtonInteraction, imgToShow);
  HUSH_FIELD(UserButtonInteraction, canComplete);
  HUSH_OP(UserButtonInteraction, ShowBookStory);
  HUSH_OP(UserButtonInteraction, OkPressed);
  HUSH_OP(UserButtonInteraction, DigGrave);
}

bool UserButtonInteraction::guard() const {
  // Own settings, not the hierarchy: a shared button reaches every destination that carries this,
  // and only the one standing switched on under its switched-on level object answers.
  const GameObject* parent = gameObject().parent();
  return parent && parent->activeSelf() && gameObject().activeSelf();
}

void UserButtonInteraction::completeLevel() {
  auto* manager = componentOn<ScriptManager>(GM);
  if (!manager) {
    logError(objectFault(*this, "GM", "no game manager to complete the level"));
    return;
  }
  manager->LevelComplete();
}

void UserButtonInteraction::ShowBookStory() {
  if (!guard()) return;
  setShown(map, false);
  setShown(scrollView, true);
  // The view is shared by every story page, so each puts its own picture in first.
  if (imageObject)
    if (auto* image = imageObject->component<Image>()) image->sprite = imgToShow;
}

void UserButtonInteraction::OkPressed() {
  if (!guard()) return;
  setShown(scrollView, false);
  if (canComplete) {
    // The map stays hidden; the result sequence hides it anyway.
    completeLevel();
    return;
  }
  if (auto* marker = component<MinimapMarker>()) marker->remove();
  startRoutine(WaitForNextDestActivation());
  setShown(map, true);
}

Routine UserButtonInteraction::WaitForNextDestActivation() {
  co_await seconds(1);
  setShown(nextDest, true);
  if (auto* destination = component<DestinationReached>()) setShown(destination->btnInteract, false);
  world().destroy(gameObject());
}

void UserButtonInteraction::DigGrave() {
  if (!guard() || digStarted_) return;
  digStarted_ = true;
  startRoutine(RemoveUpperPart());
}

Routine UserButtonInteraction::RemoveUpperPart() {
  int counter = kFirstDigX;
  co_await seconds(kDigStepSeconds);
  for (;;) {
    if (graveUpperPart) {
      Vec3 p = graveUpperPart->localPosition();
      // The counter is the X position itself, whatever X was before the dig.
      graveUpperPart->setLocalPosition({static_cast<float>(counter), p.y, p.z});
    }
    ++counter;
    if (counter > kLastDigX) break;
    co_await seconds(kDigStepSeconds);
  }
  co_await seconds(1);
  completeLevel();
}

}  // namespace hush
