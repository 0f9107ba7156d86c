#include "level/user_indication.h"

#include "level/level_flow.h"

#include "platform/log.h"
#include "platform/ui.h"
#include "platform/world.h"

namespace hush {

HUSH_CLASS(UserIndication, 0) {
  HUSH_FIELD(UserIndication, description);
  HUSH_FIELD(UserIndication, joystick);
  HUSH_FIELD(UserIndication, btnRun);
  HUSH_FIELD(UserIndication, btnHint);
  HUSH_FIELD(UserIndication, infoTexts);
  HUSH_FIELD(UserIndication, counter);
  HUSH_FIELD(UserIndication, canDestroy);
  HUSH_FIELD(UserIndication, canTrigger);
  HUSH_OP(UserIndication, SetDescription);
}

namespace {
const char* const kTips[] = {
    "Swipe to look around.",
    "Observe the movement of door.",
    "Enter quickly when the door is open.",
    "Press this button to take hints.",
};

// Whether the level has its result: the result screens keep the play controls hidden, and a
// tip's timer running out behind them must not bring the joystick back.
bool levelOver(World& world) {
  auto* flow = componentOn<LevelFlow>(Ref<GameObject>(world.find("GameManager")));
  return flow && flow->levelEnded();
}

void setPulse(const Ref<GameObject>& button, bool on) {
  if (auto* tween = button->component<ScaleTween>()) tween->setEnabled(on);
}
}  // namespace

void UserIndication::start() {
  infoTexts.assign(std::begin(kTips), std::end(kTips));
  canTrigger = true;
}

void UserIndication::onTriggerEnter(Collider& other) {
  if (other.gameObject().compareTag("Player") && canTrigger) SetDescription(true);
}

void UserIndication::SetDescription(bool toggle) { describe(toggle, true); }

void UserIndication::describe(bool toggle, bool beginTimer) {
  setShown(description, toggle);
  canTrigger = false;
  // A hide hides (or pulses) the control again, as a show does; only the timer brings it back.
  if (counter == 1 && joystick) {
    setShown(joystick, false);
    setShown(btnRun, false);
  } else if (counter == 2 && btnRun) {
    setPulse(btnRun, true);
  } else if (counter == 3 && btnHint) {
    setPulse(btnHint, true);
  }
  if (counter < 0 || counter >= static_cast<int32_t>(infoTexts.size())) {
    logError(objectFault(*this, "counter",
                         std::to_string(counter) + " is outside the tips (0 to " +
                             std::to_string(infoTexts.size() ? infoTexts.size() - 1 : 0) + ")"));
  } else if (description) {
    if (auto* text = description->componentInChildren<Text>(true)) text->text = infoTexts[counter];
  }
  if (beginTimer) startRoutine(WaitForInformation());
}

Routine UserIndication::WaitForInformation() {
  co_await seconds(kShowSeconds);
  // The timer's own hide begins no timer of its own: a tip kept after showing (canDestroy off)
  // would otherwise re-run its hide every 4 s and cut a later showing short.
  describe(false, false);
  if (counter == 1 && joystick && !levelOver(world())) {
    setShown(joystick, true);
    setShown(btnRun, true);
  } else if (counter == 2 && btnRun) {
    setPulse(btnRun, false);
  } else if (counter == 3 && btnHint) {
    setPulse(btnHint, false);
  }
  canTrigger = true;
  if (canDestroy) world().destroy(gameObject());
}

}  // namespace hush
