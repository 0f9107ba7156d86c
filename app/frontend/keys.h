// The keys of each screen, as one table that the key line, the key overlay (F1 or ?) and the
// README draw from, for the terminal and the window alike. The frequent actions keep one key on
// every screen: P pauses and resumes, E presses the interaction (open, unlock, hide) button that
// is up, Enter the panel's main button, Esc is the back key; the numbers press the other buttons
// as they are dealt on the screen.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace hush {

enum class FrontEnd { Terminal, Window };
// Menus and panels (no player to move), a level in play, a popup (only its own buttons answer).
enum class KeyScreen { Menu, Level, Popup };

struct KeyBinding {
  std::string_view keys;  // as printed: "W / S", "P"
  std::string_view does;
  std::string_view brief;  // a word or two for the one-line key list; empty: left out of it
};

std::span<const KeyBinding> keyBindings(KeyScreen screen, FrontEnd frontEnd);
// The brief forms joined, as wide as `width` allows (the widest first, then the shortest).
std::string keyLine(KeyScreen screen, FrontEnd frontEnd, int width);

// The fixed keys, for front ends to match on (lower case; upper case means the same).
inline constexpr char kPauseKey = 'p';
inline constexpr char kInteractKey = 'e';
inline constexpr char kHelpKey = '?';

// What the player is told beside a text of the game (a tip, a hint) that speaks of a control: the
// key that does it here, and the colours that the text names as they are drawn. Empty when the
// text names no control.
std::string controlHint(std::string_view text, FrontEnd frontEnd);

// Shown after a first back key: a second within the game's double-press time quits.
inline constexpr std::string_view kBackAgainHint = "Esc again to quit";

}  // namespace hush
