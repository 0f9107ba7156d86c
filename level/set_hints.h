// The hint popup: the hint button opens and closes a popup with the hint of the level being
// played, which is the level stored under "level".
#pragma once

#include <string>
#include <vector>

#include "platform/object.h"

namespace hush {

class SetHints : public Component {
  HUSH_COMPONENT(SetHints)
 public:
  Ref<GameObject> hintPopup;       // a text widget sits on it or among its descendants
  std::vector<std::string> hints;  // internal: built at start, entry level - 1

  void start() override;

  void ShowHint();
  void AssignHints();
};

}  // namespace hush
