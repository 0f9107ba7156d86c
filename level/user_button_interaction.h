// An objective interaction on a destination that offers a button: a story page shown in the
// story view (closing it completes the level or hands on to the next destination a second later),
// or the grave whose upper part is slid aside step by step before the level completes.
//
// One interaction button may be bound to the interactions of many destinations: only the one
// that is switched on, under the level object that is switched on, answers.
#pragma once

#include "platform/object.h"
#include "platform/routine.h"

namespace hush {

class UserButtonInteraction : public Component {
  HUSH_COMPONENT(UserButtonInteraction)
 public:
  static constexpr int kFirstDigX = 40;
  static constexpr int kLastDigX = 220;
  static constexpr float kDigStepSeconds = 0.02f;

  Ref<GameObject> imageObject;  // carries the image widget of the story view
  Ref<GameObject> GM;           // the game manager object
  Ref<GameObject> nextDest;     // switched on after a story that does not complete
  Ref<GameObject> graveUpperPart;
  Ref<GameObject> map;
  Ref<GameObject> scrollView;  // the story view
  Asset<const Picture> imgToShow;
  bool canComplete = false;

  void update() override;
  void onDestroy() override;

  void ShowBookStory();
  void OkPressed();
  void DigGrave();

  Routine WaitForNextDestActivation();
  Routine RemoveUpperPart();

  bool digging() const { return digStarted_; }

 private:
  bool guard() const;
  // The level has its result (caught, or completed elsewhere): nothing here completes it.
  bool levelOver() const;
  void completeLevel();

  bool pageOpen_ = false;   // this destination's page is the one in the story view
  bool handingOn_ = false;  // closed; the next destination follows in a second

  // A dig runs once: a second press while the grave moves (or after) would begin a second run,
  // and with it a second result sequence, advert and save.
  bool digStarted_ = false;
};

}  // namespace hush
