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

namespace {
void unbindFrom(GameObject* o, const GameObject& target) {
  if (!o) return;
  if (auto* button = o->component<Button>())
    std::erase_if(button->onClick, [&](const Binding& b) { return b.target.raw() == &target; });
  for (GameObject* c : o->children()) unbindFrom(c, target);
}
}  // namespace

void UserButtonInteraction::onDestroy() {
  // The interaction button and the story view's Close are shared by every destination of the
  // scene. One that has handed on takes its bindings off them, so that a press reaches only the
  // destinations still there.
  if (auto* destination = component<DestinationReached>())
    unbindFrom(destination->btnInteract.get(), gameObject());
  unbindFrom(scrollView.get(), gameObject());
}

bool UserButtonInteraction::levelOver() const {
  auto* manager = componentOn<ScriptManager>(GM);
  return manager && manager->levelEnded();
}

void UserButtonInteraction::update() {
  // Caught with the page open: the view goes with the play controls, so the failed screen is
  // what the player sees and presses, and no Close can complete the level afterwards.
  if (pageOpen_ && levelOver()) {
    pageOpen_ = false;
    setShown(scrollView, false);
  }
}

void UserButtonInteraction::ShowBookStory() {
  // In its hand-on second the page has been read: the next destination is what comes.
  if (!guard() || handingOn_ || levelOver()) return;
  pageOpen_ = true;
  setShown(map, false);
  setShown(scrollView, true);
  // The view is shared by every story page, so each puts its own picture in first.
  if (imageObject)
    if (auto* image = imageObject->component<Image>()) image->sprite = imgToShow;
}

void UserButtonInteraction::OkPressed() {
  // The view's Close reaches every destination bound to it: only the one whose page is open
  // answers.
  if (!guard() || !pageOpen_) return;
  pageOpen_ = false;
  setShown(scrollView, false);
  if (levelOver()) return;
  if (canComplete) {
    // The map stays hidden; the result sequence hides it anyway.
    completeLevel();
    return;
  }
  if (auto* marker = component<MinimapMarker>()) marker->remove();
  handingOn_ = true;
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
  if (!guard() || digStarted_ || levelOver()) return;
  digStarted_ = true;
  startRoutine(RemoveUpperPart());
}

Routine UserButtonInteraction::RemoveUpperPart() {
  int counter = kFirstDigX;
  co_await seconds(kDigStepSeconds);
  for (;;) {
    // Caught while digging: the dig stops with the catch, and a failed level stays failed.
    if (levelOver()) co_return;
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
  if (levelOver()) co_return;
  completeLevel();
}

}  // namespace hush
