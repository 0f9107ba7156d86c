// The user interface over the map: every switched-on panel as a box with its texts and buttons,
// the minimap, full-screen images (the loading picture, the blood) and screen fades.
//
// Panels are laid out from their canvas positions (a 1920 x 1080 canvas, origin in the middle, y
// up) scaled to the terminal, then nudged so that no two texts of a panel overlap, and each box
// grows to hold its texts.
#pragma once

#include <string>
#include <vector>

#include "app/terminal/screen.h"
#include "platform/ui.h"
#include "platform/world.h"

namespace hush {

struct CanvasFrame {
  static constexpr float kWidth = 1920, kHeight = 1080;
  int x = 0, y = 0, w = 0, h = 0;  // the screen area the canvas covers
  int col(float cx) const;
  int row(float cy) const;
};

// A button as drawn this frame, for keys, Tab and mouse clicks.
struct ButtonSpot {
  Ref<Button> button;
  std::string label;
  int x = 0, y = 0, w = 0;  // its label's cells
  char key = 0;             // '1' to '9', '0'; 0 when it has none
  bool pressable = false;
};

class PanelView {
 public:
  // `focus` is the index among the pressable buttons that Tab has picked, or -1.
  void draw(World& world, const CanvasFrame& frame, Screen& screen, bool blink, int focus,
            std::vector<ButtonSpot>* buttons);

  // Whether the last frame showed a full-screen fade or cover (the map is then dimmed or hidden).
  bool covered() const { return covered_; }

 private:
  enum class OpKind { Box, Text, Button, Tag, Minimap, Cover, Dim, Blood };
  struct Op {
    OpKind kind = OpKind::Box;
    GameObject* object = nullptr;
    Component* widget = nullptr;
    int group = -1;  // index of the box op this item belongs to
    int x = 0, y = 0, w = 0, h = 0;
    std::vector<std::string> lines;
    bool fade = false;  // a screen fade's cover or dimming: under the panels
  };
  static Op makeOp(OpKind kind, GameObject* object, Component* widget = nullptr) {
    Op op;
    op.kind = kind;
    op.object = object;
    op.widget = widget;
    return op;
  }

  void collect(World& world, GameObject& o, const CanvasFrame& frame, int group, int wrap);
  void addText(GameObject& o, const std::string& text, const CanvasFrame& frame, int group, int wrap,
               OpKind kind, Component* widget);
  void layoutGroups(const CanvasFrame& frame);
  void layoutRows(const CanvasFrame& frame);
  static bool isItem(const Op& op);
  void drawMinimap(World& world, const Op& op, Screen& screen);

  std::vector<Op> ops_;
  bool covered_ = false;
};

// Splits a text at its line breaks and wraps each line to `width` columns at spaces.
std::vector<std::string> wrapText(const std::string& text, int width);

}  // namespace hush
