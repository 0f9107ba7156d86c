// The widgets. Nothing is drawn headless; what the game needs from them is their state (text,
// colour, pressable flag, scale and position) and a button's bindings.
#include "platform/ui.h"

#include <cmath>

#include "platform/world.h"

namespace hush {

HUSH_CLASS(Text, 0) {
  HUSH_FIELD(Text, text);
  HUSH_FIELD(Text, color);
}

HUSH_CLASS(Button, 0) {
  HUSH_FIELD(Button, interactable);
  HUSH_FIELD(Button, onClick);
}

HUSH_CLASS(Image, 0) {
  HUSH_FIELD(Image, sprite);
  HUSH_FIELD(Image, color);
}

HUSH_CLASS(RawImage, 0) {
  HUSH_FIELD(RawImage, texture);
  HUSH_FIELD(RawImage, color);
}

HUSH_CLASS(ScaleTween, 0) {
  HUSH_FIELD(ScaleTween, from);
  HUSH_FIELD(ScaleTween, to);
  HUSH_FIELD(ScaleTween, duration);
  HUSH_FIELD(ScaleTween, pingPong);
}

HUSH_CLASS(PositionTween, 0) {
  HUSH_FIELD(PositionTween, from);
  HUSH_FIELD(PositionTween, to);
  HUSH_FIELD(PositionTween, duration);
  HUSH_FIELD(PositionTween, pingPong);
}

// ---------------------------------------------------------------------------------------------
// Button

bool Button::press() {
  if (!gameObject().activeInHierarchy() || !enabled() || !interactable) return false;
  runBindings();
  return true;
}

void Button::runBindings() {
  // A copy: an operation may well change this button's bindings (or switch the button off), and
  // the press that is running goes on with the bindings it began with.
  const std::vector<Binding> bindings = onClick;
  for (const Binding& b : bindings) {
    auto fail = [&](const std::string& why) {
      logError("Button " + gameObject().path() + ": " + b.className + "." + b.operation + " not run: " + why);
    };
    GameObject* target = b.target.get();
    if (!target) {
      fail("its target object is gone");
      continue;
    }
    Component* component = target->componentOfClass(b.className);
    if (!component) {
      fail("no " + b.className + " on " + target->path());
      continue;
    }
    std::string error;
    if (!World::callOperation(*component, b.operation, b.argument, &error)) fail(error);
  }
}

// ---------------------------------------------------------------------------------------------
// Tweens

namespace {

// Where a tween stands after `elapsed` seconds: 0 at `from`, 1 at `to`. Keeps `elapsed` within one
// cycle, so that a ping-pong running for hours keeps its float precision.
float tweenPhase(float& elapsed, float duration, bool pingPong) {
  if (!(duration > 0)) return 1;  // no time to travel (or nonsense): sit at the end
  if (!pingPong) {
    if (elapsed >= duration) elapsed = duration;
    return elapsed / duration;
  }
  elapsed = std::fmod(elapsed, 2 * duration);
  float t = elapsed / duration;
  return t <= 1 ? t : 2 - t;
}

}  // namespace

void ScaleTween::onEnable() {
  elapsed_ = 0;
  gameObject().setLocalScale(from);
}

// Leaves the widget at its resting size, not wherever the pulse happened to be.
void ScaleTween::onDisable() { gameObject().setLocalScale(from); }

void ScaleTween::update() {
  elapsed_ += world().clock().deltaTime();
  gameObject().setLocalScale(Vec3::lerp(from, to, tweenPhase(elapsed_, duration, pingPong)));
}

void PositionTween::onEnable() {
  elapsed_ = 0;
  gameObject().setLocalPosition(from);
}

void PositionTween::update() {
  elapsed_ += world().clock().deltaTime();
  gameObject().setLocalPosition(Vec3::lerp(from, to, tweenPhase(elapsed_, duration, pingPong)));
}

}  // namespace hush
