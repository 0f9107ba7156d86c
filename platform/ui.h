// User-interface widgets. Panels are plain scene objects; these are the widgets on them.
#pragma once

#include <vector>

#include "platform/object.h"

namespace hush {

class World;

// The root of a piece of the interface drawn in its own turn. Canvases are drawn by rising sort
// order, those of one order in the order of the hierarchy; an object without a canvas above it
// draws at order 0 with its root. A canvas below another object is drawn in its own turn, not
// with its parent's. The exit popup's canvas sorts above every other, so nothing hides it.
class Canvas : public Component {
  HUSH_COMPONENT(Canvas)
 public:
  int32_t sortOrder = 0;
};

class Text : public Component {
  HUSH_COMPONENT(Text)
 public:
  std::string text;
  Color color;
};

class Button : public Component {
  HUSH_COMPONENT(Button)
 public:
  bool interactable = true;  // the pressable flag
  std::vector<Binding> onClick;

  // A person's press: runs the bindings in order when the button is on, enabled, pressable and
  // not covered by a panel drawn above it. Returns false when the press did nothing.
  bool press();
  // Whether a person could press it now: on, enabled, pressable and not covered.
  bool reachable() const;
  // The panel drawn above this button that takes a touch on its middle, or null.
  GameObject* coveredBy() const;
  // The same within a drawing order already taken this frame (drawingOrder), for a front end
  // that asks it of every button it draws.
  GameObject* coveredBy(const std::vector<GameObject*>& order) const;
  // Runs the bindings whatever the state of the button; a binding that cannot run is logged.
  void runBindings();
};

class Image : public Component {
  HUSH_COMPONENT(Image)
 public:
  Asset<const Picture> sprite;
  Color color;
};

class RawImage : public Component {
  HUSH_COMPONENT(RawImage)
 public:
  Asset<Texture> texture;
  Color color;
};

// Pulses or slides a widget while enabled: from `from` to `to` over `duration` seconds of game
// time, then back (ping-pong) or once.
class ScaleTween : public Component {
  HUSH_COMPONENT(ScaleTween)
 public:
  Vec3 from{1, 1, 1};
  Vec3 to{1.2f, 1.2f, 1.2f};
  float duration = 0.5f;
  bool pingPong = true;

  void onEnable() override;
  void onDisable() override;
  void update() override;

 private:
  float elapsed_ = 0;
};

class PositionTween : public Component {
  HUSH_COMPONENT(PositionTween)
 public:
  Vec3 from;
  Vec3 to;
  float duration = 0.5f;
  bool pingPong = false;

  void onEnable() override;
  void update() override;

 private:
  float elapsed_ = 0;
};

// The interface's one order of drawing and of pressing, which every front end and the replays
// share. The switched-on objects that start a turn of drawing (every root, every canvas), in
// the order they are drawn: each is drawn with its subtree in hierarchy order, leaving out the
// canvases below it, which come in their own turn. What is drawn later lies above.
std::vector<GameObject*> drawingRoots(const World& world);

// Every switched-on object of the interface in drawing order, the flattening of drawingRoots.
std::vector<GameObject*> drawingOrder(const World& world);

// Whether `panel` takes touches where it is drawn, and the canvas rectangle it covers (centre
// and half size, in canvas units): a switched-on picture or raw image with some opacity and a
// known size. Screen fades take none: they darken the view, under the panels.
bool takesTouches(const GameObject& panel, Vec3* centre = nullptr, Vec3* halfSize = nullptr);

}  // namespace hush
