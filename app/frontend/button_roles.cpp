/*
 * Sorts buttons into roles by the operations their clicks are bound to, the first recognised
 * binding deciding, and spots joystick widgets by object name.
 */
#include "app/frontend/button_roles.h"

#include <cctype>
#include <string>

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
  // A button of this name that has bindings, none of them recognised above, counts as Other.
  if (name == "Run" && button.onClick.empty()) return ButtonRole::Hud;
  return ButtonRole::Other;
}

bool isTouchOnlyWidget(const GameObject& o) {
  std::string lower;
  for (char c : o.name()) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower.find("joystick") != std::string::npos;
}

}  // namespace hush
