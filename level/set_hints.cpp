/*
 * Copies a fixed hint table into the component at start; each ShowHint then looks up the stored
 * level's entry, writes it into the popup's text and flips the popup open or closed.
 */
#include "level/set_hints.h"

#include "level/progress_keys.h"
#include "platform/log.h"
#include "platform/ui.h"
#include "platform/world.h"

namespace hush {

HUSH_CLASS(SetHints, 0) {
  HUSH_FIELD(SetHints, hintPopup);
  HUSH_FIELD(SetHints, hints);
  HUSH_OP(SetHints, ShowHint);
  HUSH_OP(SetHints, AssignHints);
}

namespace {
const char* const kHints[] = {
    "-Red dot in map shows neighbour\n-Blue Circle shows destination\n-Find hiding spot.",
    "\n-Check other rooms to find clues.",
    "\n-Find a key.",
    "\n-Go to the neighbour's bedrooom!",
    "\n-find pieces of map.",
    "\n-Find the woman.",
    "\n-Follow the footsteps.",
    "\n-Dig the grave.",
    "\n-Find the mobile phone.",
    "\n-Escape from house.",
};
}  // namespace

void SetHints::start() { AssignHints(); }

// Assigning replaces the old contents, so a repeated call still leaves ten entries.
void SetHints::AssignHints() { hints.assign(std::begin(kHints), std::end(kHints)); }

void SetHints::ShowHint() {
  if (!hintPopup) {
    logError(objectFault(*this, "hintPopup", "not assigned"));
    return;
  }
  int32_t level = world().prefs().getInt(progress::kLevel, 1);
  // Guards the index below: with ten hints, level 10 reads hints[9], while 0 or 11 is logged and
  // leaves the popup as it was.
  if (level < 1 || level > static_cast<int32_t>(hints.size())) {
    logError(objectFault(*this, "",
                         "level " + std::to_string(level) + " is outside the hint table (1 to " +
                             std::to_string(hints.size()) + "); no hint shown"));
    return;
  }
  // The popup may be closed, so its text widget is looked for among switched-off objects too.
  if (auto* text = hintPopup->componentInChildren<Text>(true)) text->text = hints[level - 1];
  // The closing press passes through here too, after rewriting the text.
  hintPopup->setActive(!hintPopup->activeSelf());
}

}  // namespace hush
