/*
 * Builds the privacy page's https address from the configured site host and passes it to the app's
 * URL opener.
 */
#include "menus/policy_btn_script.h"

#include <string>

#include "platform/settings.h"
#include "platform/world.h"

namespace hush {

HUSH_CLASS(PolicyBtnScript, 0) { HUSH_OP(PolicyBtnScript, BtnClicked); }

void PolicyBtnScript::BtnClicked() {
  std::string address = "https://";
  address += settings::kMakerSiteHost;
  address += "/privacy.html";
  world().app().openURL(address);
}

}  // namespace hush
