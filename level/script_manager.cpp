#include "level/script_manager.h"

#include "level/progress_keys.h"
#include "platform/fps_kit.h"
#include "platform/log.h"
#include "platform/minimap.h"
#include "platform/world.h"

namespace hush {

HUSH_CLASS(ScriptManager, ScriptManager::kExecutionOrder) {
  c.inherit<LevelFlow>();
  HUSH_FIELD(ScriptManager, Objectives);
  HUSH_FIELD(ScriptManager, levelcomplete);
  HUSH_FIELD(ScriptManager, levelfailed);
  HUSH_FIELD(ScriptManager, levels);
  HUSH_FIELD(ScriptManager, player);
  HUSH_FIELD(ScriptManager, levelFailedContainer);
  HUSH_FIELD(ScriptManager, levelCompleteContainer);
  HUSH_FIELD(ScriptManager, gameUIContainer);
  HUSH_FIELD(ScriptManager, map);
  HUSH_FIELD(ScriptManager, joystick);
  HUSH_FIELD(ScriptManager, neighbour);
  HUSH_FIELD(ScriptManager, fadeObject);
  HUSH_FIELD(ScriptManager, fpsCam);
  HUSH_FIELD(ScriptManager, bloodImage);
  HUSH_FIELD(ScriptManager, objectiveText);
  HUSH_FIELD(ScriptManager, levelResultSound);
  HUSH_FIELD(ScriptManager, dieSound);
  HUSH_FIELD(ScriptManager, level);
  HUSH_FIELD(ScriptManager, killCount);
  HUSH_FIELD(ScriptManager, totalKillCount);
  HUSH_OP(ScriptManager, StartLevel);
  HUSH_OP(ScriptManager, LevelComplete);
  HUSH_OP(ScriptManager, LevelFailed);
  HUSH_OP(ScriptManager, DoFade);
  HUSH_OP(ScriptManager, SetObjectives);
  HUSH_OP(ScriptManager, StopBGSound);
  HUSH_OP(ScriptManager, SetDestinations);
  HUSH_OP(ScriptManager, StopPlayer);
  HUSH_OP(ScriptManager, Updatelevel);
}

namespace {

template <class T>
void disable(const Ref<GameObject>& object) {
  if (!object) return;
  if (auto* c = object->component<T>()) c->setEnabled(false);
}

const char* const kObjectives[] = {
    "Get inside the house and avoid Getting caught.",
    "Check other rooms to find clues.",
    "The image is still unclear, I could find the rest of the story in his Room.Find A key..",
    "Get to his Room, and search For more clues.\n!",
    "Hmmm the Body Should be burried around somewhere. I need a map of this house..",
    "Find The woman.",
    "Follow the footsteps.",
    "Poor women. Find a way to dig this grave.",
    "Find the mobile phone to call the police",
    "Escape from neighbour's house.",
};

}  // namespace

void ScriptManager::start() {
  level = world().prefs().getInt(progress::kLevel, 1);
  log(std::to_string(level));
  StopBGSound();
  SetObjectives();
}

void ScriptManager::StopBGSound() {
  // The game scene opened on its own has no music object; then there is nothing to stop.
  if (GameObject* music = world().find("SoundManager"))
    if (auto* player = music->component<AudioSource>()) player->stop();
}

void ScriptManager::SetObjectives() {
  Objectives.assign(std::begin(kObjectives), std::end(kObjectives));
  // Level 1's objective is typed by the opening cutscene, once it has played.
  if (!objectiveText || level <= 1) return;
  if (level > static_cast<int32_t>(Objectives.size())) {
    world().log().error(objectFault(*this, "level",
                                    std::to_string(level) + " is outside the objective table (1 to " +
                                        std::to_string(Objectives.size()) + "); no objective typed"));
    return;
  }
  auto* typewriter = component<Typewriter>();
  if (!typewriter) {
    world().log().error(objectFault(*this, "", "no AnimateText beside it to type the objective"));
    return;
  }
  // Real time: the objective types while the game waits frozen behind the objective panel.
  typewriter->DoTypeLetters(Objectives[level - 1], objectiveText, true);
}

GameObject* ScriptManager::currentLevelObject() {
  if (level < 1 || level > static_cast<int32_t>(levels.size())) {
    world().log().error(objectFault(*this, "level",
                                    std::to_string(level) + " is outside the levels table (1 to " +
                                        std::to_string(levels.size()) + "); no level started"));
    return nullptr;
  }
  GameObject* object = levels[level - 1].get();
  if (!object)
    world().log().error(objectFault(*this, "levels[" + std::to_string(level - 1) + "]", "not assigned"));
  return object;
}

void ScriptManager::StartLevel() {
  world().ads().showInterstitial();
  GameObject* levelObject = currentLevelObject();
  if (!levelObject) return;
  levelObject->setActive(true);
  SetDestinations();
  if (level >= 10) {
    // The last level's neighbour notices from farther and runs faster.
    if (auto* chase = componentOn<ChaseTuning>(neighbour)) {
      chase->tuneChase(25, 11, 5);
    } else {
      world().log().error(objectFault(*this, "neighbour",
                                      "no NeighbourController to tune for level " + std::to_string(level)));
    }
  }
}

void ScriptManager::SetDestinations() {
  GameObject* levelObject = currentLevelObject();
  if (!levelObject) return;
  // A copy: placing objects never changes the children, but the walk must not depend on it.
  std::vector<GameObject*> places = levelObject->children();
  for (GameObject* child : places) {
    if (child->compareTag("destination")) {
      // Switched-off destinations get their marker too; it shows once a hand-on switches them on.
      if (auto* marker = child->component<MinimapMarker>()) marker->setEnabled(true);
    } else if (child->compareTag("StartPoint")) {
      if (player) SetStartPosition(*player, *child);
    } else if (child->compareTag("NeighbourStartPoint")) {
      if (neighbour) {
        SetStartPosition(*neighbour, *child);
        neighbour->setActive(true);
      }
    }
  }
}

void ScriptManager::SetStartPosition(GameObject& main, const GameObject& currentSpawn) {
  main.setPosition(currentSpawn.position());
  // The place's rotation relative to its level object, as the levels were laid out.
  main.setLocalRotation(currentSpawn.localRotation());
}

void ScriptManager::DoFade() {
  if (!fadeObject) return;
  GameObject& copy = world().instantiate(*fadeObject, fadeObject->parent());
  // The template stays switched off in the scene; its copy is what the player sees.
  copy.setActive(true);
  if (auto* fade = copy.component<ScreenFade>()) fade->fade(Color::black(), 1);
  world().destroy(copy, 2);
}

void ScriptManager::LevelComplete() {
  // A level has one result: a completion that comes after the catch (a dig or a page finishing)
  // would unlock the next level over the failed screen.
  if (levelfailed) {
    log("level failed already: completion ignored");
    return;
  }
  world().ads().showInterstitial();
  startRoutine(WaitForLevelResultUI(0.2f, levelCompleteContainer));
  log("level Complete");
  levelcomplete = true;
  Updatelevel();
}

void ScriptManager::LevelFailed() {
  if (levelcomplete) {
    log("level complete already: failure ignored");
    return;
  }
  world().ads().showInterstitial();
  startRoutine(WaitForLevelResultUI(0.2f, levelFailedContainer));
  levelfailed = true;
  log("level failed");
  SetAudio(dieSound, false);
  setShown(bloodImage, true);
}

Routine ScriptManager::WaitForLevelResultUI(float time, Ref<GameObject> resultContainer) {
  setShown(gameUIContainer, false);
  StopPlayer();
  setShown(map, false);
  setShown(joystick, false);
  co_await seconds(1);
  // The flag is read here, not when the sequence began: the caller sets it after this starts.
  if (levelfailed) {
    if (player) player->rotate({-90, 0, 0});
    if (fpsCam) fpsCam->rotate({-90, 0, 0});
    setShown(bloodImage, false);
  }
  co_await seconds(time);
  setShown(resultContainer, true);
  setShown(neighbour, false);
  SetAudio(levelResultSound, true);
}

void ScriptManager::StopPlayer() {
  disable<FpsBodyWalker>(player);
  disable<FpsInputReader>(player);
  disable<FpsHeadBobHorizontal>(player);
  disable<FpsHeadBobVertical>(player);
  disable<FpsCameraLook>(fpsCam);
}

void ScriptManager::SetAudio(Asset<const AudioClip> clip, bool isLoop) {
  auto* audio = component<AudioSource>();
  if (!audio) return;
  audio->clip = std::move(clip);
  audio->volume = 1;
  audio->loop = isLoop;
  audio->play();
}

void ScriptManager::Updatelevel() {
  // Read again rather than taken from `level`: the level selection stored it before this scene
  // loaded, so both agree. A store without it was played as level 1 (the start-up's default),
  // and the same default here makes its win open level 2.
  int32_t played = world().prefs().getInt(progress::kLevel, 1);
  log("win level " + std::to_string(played));
  world().prefs().setInt(progress::unlockKey(int64_t{played} + 1), 1);
  // At once: the unlock must survive the app being killed on the result screen.
  world().prefs().save();
}

}  // namespace hush
