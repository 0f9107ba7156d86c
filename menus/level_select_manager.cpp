#include "menus/level_select_manager.h"

#include <memory>

#include "level/progress_keys.h"
#include "platform/world.h"

namespace hush {

HUSH_CLASS(LevelSelectManager, 0) {
  HUSH_FIELD(LevelSelectManager, levelBtns);
  HUSH_FIELD(LevelSelectManager, loadingImage);
  HUSH_FIELD(LevelSelectManager, levelSelectPanel);
  HUSH_FIELD(LevelSelectManager, tapSound);
  HUSH_OP(LevelSelectManager, SelectLevel);
  HUSH_OP(LevelSelectManager, BackToMain);
  HUSH_OP(LevelSelectManager, SetLevelLocks);
}

void LevelSelectManager::start() {
  tapSound = component<AudioSource>();
  SetLevelLocks();
}

void LevelSelectManager::playTap() {
  if (tapSound) tapSound->play();
}

void LevelSelectManager::SetLevelLocks() {
  for (size_t i = 0; i < levelBtns.size(); ++i) {
    // Anything but exactly 1 is locked, a missing key included (it reads as 0).
    if (world().prefs().getInt(progress::unlockKey(static_cast<int64_t>(i) + 2), 0) != 1) return;
    Button* button = levelBtns[i].get();
    if (!button) continue;
    button->interactable = true;
    const auto& children = button->gameObject().children();
    if (!children.empty()) children.front()->setActive(false);
  }
}

void LevelSelectManager::SelectLevel(int32_t levelNo) {
  world().ads().showInterstitial();
  playTap();
  world().prefs().setInt(progress::kLevel, levelNo);
  // On disk before the loading image shows: the pick survives the app being killed while it waits.
  world().prefs().save();
  setShown(levelSelectPanel, false);
  setShown(loadingImage, true);
  startRoutine(AsynchornousLoading(kLoadDelaySeconds));
}

Routine LevelSelectManager::AsynchornousLoading(float time) {
  co_await seconds(time);
  std::shared_ptr<const SceneLoadOperation> loading = world().scenes().loadAsync("MainGame");
  if (loading) co_await loadEnded(*loading);
}

void LevelSelectManager::BackToMain() {
  // Tap first, advert second: the other way round from a pick.
  playTap();
  world().ads().showInterstitial();
  world().scenes().load("MainMenu");
}

}  // namespace hush
