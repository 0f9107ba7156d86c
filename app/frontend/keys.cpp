/*
 * Holds the wording that tells a player which keys do what. There is one table for each pairing of
 * screen and front end; keyBindings picks the table and keyLine packs its brief forms into one
 * line. controlHint does not read the tables: it searches a game text for words that speak of a
 * control and answers with wording of its own. A key that changes therefore has to be changed in
 * both places.
 */
#include "app/frontend/keys.h"

#include <algorithm>
#include <cctype>

namespace hush {

namespace {
// Row order is priority: keyLine takes brief forms from the top until the width runs out, so the
// rows that matter most stand first. A row with an empty brief appears only in the full list.
constexpr KeyBinding kTerminalLevel[] = {
    {"W / S, Up / Down", "walk: a tap steps 0.3 m, held walks on", "WS walk"},
    {"Shift-W / Shift-S", "walk on; stops at a bump, a door, a panel, a key", "Shift-W on"},
    {"A / D, Left / Right", "turn, look around: a tap 15 degrees, held turns on", "AD turn"},
    {"Z / X", "sidestep", "ZX side"},
    {"R", "run on / off", "R run"},
    {"C", "crouch / stand: crouched, he cannot see you", "C crouch"},
    {"E", "the button that is up: open, unlock, hide, use", "E use"},
    {"P", "pause / resume", "P pause"},
    {"Space", "stop at once", ""},
    {"1 to 9, 0", "the other buttons, by their number", "1-9 buttons"},
    {"Tab, Enter", "pick a button, press it; Enter: the main one", ""},
    {"Esc", "back; twice quickly: the exit popup", "Esc back"},
    {"V", "the neighbour's perception", "V debug"},
    {"F1, ?", "these keys", "? keys"},
    {"Ctrl-C", "quit at once", ""},
};
// Enter stands first, so after the help key it is the last form to drop out as the line gets
// narrower.
constexpr KeyBinding kTerminalMenu[] = {
    {"Enter", "the panel's main button, or the one Tab picked", "Enter ok"},
    {"1 to 9, 0", "press the button shown with that number", "1-9 buttons"},
    {"Tab, Shift-Tab", "pick a button", "Tab pick"},
    {"mouse", "click a button", ""},
    {"Esc", "back; twice quickly: the exit popup", "Esc back"},
    {"F1, ?", "these keys", "? keys"},
    {"Ctrl-C", "quit at once", ""},
};
constexpr KeyBinding kTerminalPopup[] = {
    {"Enter", "the popup's main button", "Enter ok"},
    {"1 to 9", "press the popup's button with that number", "1-9 buttons"},
    {"P", "resume, when the popup is the pause", "P resume"},
    {"Esc", "back", "Esc back"},
    {"F1, ?", "these keys", "? keys"},
};
// A / D sidestep here but turn in the terminal, which is why the look hint in controlHint also
// differs between the two.
constexpr KeyBinding kWindowLevel[] = {
    {"W / S, Up / Down", "walk forward, back", "WS walk"},
    {"A / D, Left / Right", "sidestep", "AD side"},
    {"mouse, right stick", "look around", "mouse look"},
    {"Shift", "run while held", "Shift run"},
    {"C", "crouch / stand (Ctrl too): crouched, he cannot see you", "C crouch"},
    {"E", "the button that is up: open, unlock, hide, use", "E use"},
    {"P", "pause / resume", "P pause"},
    {"1 to 9, 0", "the other buttons, by their number", "1-9 buttons"},
    {"Tab, Enter", "pick a button, press it", ""},
    {"Esc", "back; twice quickly: the exit popup", "Esc back"},
    {"T", "the torch on / off", ""},
    {"F2", "captions for the sounds on / off", ""},
    {"F11, F12, F3", "full screen, a screenshot, frames a second", ""},
    {"controller", "sticks walk and look, A use, B back, X crouch, LB run", ""},
    {"F1", "these keys", "F1 keys"},
};
constexpr KeyBinding kWindowMenu[] = {
    {"Enter", "the panel's main button, or the one Tab picked", "Enter ok"},
    {"mouse, 1 to 9", "press a button", "click"},
    {"Tab, Shift-Tab", "pick a button", ""},
    {"Esc", "back; twice quickly: the exit popup", "Esc back"},
    {"F2", "captions for the sounds on / off", ""},
    {"F11", "full screen", ""},
    {"F1", "these keys", "F1 keys"},
};
constexpr KeyBinding kWindowPopup[] = {
    {"Enter", "the popup's main button", "Enter ok"},
    {"mouse, 1 to 9", "press the popup's buttons", "click"},
    {"P", "resume, when the popup is the pause", "P resume"},
    {"Esc", "back", "Esc back"},
    {"F1", "these keys", "F1 keys"},
};

// Finds the word anywhere in the text, even inside a longer one: "door" is found in "Doors". Only
// the text's letters are lowered, so a word given with a capital would never match. The cast keeps
// bytes above 127 within the range that std::tolower accepts.
bool mentions(std::string_view text, std::string_view word) {
  auto it = std::search(text.begin(), text.end(), word.begin(), word.end(),
                        [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
  return it != text.end();
}
}  // namespace

// The spans view constant tables that live as long as the program, so a caller may keep them.
std::span<const KeyBinding> keyBindings(KeyScreen screen, FrontEnd frontEnd) {
  bool t = frontEnd == FrontEnd::Terminal;
  switch (screen) {
    case KeyScreen::Level:
      // Naming the span type on one branch lets the other array convert to it; arrays of different
      // lengths have no common type.
      return t ? std::span<const KeyBinding>(kTerminalLevel) : kWindowLevel;
    case KeyScreen::Popup:
      return t ? std::span<const KeyBinding>(kTerminalPopup) : kWindowPopup;
    case KeyScreen::Menu:
      break;
  }
  return t ? std::span<const KeyBinding>(kTerminalMenu) : kWindowMenu;
}

std::string keyLine(KeyScreen screen, FrontEnd frontEnd, int width) {
  // The key to the full list comes first, so that it shows however narrow the line.
  auto all = keyBindings(screen, frontEnd);
  // The help row is recognised by its exact description, so each table has to keep the words
  // "these keys" in one row.
  auto help =
      std::find_if(all.begin(), all.end(), [](const KeyBinding& k) { return k.does == "these keys"; });
  std::string line = help == all.end() ? std::string() : std::string(help->brief);
  for (auto it = all.begin(); it != all.end(); ++it) {
    if (it->brief.empty() || it == help) continue;
    std::string next = line.empty() ? std::string(it->brief) : line + "  " + std::string(it->brief);
    // Stops at the first form that does not fit, without trying shorter ones further down. In the
    // terminal's level at width 20, "? keys" takes 6, two spaces and "WS walk" make 15, and
    // "Shift-W on" would make 27, so the line ends at 15.
    if (static_cast<int>(next.size()) > width) break;
    line = next;
  }
  return line;
}

std::string controlHint(std::string_view text, FrontEnd frontEnd) {
  bool t = frontEnd == FrontEnd::Terminal;
  std::string out;
  // Hints are joined in the order of the tests below, not of the words in the text: "Open the door
  // and crouch" gives the hide hint, then the doors hint.
  auto add = [&](std::string_view s) { out += (out.empty() ? "" : "; ") + std::string(s); };
  if (mentions(text, "swipe") || mentions(text, "look around"))
    add(t ? "look: A/D or Left/Right" : "look: the mouse");
  if (mentions(text, "red dot")) add(t ? "the neighbour: red N" : "the neighbour: the red dot");
  if (mentions(text, "blue circle")) add(t ? "destinations: blue *" : "destinations: the blue circles");
  if (mentions(text, "hiding") || mentions(text, "crouch")) add("hide: E in a hiding spot, crouch: C");
  if (mentions(text, "door")) add("doors: E opens, unlocks");
  if (mentions(text, "quickly")) add(t ? "run: R" : "run: Shift");
  if (mentions(text, "button to take hints")) add("hint: its number");
  return out;
}

}  // namespace hush
