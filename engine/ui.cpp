// The widgets. Nothing is drawn headless; what the game needs from them is their state (text,
// colour, pressable flag, scale and position) and a button's bindings.
#include "platform/ui.h"

#include <algorithm>
#include <cmath>

#include "platform/rendering.h"
#include "platform/world.h"

namespace hush {

HUSH_CLASS(Canvas, 0) { HUSH_FIELD(Canvas, sortOrder); }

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
  if (!reachable()) return false;
  runBindings();
  return true;
}

bool Button::reachable() const {
  return gameObject().activeInHierarchy() && enabled() && interactable && !coveredBy();
}

GameObject* Button::coveredBy() const {
  if (!gameObject().activeInHierarchy()) return nullptr;
  return coveredBy(drawingOrder(world()));
}

GameObject* Button::coveredBy(const std::vector<GameObject*>& order) const {
  const GameObject& self = gameObject();
  auto at = std::find(order.begin(), order.end(), &self);
  if (at == order.end()) return nullptr;
  auto within = [&](const GameObject* o) {
    for (; o; o = o->parent())
      if (o == &self) return true;
    return false;
  };
  // A person touches a button in its middle: whatever is drawn later over that point takes the
  // touch, the button's own pictures (a lock on a level button) aside.
  Vec3 p = self.position();
  for (auto it = at + 1; it != order.end(); ++it) {
    Vec3 centre, half;
    if (within(*it) || !takesTouches(**it, &centre, &half)) continue;
    if (std::fabs(p.x - centre.x) <= half.x && std::fabs(p.y - centre.y) <= half.y) return *it;
  }
  return nullptr;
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
// The order of drawing and of pressing

namespace {

// The sort order an object is drawn at: that of its own canvas, else 0 (roots without one).
int32_t sortOrderOf(const GameObject& o) {
  const auto* canvas = o.component<Canvas>();
  return canvas && canvas->enabled() ? canvas->sortOrder : 0;
}

bool startsTurn(const GameObject& o) {
  const auto* canvas = o.component<Canvas>();
  return !o.parent() || (canvas && canvas->enabled());
}

void gatherTurns(GameObject& o, std::vector<GameObject*>* turns) {
  if (!o.activeInHierarchy()) return;
  if (startsTurn(o)) turns->push_back(&o);
  for (GameObject* c : o.children()) gatherTurns(*c, turns);
}

void flatten(GameObject& o, std::vector<GameObject*>* out) {
  out->push_back(&o);
  for (GameObject* c : o.children())
    if (c->activeInHierarchy() && !startsTurn(*c)) flatten(*c, out);
}

}  // namespace

std::vector<GameObject*> drawingRoots(const World& world) {
  std::vector<GameObject*> turns;
  for (GameObject* root : world.roots()) gatherTurns(*root, &turns);
  // Stable: one sort order keeps the order of the hierarchy (roots as they were created).
  std::stable_sort(turns.begin(), turns.end(), [](const GameObject* a, const GameObject* b) {
    return sortOrderOf(*a) < sortOrderOf(*b);
  });
  return turns;
}

std::vector<GameObject*> drawingOrder(const World& world) {
  std::vector<GameObject*> out;
  for (GameObject* turn : drawingRoots(world)) flatten(*turn, &out);
  return out;
}

bool takesTouches(const GameObject& panel, Vec3* centre, Vec3* halfSize) {
  if (!panel.activeInHierarchy() || panel.componentOfClass("ScreenFade")) return false;
  float w = 0, h = 0, alpha = 0;
  if (const auto* image = panel.component<Image>(); image && image->enabled() && image->sprite) {
    w = static_cast<float>(image->sprite->width);
    h = static_cast<float>(image->sprite->height);
    alpha = image->color.a;
  } else if (const auto* raw = panel.component<RawImage>(); raw && raw->enabled() && raw->texture) {
    w = static_cast<float>(raw->texture->width());
    h = static_cast<float>(raw->texture->height());
    alpha = raw->color.a;
  }
  // A picture of no size, or one nobody can see, stops no finger.
  if (!(w > 0 && h > 0 && alpha > 0)) return false;
  Vec3 scale = panel.localScale();
  if (centre) *centre = panel.position();
  if (halfSize) *halfSize = {w * std::fabs(scale.x) / 2, h * std::fabs(scale.y) / 2, 0};
  return true;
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
