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
  if (instance) return;
  instance = this;
  world().keepAcrossLoads(gameObject());
}

void QuitApp::update() {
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
  if (ExitPopup) ExitPopup->setActive(true);
  exitCount = 0;
}

void QuitApp::ExitYes() { world().app().quit(); }

void QuitApp::ExitNo() {
  // Whatever froze the game before (the in-level pause screen too): time runs again.
  world().clock().setTimeScale(1);
  if (ExitPopup) ExitPopup->setActive(false);
}

void QuitApp::ChangeToGamePlay() { world().scenes().load("GamePlay"); }

void QuitApp::disableDoubleClick() { exitCount = 0; }

}  // namespace hush
