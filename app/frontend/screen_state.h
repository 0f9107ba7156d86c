// What the screen in front of the player is, read from the world for every front end: the camera
// that shows it, which keys it answers to, the hints beside the game's own texts, and whether the
// back key waits for its second press.
#pragma once

#include <string>
#include <string_view>

#include "app/frontend/keys.h"
#include "platform/world.h"

namespace hush {

// The first switched-on object whose name ends in "Camera".
GameObject* activeCamera(World& world);
// The one object with this tag among the active ones, or null.
GameObject* findTagged(World& world, std::string_view tag);

// Which keys the screen in front of the player answers to.
KeyScreen keyScreen(World& world);

// The hints beside the game's own texts that are up (a tip, the hint popup): the key that does
// what they speak of, the colours they name; joined, each once.
std::string controlHints(World& world, FrontEnd frontEnd);

// A first back key has been pressed: a second within the game's double-press time quits.
bool backAgainPending(World& world);

}  // namespace hush
