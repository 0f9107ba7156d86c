// The policy button: opens the privacy policy page on the maker's web site in the system's
// browser, from whatever scene holds it. Nothing is stored.
#pragma once

#include "platform/object.h"

namespace hush {

class PolicyBtnScript : public Component {
  HUSH_COMPONENT(PolicyBtnScript)
 public:
  void BtnClicked();
};

}  // namespace hush
