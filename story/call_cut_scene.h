// The police call of level 9: the call screen comes up, the phone rings and lights, five lines of
// conversation are typed 5 s apart in game time, and 25.1 s after the start the call screen goes,
// a copy of the neighbour appears, the camera turns to him and the level is complete.
#pragma once

#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/object.h"
#include "platform/routine.h"
#include "platform/ui.h"
#include "story/animate_text.h"

namespace hush {

class CallCutScene : public Component {
  HUSH_COMPONENT(CallCutScene)
 public:
  static constexpr float kRingSeconds = 2;
  static constexpr float kFirstLineSeconds = 0.1f;
  static constexpr float kLineSeconds = 5;
  static constexpr float kHangUpSeconds = 3;

  std::vector<Ref<GameObject>> objsToTurnOff;
  Ref<GameObject> duplicateChacha;  // shown at the end; the camera turns to him
  Ref<GameObject> callUI;
  Ref<GameObject> GM;
  Ref<GameObject> cam;
  Ref<GameObject> mobileLight;
  Ref<GameObject> mobileScreen;
  std::vector<Asset<const AudioClip>> callClips;
  Ref<Text> convText;
  Ref<AnimateText> animText;              // internal: the typewriter on this object
  Ref<AudioSource> myAudio;               // internal: plays the call sound, its scene clip
  std::vector<std::string> conversation;  // internal: the five lines
  int32_t startingConvIndex = 0;
  int32_t endingConvIndex = 0;

  void start() override;

  void TurnThingsOff();
  void SetConversations();
  Routine CallCutSceneStart();
};

}  // namespace hush
