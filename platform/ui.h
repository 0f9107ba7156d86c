// User-interface widgets. Panels are plain scene objects; these are the widgets on them.
#pragma once

#include <vector>

#include "platform/object.h"

namespace hush {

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

  // A person's press: runs the bindings in order when the button is on, enabled and pressable.
  // Returns false when the press did nothing.
  bool press();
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

}  // namespace hush
