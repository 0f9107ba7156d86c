#include "level/button_controls.h"

#include <memory>

#include "level/script_manager.h"
#include "platform/audio.h"
#include "platform/fps_kit.h"
#include "platform/log.h"
#include "platform/world.h"

namespace hush {

HUSH_CLASS(ButtonControls, 0) {
  HUSH_FIELD(ButtonControls, pauseContainer);
  HUSH_FIELD(ButtonControls, gameUIContainer);
  HUSH_FIELD(ButtonControls, loadingImage);
  HUSH_FIELD(ButtonControls, objectiveContainer);
  HUSH_FIELD(ButtonControls, bg);
  HUSH_FIELD(ButtonControls, map);
  HUSH_FIELD(ButtonControls, joystick);
  HUSH_FIELD(ButtonControls, gameManager);
  HUSH_FIELD(ButtonControls, level10Object);
  HUSH_FIELD(ButtonControls, fpsCam);
  HUSH_FIELD(ButtonControls, GamePanel);
  HUSH_OP(ButtonControls, OkPressed);
  HUSH_OP(ButtonControls, TogglePauseScreen);
  HUSH_OP(ButtonControls, Restart);
  HUSH_OP(ButtonControls, NextLevel);
  HUSH_OP(ButtonControls, LoadMenu);
}

int32_t ButtonControls::currentLevel() const {
  auto* manager = componentOn<ScriptManager>(gameManager);
  return manager ? manager->level : 0;
}

void ButtonControls::start() {
  // The level manager has read the level already: it starts before everyone else.
  int32_t level = currentLevel();
  if (level < 2) return;  // level 1: the opening cutscene plays in game time first
  if (level <= 9) {
    // Frozen behind the objective panel while the objective types in real time.
    world().clock().setTimeScale(0);
  } else {
    // Level 10's cutscene plays first and freezes the game itself when it shows the objective.
    setShown(level10Object, true);
  }
}

void ButtonControls::OkPressed() {
  setShown(objectiveContainer, false);
  setShown(gameUIContainer, true);
  world().clock().setTimeScale(1);
  setShown(bg, false);
  // Level 7 is played without the minimap (the footsteps are the way).
  if (currentLevel() != 7) setShown(map, true);
  setShown(joystick, true);
  if (auto* manager = componentOn<ScriptManager>(gameManager))
    manager->StartLevel();
  else
    world().log().error(objectFault(*this, "gameManager", "no ScriptManager to start the level"));
}

void ButtonControls::TogglePauseScreen(bool isPaused) {
  log(isPaused ? "True" : "False");
  if (isPaused) {
    world().clock().setTimeScale(0);
    setCamLook(false);
  } else {
    // Begun before time runs again; its wait is in game time, so a new pause freezes it too and
    // the view never turns while paused.
    startRoutine(WaitForCamLook());
    world().clock().setTimeScale(1);
  }
  if (GameObject* gm = world().find("GameManager"))
    if (auto* audio = gm->component<AudioSource>()) audio->setEnabled(!isPaused);
  if (GameObject* camera = world().find("Main Camera"))
    if (auto* listener = camera->component<AudioListener>()) listener->setEnabled(!isPaused);
  setShown(pauseContainer, isPaused);
  setShown(gameUIContainer, !isPaused);
  setShown(bg, isPaused);
  // Resuming shows the minimap in every level, level 7 included.
  setShown(map, !isPaused);
  setShown(joystick, !isPaused);
}

void ButtonControls::setCamLook(bool enabled) {
  if (!fpsCam) return;
  if (auto* look = fpsCam->component<FpsCameraLook>()) look->setEnabled(enabled);
}

Routine ButtonControls::WaitForCamLook() {
  co_await seconds(kCamLookDelaySeconds);
  setCamLook(true);
}

void ButtonControls::Restart() {
  world().clock().setTimeScale(1);
  setShown(GamePanel, false);
  setShown(loadingImage, true);
  // The stored level is left as it is, so the same level is played again.
  startRoutine(AsynchornousLoading(kLoadDelaySeconds, "MainGame"));
}

void ButtonControls::NextLevel() {
  world().clock().setTimeScale(1);
  setShown(GamePanel, false);
  setShown(loadingImage, true);
  // The player picks the next level on the level selection, which stores it.
  startRoutine(AsynchornousLoading(kLoadDelaySeconds, "LevelSelect"));
}

Routine ButtonControls::AsynchornousLoading(float time, std::string scene) {
  co_await seconds(time);
  std::shared_ptr<const SceneLoadOperation> loading = world().scenes().loadAsync(scene);
  if (loading) co_await loadEnded(*loading);
}

void ButtonControls::LoadMenu() {
  if (GameObject* music = world().find("SoundManager"))
    if (auto* audio = music->component<AudioSource>()) audio->play();
  world().scenes().load("MainMenu");
}

}  // namespace hush
