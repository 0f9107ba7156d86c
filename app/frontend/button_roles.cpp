#include "app/frontend/button_roles.h"

namespace hush {

ButtonRole buttonRole(const Button& button) {
  for (const Binding& b : button.onClick) {
    if (b.operation == "TogglePauseScreen") return ButtonRole::Pause;
    if (b.operation == "UnlockDoor" || b.operation == "HidingToggle" || b.operation == "ShowBookStory")
      return ButtonRole::Interact;
    if (b.operation == "ShowHint") return ButtonRole::Hud;
  }
  // The run button has no bindings: the controls read it being held.
  const std::string& name = button.gameObject().name();
  if (name == "Run" && button.onClick.empty()) return ButtonRole::Hud;
  return ButtonRole::Other;
}

}  // namespace hush
