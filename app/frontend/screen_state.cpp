/*
 * Works out what the player is looking at by searching the live world afresh on each call; nothing
 * is remembered between calls. Cameras and tagged objects are found by walking down from the
 * roots, while popups, hint texts and the pending exit are found through components of a known
 * class.
 */
#include "app/frontend/screen_state.h"

#include "app/frontend/fields.h"
#include "platform/ui.h"

namespace hush {

namespace {
GameObject* cameraIn(GameObject& o) {
  // A switched-off object ends the search of its whole branch, since nothing below it can be
  // active.
  if (!o.activeInHierarchy()) return nullptr;
  const std::string& n = o.name();
  // The length test comes first because size() - 6 would wrap around for a shorter name.
  if (n.size() >= 6 && n.compare(n.size() - 6, 6, "Camera") == 0) return &o;
  for (GameObject* c : o.children())
    if (GameObject* found = cameraIn(*c)) return found;
  return nullptr;
}

GameObject* findTaggedIn(GameObject& o, std::string_view tag) {
  if (!o.activeInHierarchy()) return nullptr;
  if (o.compareTag(tag)) return &o;
  for (GameObject* c : o.children())
    if (GameObject* t = findTaggedIn(*c, tag)) return t;
  return nullptr;
}
}  // namespace

GameObject* activeCamera(World& world) {
  for (GameObject* r : world.roots())
    if (GameObject* c = cameraIn(*r)) return c;
  return nullptr;
}

GameObject* findTagged(World& world, std::string_view tag) {
  for (GameObject* r : world.roots())
    if (GameObject* t = findTaggedIn(*r, tag)) return t;
  return nullptr;
}

KeyScreen keyScreen(World& world) {
  // A popup is up when a panel's own buttons are: the exit popup, the pause, a result.
  for (Component* c : world.componentsOfClass("Button")) {
    auto* b = static_cast<Button*>(c);
    if (!b->isActiveAndEnabled()) continue;
    const std::string& panel = b->gameObject().parent() ? b->gameObject().parent()->name() : "";
    if (panel == "ExitPopup" || panel == "Pause" || panel == "LevelFailed" || panel == "LevelComplete")
      return KeyScreen::Popup;
  }
  // Reached only when no popup button is up: a level under a popup may still have its active
  // player, so testing for the player first would hide the popup.
  return findTagged(world, "Player") ? KeyScreen::Level : KeyScreen::Menu;
}

std::string controlHints(World& world, FrontEnd frontEnd) {
  std::string out;
  for (Component* c : world.componentsOfClass("Text")) {
    auto* t = static_cast<Text*>(c);
    if (!t->isActiveAndEnabled() || t->text.empty()) continue;
    std::string hint = controlHint(t->text, frontEnd);
    // A hint already contained in the joined line is skipped, so two texts about doors give one
    // doors hint.
    if (!hint.empty() && out.find(hint) == std::string::npos) out += (out.empty() ? "" : "; ") + hint;
  }
  return out;
}

bool backAgainPending(World& world) {
  for (Component* c : world.componentsOfClass("QuitApp"))
    if (fieldOr(*c, "exitCount", int32_t{0}) == 1) return true;
  return false;
}

}  // namespace hush
