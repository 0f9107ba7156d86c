// Which of the game's buttons the fixed keys press: a button's role, told from what its bindings
// do, so a front end needs no list of object names.
#pragma once

#include "platform/ui.h"

namespace hush {

enum class ButtonRole {
  Other,
  Pause,     // pauses or resumes (P)
  Interact,  // opens or unlocks a door, hides or comes out, looks at a clue (E)
  Hud,       // the other buttons of the in-level controls (run, hint): never Enter's main button
};

ButtonRole buttonRole(const Button& button);

// The first pressable button drawn with a role, of a front end's buttons in key order (each with
// `button` and `pressable`), or null.
template <class Spots>
const typename Spots::value_type* firstWithRole(const Spots& spots, ButtonRole role) {
  for (const auto& b : spots)
    if (b.pressable && b.button && buttonRole(*b.button) == role) return &b;
  return nullptr;
}

// A widget made for a touch screen that a keyboard and mouse front end leaves out: the on-screen
// joystick (its key line names the keys that stand for it).
bool isTouchOnlyWidget(const GameObject& o);

}  // namespace hush
