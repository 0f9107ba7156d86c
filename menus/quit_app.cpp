#include "menus/quit_app.h"

#include "platform/class_state.h"
#include "platform/world.h"

namespace hush {

HUSH_CLASS(QuitApp, 0) {
  HUSH_FIELD(QuitApp, exitCount);
  HUSH_FIELD(QuitApp, ExitPopup);
  HUSH_OP(QuitApp, ShowQuitPanel);
  HUSH_OP(QuitApp, ExitYes);
  HUSH_OP(QuitApp, ExitNo);
  HUSH_OP(QuitApp, ChangeToGamePlay);
  HUSH_OP(QuitApp, disableDoubleClick);
}

thread_local Ref<QuitApp> QuitApp::instance;
static const ClassStateRegistration resetQuitApp{[] { QuitApp::instance = nullptr; }};

namespace {
constexpr const char* kWindowCall = "disableDoubleClick";
}

void QuitApp::start() {
  if (instance && instance.get() != this) {
    // The menu loaded again brings a second quit object: one popup answers the back key, the
    // one kept from the first load, so this copy goes with its own popup.
    world().destroy(gameObject());
    return;
  }
  instance = this;
  world().keepAcrossLoads(gameObject());
}

void QuitApp::update() {
  if (instance && instance.get() != this) return;
  if (world().input().backKeyUp()) {
    ++exitCount;
    if (!isInvoking(kWindowCall)) invoke(kWindowCall, kDoubleClickSeconds);
  }
  if (exitCount == 2) {
    ShowQuitPanel();
    cancelInvoke(kWindowCall);
    world().clock().setTimeScale(0);
  }
}

void QuitApp::ShowQuitPanel() {
  // The game's own time scale before the popup froze it (0 behind the pause screen), for No to
  // give back; a popup already up keeps what it found.
  if (!popupUp_) scaleBeforePopup_ = world().clock().timeScale();
  popupUp_ = true;
  if (ExitPopup) ExitPopup->setActive(true);
  exitCount = 0;
}

void QuitApp::ExitYes() { world().app().quit(); }

void QuitApp::ExitNo() {
  // The game goes on as it stood: a paused game stays paused until its own Resume.
  world().clock().setTimeScale(popupUp_ ? scaleBeforePopup_ : 1);
  popupUp_ = false;
  if (ExitPopup) ExitPopup->setActive(false);
}

void QuitApp::ChangeToGamePlay() { world().scenes().load("GamePlay"); }

void QuitApp::disableDoubleClick() { exitCount = 0; }

}  // namespace hush
