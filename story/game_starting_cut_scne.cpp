/*
 * Plays a timed opening sequence in which a routine and the per-frame update share the work. The
 * routine plays the sounds, shows and hides objects and raises three flags; update() turns those
 * flags into motion of the player. start() decides whether anything plays at all, and Skip() is
 * the one ending, reached from the routine or by name as an operation. Deactivating the object
 * there stops both halves.
 */
#include "story/game_starting_cut_scne.h"

#include "level/progress_keys.h"
#include "level/script_manager.h"
#include "platform/fps_kit.h"
#include "platform/log.h"
#include "platform/world.h"
#include "story/animate_text.h"

namespace hush {

HUSH_CLASS(GameStartingCutScne, 0) {
  HUSH_FIELD(GameStartingCutScne, fpsThings);
  HUSH_FIELD(GameStartingCutScne, spawnPointWalk);
  HUSH_FIELD(GameStartingCutScne, EndPointWalk);
  HUSH_FIELD(GameStartingCutScne, bkImage);
  HUSH_FIELD(GameStartingCutScne, room);
  HUSH_FIELD(GameStartingCutScne, player);
  HUSH_FIELD(GameStartingCutScne, cam);
  HUSH_FIELD(GameStartingCutScne, GM);
  HUSH_FIELD(GameStartingCutScne, neighbour);
  HUSH_FIELD(GameStartingCutScne, map);
  HUSH_FIELD(GameStartingCutScne, gameUI);
  HUSH_FIELD(GameStartingCutScne, objPanel);
  HUSH_FIELD(GameStartingCutScne, copyNeighbour);
  HUSH_FIELD(GameStartingCutScne, btnSkip);
  HUSH_FIELD(GameStartingCutScne, myAudio);
  HUSH_FIELD(GameStartingCutScne, screamClip);
  HUSH_FIELD(GameStartingCutScne, screamTalk);
  HUSH_FIELD(GameStartingCutScne, shovelTalk);
  HUSH_FIELD(GameStartingCutScne, startWalk);
  HUSH_FIELD(GameStartingCutScne, standUp);
  HUSH_FIELD(GameStartingCutScne, moveRight);
  HUSH_OP(GameStartingCutScne, ToggleFpsThings);
  HUSH_OP(GameStartingCutScne, SetStartPosition);
  HUSH_OP(GameStartingCutScne, Skip);
}

void GameStartingCutScne::start() {
  // The level manager starts before everyone else, so `level` is read already.
  ScriptManager* manager = componentOn<ScriptManager>(GM);
  if (!manager) {
    logError(objectFault(*this, "GM", "no ScriptManager; the cutscene does not play"));
    gameObject().setActive(false);
    return;
  }
  if (manager->level > 1) {
    gameObject().setActive(false);
    return;
  }
  // Stored at once, without a save: the store reaches the disk when the app ends, so a first
  // showing left half-way still offers the skip button next time.
  Prefs& prefs = world().prefs();
  // The mark is read before it is written: the showing that finds 0 stores 1 and gets no button,
  // and later ones find 1.
  if (prefs.getInt(progress::kLevel1CutScene, 0) == 1)
    setShown(btnSkip, true);
  else
    prefs.setInt(progress::kLevel1CutScene, 1);
  myAudio = Ref<AudioSource>(component<AudioSource>());
  setShown(objPanel, false);
  // Stays off until Skip() turns it on again.
  setGameManagerAudio(false);
  setShown(room, true);
  setShown(bkImage, true);
  ToggleFpsThings(false);
  startRoutine(WaitForScreaming(kScreamWaitSeconds));
}

// Motion is scaled by game time, so it stands still in a pause. Each turning flag is up for one
// second, which gives about 80 degrees.
void GameStartingCutScne::update() {
  if (!player) return;
  float dt = world().clock().deltaTime();
  if (standUp) player->rotate({kTurnDegreesPerSecond * dt, 0, 0});
  if (moveRight) player->rotate({0, -kTurnDegreesPerSecond * dt, 0});
  if (startWalk && EndPointWalk) {
    Vec3 end = EndPointWalk->position();
    // Tested before the move, so arrival is noticed a frame after the step that came within 0.1;
    // the remaining gap is not walked.
    if (Vec3::distance(player->position(), end) < kArrivedDistance) {
      startWalk = false;
      player->setLocalEulerAngles({25, 180, 0});
    } else {
      // One unit per second of game time, never past the end marker.
      player->setPosition(Vec3::moveTowards(player->position(), end, dt));
    }
  }
}

void GameStartingCutScne::ToggleFpsThings(bool on) {
  for (auto& thing : fpsThings) setShown(thing, on);
}

// Counted from the start with the 5 s wait: scream at 5, cover off at 6, speech at 6.5, tilt from
// 7.5 to 8.5, turn from 10.5 to 11.5, walk from 12.5, second speech at 20.5, end at 30.5.
Routine GameStartingCutScne::WaitForScreaming(float time) {
  co_await seconds(time);
  SetAudio(screamClip);
  // The kit makes its read-out at run time, so it is found by the copy's name.
  if (GameObject* ammo = world().find("AmmoText(Clone)")) ammo->setActive(false);
  co_await seconds(1);
  if (FpsCameraShake* shake = componentOn<FpsCameraShake>(cam)) shake->shakeDuration = 0.3f;
  setShown(bkImage, false);
  co_await seconds(0.5);
  SetAudio(screamTalk);
  co_await seconds(1);
  standUp = true;
  co_await seconds(1);
  standUp = false;
  co_await seconds(2);
  moveRight = true;
  co_await seconds(1);
  moveRight = false;
  co_await seconds(1);
  doFade();
  // Both turning flags are down by now, so nothing disturbs the marker's rotation, which replaces
  // the tilt and turn. The walk has 18 s until the end, enough for about 18 units.
  SetStartPosition();
  setShown(copyNeighbour, true);
  co_await seconds(8);
  SetAudio(shovelTalk);
  co_await seconds(10);
  ToggleFpsThings(true);
  doFade();
  Skip();
}

void GameStartingCutScne::SetAudio(Asset<const AudioClip> clip) {
  // Without an audio player the sequence runs on in silence.
  if (!myAudio) return;
  myAudio->clip = std::move(clip);
  myAudio->play();
}

void GameStartingCutScne::SetStartPosition() {
  // With either object missing startWalk stays false, and the routine keeps its timing without a
  // walk.
  if (!player || !spawnPointWalk) return;
  player->setPosition(spawnPointWalk->position());
  player->setRotation(spawnPointWalk->rotation());
  startWalk = true;
}

// May run at any point of the sequence, so it undoes the cover, the button and the hidden objects
// itself, whether or not the routine got that far.
void GameStartingCutScne::Skip() {
  setShown(bkImage, false);
  setShown(btnSkip, false);
  ToggleFpsThings(true);
  world().clock().setTimeScale(0);
  setShown(objPanel, true);
  ScriptManager* manager = componentOn<ScriptManager>(GM);
  // Typed in real time because the time scale is already 0. The run belongs to the typewriter on
  // GM, so switching this object off below does not cut it; 46 letters take 2.53 s.
  if (auto* typewriter = componentOn<AnimateText>(GM); typewriter && manager)
    typewriter->DoTypeLetters(kObjective, manager->objectiveText, true);
  else
    logError(objectFault(*this, "GM", "no AnimateText and ScriptManager to type the objective"));
  setGameManagerAudio(true);
  setShown(room, false);
  // Ends the sequence and the per-frame step for good: a second call never comes.
  gameObject().setActive(false);
}

void GameStartingCutScne::doFade() {
  if (ScriptManager* manager = componentOn<ScriptManager>(GM)) manager->DoFade();
}

void GameStartingCutScne::setGameManagerAudio(bool enabled) {
  // Only the audio component is switched: deactivating the whole object would also stop the level
  // manager it carries.
  if (auto* audio = componentOn<AudioSource>(GM)) audio->setEnabled(enabled);
}

}  // namespace hush
