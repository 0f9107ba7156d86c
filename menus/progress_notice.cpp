#include "menus/progress_notice.h"

#include <string>

#include "platform/prefs.h"
#include "platform/world.h"

namespace hush {

HUSH_CLASS(ProgressNotice, 0) {
  HUSH_FIELD(ProgressNotice, panel);
  HUSH_FIELD(ProgressNotice, message);
  HUSH_OP(ProgressNotice, Close);
}

namespace {

// What the panel says about a kept file.
std::string messageFor(const KeptProgress& kept) {
  if (!kept.kept)
    return "Your old progress could not be read, and the game cannot put it aside:\n" + kept.path +
           "\nNothing you play now will be saved until that file is moved away.";
  if (kept.unread)
    return "Your old progress could not be read, so the game starts again from level 1.\nIt was kept in\n" +
           kept.path + "\nThe README tells how to bring it back.";
  return std::string("Some lines of your old progress could not be read and were left out.\n") +
         "The old file was kept whole in\n" + kept.path + "\nThe README tells how to bring it back.";
}

}  // namespace

void ProgressNotice::start() {
  // Asked of the store, which tells it once: a menu loaded again later shows nothing.
  KeptProgress kept = world().prefs().tellKeptProgress();
  if (!kept || !panel) return;
  if (message) message->text = messageFor(kept);
  panel->setActive(true);
}

void ProgressNotice::Close() {
  if (panel) panel->setActive(false);
}

}  // namespace hush
