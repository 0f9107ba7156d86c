// The interface over the view: every switched-on panel of the scene in screen space, in the
// interface's one order of drawing, with its pictures (framed cards with their caption, since the
// game's pictures carry no pixels), texts, buttons, the minimap, fades and the blood flash; then
// what every front end shows beside the scenes (the neighbour's awareness, the player's stance,
// why a catch happened, the keys a tip speaks of, captions for the sounds), and the key overlay. The order is
// the interface's own (drawingRoots, drawingOrder), shared with the terminal and the replays.
//
// The canvas is the phone's, 1920 x 1080 with its origin in the middle and y up, scaled to the
// window's height and centred. Everything is quads in one buffer drawn in one call: text from a
// glyph atlas made once per text size, solid fills from a white corner of the same atlas.
#pragma once

#include <SDL2/SDL_ttf.h>
#include <epoxy/gl.h>

#include <string>
#include <vector>

#include "app/frontend/awareness.h"
#include "app/frontend/keys.h"
#include "app/frontend/sound_cues.h"
#include "platform/ref.h"
#include "platform/ui.h"
#include "platform/world.h"

namespace hush {

// A button as drawn in the last frame, in pixels from the window's top left.
struct UiButton {
  Ref<Button> button;
  float x = 0, y = 0, w = 0, h = 0;
  char key = 0;  // '1' to '9', '0'; 0 when it has none
  bool pressable = false;
  bool contains(float px, float py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};

struct UiOptions {
  int focus = -1;                  // the pressable button Tab has picked, or -1
  float mouseX = -1, mouseY = -1;  // the pointer, for the hover highlight; -1 when hidden
  bool help = false;               // the key list over everything
  double realTime = 0;             // seconds: blinking
  std::string note;                // a short word of the window's own, bottom left
};

class UiRenderer {
 public:
  UiRenderer() = default;
  UiRenderer(const UiRenderer&) = delete;
  UiRenderer& operator=(const UiRenderer&) = delete;
  ~UiRenderer();

  // Needs the window's GL context current and SDL_ttf started. False with the reason.
  bool init(std::string* error);

  // Reads the interface as the last step left it and lays it out for a drawable of this size.
  void layout(World& world, int width, int height);
  // Reads what the front end shows beside the scenes, after each step at real time `now`;
  // `captions`: the sounds' captions are shown.
  void readAside(World& world, double now, bool captions);
  // A new scene: the sounds of the last are forgotten.
  void sceneChanged() { cues_.reset(); }
  // Draws the last layout; reads nothing of the world but the texts it laid out, and allocates
  // nothing once the buffers have grown to the interface's size.
  void draw(int width, int height, const UiOptions& options);
  int layoutWidth() const { return width_; }
  int layoutHeight() const { return height_; }

  const std::vector<UiButton>& buttons() const { return buttons_; }
  KeyScreen keyScreen() const { return keyScreen_; }
  int pressableCount() const;
  int drawCalls() const { return drawCalls_; }

  // The font file the window draws with; empty when none of the known places has it.
  static std::string fontPath();

 private:
  enum class Kind { Fade, Cover, Blood, Card, Text, Button, Minimap };
  struct Op {
    Kind kind = Kind::Card;
    GameObject* object = nullptr;
    Component* widget = nullptr;
    float x = 0, y = 0, w = 0, h = 0;  // pixels, y down
    Color color;
    std::string label;  // a button's label, a card's caption, the keys a text speaks of
    float wrap = 0;     // a text's line width in pixels
    bool hidden = false;
  };
  struct Glyph {
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
    int w = 0, h = 0, advance = 0;
  };

  bool buildAtlas(int pixelSize, std::string* error);
  const Glyph& glyph(uint32_t codepoint) const;
  Op& nextOp();
  void collect(World& world, GameObject& o, float wrap, float cx, float cy, float scale);
  void markCovered();
  void fitRows();
  float widestLine(const std::string& text) const;

  // Drawing into the vertex buffer.
  void quad(float x, float y, float w, float h, float u0, float v0, float u1, float v1, const Color& c);
  void fill(float x, float y, float w, float h, const Color& c);
  void frame(float x, float y, float w, float h, float t, const Color& c);
  float textWidth(const char* begin, const char* end) const;
  // Draws `text` wrapped to `wrap` pixels, centred on x, its block centred on y; the block's height.
  float textBlock(const std::string& text, float x, float y, float wrap, const Color& c, bool draw = true);
  void line(const char* begin, const char* end, float x, float y, const Color& c);
  void drawMinimap(const Op& op);
  void drawAside(float width, float height);
  void drawHelp(int width, int height);

  std::vector<Op> ops_;
  size_t opCount_ = 0;
  std::vector<UiButton> buttons_;
  std::vector<GameObject*> roots_;  // the turns of drawing, in order
  std::vector<GameObject*> order_;  // every object drawn, in order
  const GameObject* turn_ = nullptr;
  struct Blip {
    float right = 0, ahead = 0;  // fractions of the map's range
    bool neighbour = false;
  };
  std::vector<Blip> blips_;
  std::vector<float> vertices_;

  // What is shown beside the scenes, as the last step left it.
  struct Aside {
    Awareness awareness;
    std::string stance, caught;
    std::vector<std::string> captions;
    bool backAgain = false;
  };
  Aside aside_;
  SoundCues cues_;
  KeyScreen keyScreen_ = KeyScreen::Menu;

  TTF_Font* font_ = nullptr;
  int fontSize_ = 0, lineHeight_ = 0, ascent_ = 0;
  Glyph glyphs_[256];
  std::vector<std::pair<uint32_t, Glyph>> extraGlyphs_;
  float whiteU_ = 0, whiteV_ = 0;
  float textScale_ = 1;  // glyphs drawn at this fraction of the atlas's size

  GLuint program_ = 0, vao_ = 0, buffer_ = 0, atlas_ = 0;
  size_t bufferCapacity_ = 0;
  GLint uScreen_ = -1;
  int drawCalls_ = 0;
  int width_ = 0, height_ = 0;
};

}  // namespace hush
