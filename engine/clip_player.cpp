// The clip player. Events call operations through the same path as button bindings, so that what
// the scene file checked at load is what runs.
#include "platform/animation.h"
#include "platform/log.h"

#include "platform/world.h"

namespace hush {

HUSH_CLASS(Animation, 0) {
  HUSH_FIELD(Animation, clip);
  HUSH_FIELD(Animation, clips);
  HUSH_FIELD(Animation, playAutomatically);
}

bool Animation::start(const Asset<const AnimationClip>& c) {
  if (!c || !isActiveAndEnabled()) return false;
  playing_ = c;
  time_ = 0;
  nextEvent_ = 0;
  ++plays_;
  return true;
}

bool Animation::play() { return start(clip); }

bool Animation::play(std::string_view name) {
  if (clip && clip->name == name) return start(clip);
  for (auto& c : clips)
    if (c && c->name == name) return start(c);
  logError(objectFault(*this, "play", "no clip '" + std::string(name) + "'"));
  return false;
}

void Animation::stop() {
  playing_ = nullptr;
  ++plays_;
}

bool Animation::isPlaying() const { return playing_ && isActiveAndEnabled(); }

bool Animation::isPlaying(std::string_view name) const { return isPlaying() && playing_->name == name; }

void Animation::onEnable() {
  if (playAutomatically) play();
}

void Animation::onDisable() { stop(); }

void Animation::update() {
  if (!playing_) return;
  // Held while it runs: an event may start another clip or stop this one.
  Asset<const AnimationClip> c = playing_;
  uint32_t play = plays_;
  time_ += world().clock().deltaTime();
  bool ended = time_ >= c->length;
  while (nextEvent_ < c->events.size() && (ended || c->events[nextEvent_].time <= time_)) {
    const AnimationEvent& event = c->events[nextEvent_++];
    Component* target = nullptr;
    for (auto& candidate : gameObject().allComponents())
      if (candidate->classInfo().operation(event.operation)) {
        target = candidate.get();
        break;
      }
    std::string error = "no component with it";
    if (!target || !World::callOperation(*target, event.operation, Arg{}, &error))
      logError(objectFault(*this, "", "event '" + event.operation + "' of '" + c->name + "': " + error));
    // Switched off, stopped or replaced by the event: the rest of this clip does not run.
    if (plays_ != play || !isActiveAndEnabled()) return;
  }
  if (ended) playing_ = nullptr;
}

}  // namespace hush
