/*
 * Plays the police call as one timed routine. start() looks up the audio player and the typewriter
 * on its own object, sets the stage and fills in the lines before launching the routine that reads
 * them. The routine then hands each line to the typewriter without waiting for it, and finishes by
 * telling the level manager that the level is complete.
 */
#include "story/call_cut_scene.h"

#include "level/script_manager.h"
#include "platform/log.h"
#include "platform/world.h"

namespace hush {

HUSH_CLASS(CallCutScene, 0) {
  HUSH_FIELD(CallCutScene, objsToTurnOff);
  HUSH_FIELD(CallCutScene, duplicateChacha);
  HUSH_FIELD(CallCutScene, callUI);
  HUSH_FIELD(CallCutScene, GM);
  HUSH_FIELD(CallCutScene, cam);
  HUSH_FIELD(CallCutScene, mobileLight);
  HUSH_FIELD(CallCutScene, mobileScreen);
  HUSH_FIELD(CallCutScene, callClips);
  HUSH_FIELD(CallCutScene, convText);
  HUSH_FIELD(CallCutScene, animText);
  HUSH_FIELD(CallCutScene, myAudio);
  HUSH_FIELD(CallCutScene, conversation);
  HUSH_FIELD(CallCutScene, startingConvIndex);
  HUSH_FIELD(CallCutScene, endingConvIndex);
  HUSH_OP(CallCutScene, TurnThingsOff);
  HUSH_OP(CallCutScene, SetConversations);
}

namespace {

const char* const kConversation[] = {
    "Police: Hello 911 .. whats the emergency?",
    "John: I am john and live on the 10th street and my nieghbour killed his wife.",
    "Police: How did you find out?",
    "John: I am in my nieghbours house and found the dead body. Please come quickly!",
    "Police: Don't worry kid, we are on our way.",
};

}  // namespace

void CallCutScene::start() {
  myAudio = Ref<AudioSource>(component<AudioSource>());
  animText = Ref<AnimateText>(component<AnimateText>());
  // Hiding comes before showing, so a camera or call screen that is also in the list still ends up
  // visible.
  TurnThingsOff();
  setShown(cam, true);
  setShown(callUI, true);
  SetConversations();
  startRoutine(CallCutSceneStart());
}

void CallCutScene::TurnThingsOff() {
  for (auto& thing : objsToTurnOff) setShown(thing, false);
}

void CallCutScene::SetConversations() {
  // Replaces whatever the scene stored, so a repeated call leaves five lines, not ten.
  conversation.assign(std::begin(kConversation), std::end(kConversation));
}

Routine CallCutScene::CallCutSceneStart() {
  if (myAudio) myAudio->play();
  setShown(mobileLight, true);
  setShown(mobileScreen, true);
  co_await seconds(kRingSeconds);
  for (size_t i = 0; i < conversation.size(); ++i) {
    // Lines begin 2.1, 7.1, 12.1, 17.1 and 22.1 s after the start. Without a typewriter the waits
    // still run, so the level can end.
    co_await seconds(i == 0 ? kFirstLineSeconds : kLineSeconds);
    // A run of its own on the typewriter, in game time: a pause holds the typing with the call.
    // The longest line takes 4.345 s, so each is whole before the next begins.
    if (animText) animText->startRoutine(animText->Animate(conversation[i], convText));
  }
  // The last line has 43 letters and needs 2.365 s, so it is whole before the screen goes.
  co_await seconds(kHangUpSeconds);
  setShown(callUI, false);
  setShown(duplicateChacha, true);
  if (cam && duplicateChacha) cam->lookAt(duplicateChacha->position());
  if (auto* manager = componentOn<ScriptManager>(GM))
    manager->LevelComplete();
  else
    logError(objectFault(*this, "GM", "no ScriptManager to complete the level"));
}

}  // namespace hush
