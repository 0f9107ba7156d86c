// The notice over the main menu that tells the player, once, where the progress went that the game
// could not read: the preference store kept the file aside rather than saving over it, and
// without this the player would only see the game start again from level 1.
#pragma once

#include "platform/object.h"
#include "platform/ui.h"

namespace hush {

class ProgressNotice : public Component {
  HUSH_COMPONENT(ProgressNotice)
 public:
  Ref<GameObject> panel;  // switched off in the scene; shown with the message
  Ref<Text> message;

  void start() override;

  // The panel's OK button.
  void Close();
};

}  // namespace hush
