#include "menus/main_menu_manager.h"

#include <memory>

#include "menus/sound_manager.h"
#include "platform/settings.h"
#include "platform/world.h"

namespace hush {

HUSH_CLASS(MainMenuManager, 0) {
  HUSH_FIELD(MainMenuManager, soundBtn);
  HUSH_FIELD(MainMenuManager, muteBtn);
  HUSH_FIELD(MainMenuManager, loadingImg);
  HUSH_FIELD(MainMenuManager, mainMenuPanel);
  HUSH_FIELD(MainMenuManager, SoundMgr);
  HUSH_FIELD(MainMenuManager, tapSound);
  HUSH_OP(MainMenuManager, PlayGame);
  HUSH_OP(MainMenuManager, More);
  HUSH_OP(MainMenuManager, RateUs);
  HUSH_OP(MainMenuManager, ToggleSound);
}

namespace {

template <class T>
void setShown(const Ref<T>& widget, bool shown) {
  if (widget) widget->gameObject().setActive(shown);
}

// The maker has no more-games page: the button hands on the empty text, which the opener refuses
// (with a log line) rather than guessing a page.
constexpr const char* kMoreGamesAddress = "";

}  // namespace

void MainMenuManager::start() {
  world().clock().setTimeScale(1);
  // The registered music object: a reloaded menu's own copy is on its way out this frame.
  SoundMgr = SoundManager::instance ? &SoundManager::instance->gameObject() : world().find("SoundManager");
  tapSound = component<AudioSource>();
  // The buttons show the sound setting as the player left it, so that what the menu says is
  // what is heard.
  if (auto* music = componentOn<SoundManager>(SoundMgr)) {
    if (!music->soundOn()) {
      setShown(soundBtn, false);
      setShown(muteBtn, true);
    }
    music->menuShown();
  }
}

void MainMenuManager::playTap() {
  if (tapSound) tapSound->play();
}

void MainMenuManager::PlayGame() {
  world().ads().showInterstitial();
  playTap();
  setShown(mainMenuPanel, false);
  setShown(loadingImg, true);
  startRoutine(AsynchornousLoading(kLoadDelaySeconds));
}

Routine MainMenuManager::AsynchornousLoading(float time) {
  co_await seconds(time);
  std::shared_ptr<const SceneLoadOperation> loading = world().scenes().loadAsync("LevelSelect");
  if (loading) co_await loadEnded(*loading);
}

void MainMenuManager::More() {
  playTap();
  world().app().openURL(kMoreGamesAddress);
}

void MainMenuManager::RateUs() {
  playTap();
  std::string address = "https://";
  address += settings::kStoreHost;
  address += "/store/apps/details?id=";
  address += settings::kPackageIdentifier;
  world().app().openURL(address);
}

void MainMenuManager::ToggleSound(bool isMute) {
  log(isMute ? "True" : "False");
  setShown(soundBtn, isMute);
  setShown(muteBtn, !isMute);
  if (!SoundMgr) return;
  if (auto* setting = SoundMgr->component<SoundManager>()) setting->setSoundOn(isMute);
  auto* music = SoundMgr->component<AudioSource>();
  if (!music) return;
  // A music that already plays starts again from its beginning.
  if (isMute)
    music->play();
  else
    music->stop();
}

}  // namespace hush
