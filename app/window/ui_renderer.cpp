/*
 * Draws the game's interface in two stages. `layout` walks the world's canvases and turns active
 * widgets into a flat list of ops in drawing order, placed in window pixels; `draw` turns that
 * list into coloured, textured triangles and sends them in one draw call. One call is enough
 * because glyphs and solid fills sample the same atlas texture. `init` must succeed first, with
 * the GL context current, and `layout` must run before `draw`, whose ops hold plain pointers to
 * widgets that have to be alive still. `readAside` gathers what is drawn over the widgets:
 * awareness, captions and the reason for a catch.
 */
#include "app/window/ui_renderer.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>

#include "app/frontend/button_roles.h"
#include "app/frontend/screen_state.h"
#include "app/frontend/widgets.h"
#include "app/window/gl_util.h"
#include "platform/fps_kit.h"
#include "platform/minimap.h"
#include "platform/rendering.h"

namespace hush {

namespace {
// Canvas units run from the centre of the screen, y upwards. The window's height alone sets the
// scale, so 720 pixels give 720 / 1080 = 0.667; the width serves to tell full-screen pictures.
constexpr float kCanvasW = 1920, kCanvasH = 1080;
constexpr float kTextSize = 34;  // canvas pixels: the phone's body text
constexpr int kAtlasSize = 1024;

// Positions arrive in window pixels with y downwards. On a 1920 wide window x = 960 maps to 0, the
// middle of clip space, and y = 0 maps to 1, its top.
const char* kVertex = R"(#version 330 core
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform vec2 uScreen;
out vec2 vUv;
out vec4 vColor;
void main() {
  vUv = aUv;
  vColor = aColor;
  gl_Position = vec4(aPos.x / uScreen.x * 2.0 - 1.0, 1.0 - aPos.y / uScreen.y * 2.0, 0.0, 1.0);
}
)";
// The atlas has a single channel, the coverage. It scales the alpha, while the colour comes from
// the vertices.
const char* kFragment = R"(#version 330 core
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uAtlas;
out vec4 fragColor;
void main() { fragColor = vec4(vColor.rgb, vColor.a * texture(uAtlas, vUv).r); }
)";

// Beyond Latin-1, the few marks the game's texts use.
const uint32_t kExtraCodepoints[] = {0x2018, 0x2019, 0x201C, 0x201D, 0x2026, 0x2013,
                                     0x2014, 0x2022, 0x2190, 0x2191, 0x2192, 0x2193};

// Decodes one UTF-8 character and moves `p` past it; `p` must be before `end`. For E2 80 99 `more`
// is 2, the first byte keeps its low four bits (2), and two more groups of six bits give 0x2019. A
// stray continuation byte becomes '?', and a sequence cut off by `end` stops there.
uint32_t nextCodepoint(const char*& p, const char* end) {
  auto c = static_cast<unsigned char>(*p++);
  if (c < 0x80) return c;
  int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
  uint32_t cp = c & (0x3F >> more);
  for (int i = 0; i < more && p < end; ++i) cp = (cp << 6) | (static_cast<unsigned char>(*p++) & 0x3F);
  return more ? cp : '?';
}

// `what` must be given in lower case: the characters of `s` alone are lowered before the
// comparison.
bool containsNoCase(const std::string& s, const char* what) {
  auto it = std::search(s.begin(), s.end(), what, what + std::char_traits<char>::length(what),
                        [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
  return it != s.end();
}

// An object without a parent is its own root. `fitRows` compares roots so that buttons of
// different panels don't narrow each other.
const GameObject* rootOf(const GameObject& o) {
  const GameObject* r = &o;
  while (r->parent()) r = r->parent();
  return r;
}

// Spans that merely touch do not overlap: 0 to 10 and 10 to 20 give false.
bool overlaps(float ax, float aw, float bx, float bw) { return ax < bx + bw && bx < ax + aw; }

// Text in its own colour unless it would vanish on the dark cards: the phone's panels are light.
Color readable(Color c) {
  // A weighted brightness from 0 to 1. Dark grey at 0.2 is replaced by off-white, and so is pure
  // red at 0.3. Alpha is kept, so text that fades out still does.
  float luminance = 0.3f * c.r + 0.59f * c.g + 0.11f * c.b;
  if (luminance < 0.45f) return {0.93f, 0.91f, 0.86f, c.a};
  return c;
}
}  // namespace

std::string UiRenderer::fontPath() {
  for (const char* p : {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                        "/usr/share/fonts/dejavu/DejaVuSans.ttf", "/usr/local/share/fonts/DejaVuSans.ttf"}) {
    // With an error code, a path that can't be examined counts as absent instead of throwing.
    std::error_code ec;
    if (std::filesystem::is_regular_file(p, ec)) return p;
  }
  return {};
}

// Must run while the GL context is current and SDL_ttf is still up, so the renderer has to go
// before the window that owns both.
UiRenderer::~UiRenderer() {
  if (font_) TTF_CloseFont(font_);
  if (program_) glDeleteProgram(program_);
  if (vao_) glDeleteVertexArrays(1, &vao_);
  if (buffer_) glDeleteBuffers(1, &buffer_);
  if (atlas_) glDeleteTextures(1, &atlas_);
}

bool UiRenderer::init(std::string* error) {
  program_ = buildProgram(kVertex, kFragment, error);
  if (!program_) return false;
  uScreen_ = glGetUniformLocation(program_, "uScreen");
  glGenVertexArrays(1, &vao_);
  glBindVertexArray(vao_);
  glGenBuffers(1, &buffer_);
  glBindBuffer(GL_ARRAY_BUFFER, buffer_);
  glEnableVertexAttribArray(0);
  // A vertex is eight floats: position (2), atlas coordinates (2) and colour (4). `quad` writes
  // them in this order and `draw` divides by 8 to count vertices, so the three change together.
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 8 * sizeof(float), nullptr);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 8 * sizeof(float),
                        reinterpret_cast<void*>(2 * sizeof(float)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, 8 * sizeof(float),
                        reinterpret_cast<void*>(4 * sizeof(float)));
  glBindVertexArray(0);
  glGenTextures(1, &atlas_);
  // Room for 16384 quads of six vertices, so that usual frames fill the list without allocating.
  vertices_.reserve(8 * 6 * 16384);
  ops_.reserve(512);
  buttons_.reserve(64);
  // A starting size; `layout` rebuilds the atlas as soon as the window's height asks for another.
  return buildAtlas(18, error);
}

// Opens the font at `pixelSize` and renders the glyphs into one texture. Both failures return
// before a member has changed, so a failed rebuild leaves the previous font, metrics and texture
// in use.
bool UiRenderer::buildAtlas(int pixelSize, std::string* error) {
  std::string path = fontPath();
  if (path.empty()) {
    *error = "no DejaVu Sans font (install fonts-dejavu-core)";
    return false;
  }
  TTF_Font* font = TTF_OpenFont(path.c_str(), pixelSize);
  if (!font) {
    *error = std::string("cannot open the font ") + path + ": " + TTF_GetError();
    return false;
  }
  if (font_) TTF_CloseFont(font_);
  font_ = font;
  fontSize_ = pixelSize;
  lineHeight_ = TTF_FontLineSkip(font_);
  ascent_ = TTF_FontAscent(font_);
  std::vector<unsigned char> pixels(static_cast<size_t>(kAtlasSize) * kAtlasSize, 0);
  // A white corner for solid fills.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) pixels[static_cast<size_t>(y) * kAtlasSize + x] = 255;
  // The point where texels 1 and 2 meet, inside the 4 by 4 white corner. Linear filtering there
  // blends white with white, so fills come out at full strength.
  whiteU_ = 2.0f / kAtlasSize;
  whiteV_ = 2.0f / kAtlasSize;
  // The pen starts to the right of the white corner, and the first row counts as at least 6 high,
  // so the second row, which starts at x = 0, begins below the corner.
  int penX = 6, penY = 0, rowH = 6;
  // Packs one glyph at the pen, left to right in rows. False means that the font has no such
  // glyph, its surface could not be converted, or the atlas has no room left.
  auto place = [&](uint32_t cp, Glyph* g) {
    int minx, maxx, miny, maxy, advance;
    if (TTF_GlyphMetrics32(font_, cp, &minx, &maxx, &miny, &maxy, &advance) != 0) return false;
    g->advance = advance;
    SDL_Surface* s = TTF_RenderGlyph32_Blended(font_, cp, SDL_Color{255, 255, 255, 255});
    if (!s) return true;  // a blank (space): advance only
    // In RGBA32 the bytes lie in memory as red, green, blue, alpha on any machine, which is why
    // the copy below can take byte 3 of each pixel as the coverage.
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(s);
    if (!rgba) return false;
    // A glyph that would cross the right edge starts a new row: at pen 1000 one 30 wide needs 1031
    // of 1024. The spare texel after glyphs and rows keeps linear filtering from picking up a
    // neighbour.
    if (penX + rgba->w + 1 > kAtlasSize) {
      penX = 0;
      penY += rowH + 1;
      rowH = 0;
    }
    if (penY + rgba->h > kAtlasSize) {
      SDL_FreeSurface(rgba);
      return false;
    }
    SDL_LockSurface(rgba);
    for (int y = 0; y < rgba->h; ++y) {
      const auto* row =
          static_cast<const unsigned char*>(rgba->pixels) + static_cast<ptrdiff_t>(y) * rgba->pitch;
      for (int x = 0; x < rgba->w; ++x)
        pixels[static_cast<size_t>(penY + y) * kAtlasSize + penX + x] = row[x * 4 + 3];
    }
    SDL_UnlockSurface(rgba);
    g->w = rgba->w;
    g->h = rgba->h;
    g->u0 = static_cast<float>(penX) / kAtlasSize;
    g->v0 = static_cast<float>(penY) / kAtlasSize;
    g->u1 = static_cast<float>(penX + rgba->w) / kAtlasSize;
    g->v1 = static_cast<float>(penY + rgba->h) / kAtlasSize;
    penX += rgba->w + 1;
    rowH = std::max(rowH, rgba->h);
    SDL_FreeSurface(rgba);
    return true;
  };
  for (uint32_t cp = 0; cp < 256; ++cp) {
    // Clears what an earlier size left. The control codes, 0 to 31 and 127 to 159, stay empty and
    // the font is not asked for them.
    glyphs_[cp] = Glyph{};
    if (cp >= 32 && (cp < 127 || cp >= 160)) place(cp, &glyphs_[cp]);
  }
  extraGlyphs_.clear();
  for (uint32_t cp : kExtraCodepoints) {
    Glyph g;
    // A mark that could not be placed is left out of the list, and `glyph` then answers with '?'.
    if (place(cp, &g)) extraGlyphs_.emplace_back(cp, g);
  }
  glBindTexture(GL_TEXTURE_2D, atlas_);
  // Rows are single bytes per texel, while GL assumes rows padded to four bytes by default.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, kAtlasSize, kAtlasSize, 0, GL_RED, GL_UNSIGNED_BYTE, pixels.data());
  // The texture has no mipmaps, and GL's default minifying filter would need them. Linear
  // filtering also smooths labels drawn smaller than the atlas size.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  return true;
}

// Latin-1 is looked up by index and the few extra marks by a short search; '?' stands in for the
// rest. The reference holds until the next `buildAtlas`.
const UiRenderer::Glyph& UiRenderer::glyph(uint32_t cp) const {
  if (cp < 256) return glyphs_[cp].advance ? glyphs_[cp] : glyphs_['?'];
  for (const auto& [code, g] : extraGlyphs_)
    if (code == cp) return g;
  return glyphs_['?'];
}

// Counts from the list the last `draw` made, so it tells how many buttons were pressable in that
// frame.
int UiRenderer::pressableCount() const {
  int n = 0;
  for (const UiButton& b : buttons_) n += b.pressable;
  return n;
}

// Hands out ops from earlier layouts again, so their label strings keep their memory; `opCount_`
// marks how many are in use. `kind` is not reset, so the caller must set it. The reference may
// dangle after the next `nextOp`, which can grow the vector: finish an op before walking on to
// children.
UiRenderer::Op& UiRenderer::nextOp() {
  if (opCount_ == ops_.size()) ops_.emplace_back();
  Op& op = ops_[opCount_++];
  op.object = nullptr;
  op.widget = nullptr;
  op.x = op.y = op.w = op.h = 0;
  op.color = Color::white();
  op.label.clear();
  op.wrap = 0;
  op.hidden = false;
  return op;
}

// Two triangles, six vertices in all, since the draw call uses no index buffer.
void UiRenderer::quad(float x, float y, float w, float h, float u0, float v0, float u1, float v1,
                      const Color& c) {
  const float corners[6][4] = {{x, y, u0, v0}, {x + w, y, u1, v0},     {x + w, y + h, u1, v1},
                               {x, y, u0, v0}, {x + w, y + h, u1, v1}, {x, y + h, u0, v1}};
  for (const auto& k : corners) {
    vertices_.insert(vertices_.end(), {k[0], k[1], k[2], k[3], c.r, c.g, c.b, c.a});
  }
}

void UiRenderer::fill(float x, float y, float w, float h, const Color& c) {
  // Drops what would not show, which also spares callers from checking for empty or transparent
  // boxes.
  if (c.a <= 0 || w <= 0 || h <= 0) return;
  quad(x, y, w, h, whiteU_, whiteV_, whiteU_, whiteV_, c);
}

// The border lies inside the rectangle. The side strips leave out the corners, which the top and
// bottom strips have covered, because a translucent colour blended twice would show there.
void UiRenderer::frame(float x, float y, float w, float h, float t, const Color& c) {
  fill(x, y, w, t, c);
  fill(x, y + h - t, w, t, c);
  fill(x, y + t, t, h - 2 * t, c);
  fill(x + w - t, y + t, t, h - 2 * t, c);
}

// Sums the advances and applies `textScale_`, just as `line` moves its pen, so measured and drawn
// widths agree.
float UiRenderer::textWidth(const char* p, const char* end) const {
  float w = 0;
  while (p < end) w += static_cast<float>(glyph(nextCodepoint(p, end)).advance);
  return w * textScale_;
}

float UiRenderer::widestLine(const std::string& text) const {
  float widest = 0;
  const char* p = text.data();
  const char* end = p + text.size();
  // `<=` gives an empty last line its turn; after the final line `p` stands past `end` and the
  // loop stops.
  while (p <= end) {
    const char* stop = std::find(p, end, '\n');
    widest = std::max(widest, textWidth(p, stop));
    p = stop + 1;
  }
  return widest;
}

void UiRenderer::fitRows() {
  // Buttons side by side on the canvas (a row of levels) keep to their own room: labels longer
  // than the phone's narrow some to the gap between them, and the label shrinks to fit.
  for (size_t i = 0; i < opCount_; ++i) {
    Op& a = ops_[i];
    if (a.kind != Kind::Button) continue;
    for (size_t j = 0; j < opCount_; ++j) {
      Op& b = ops_[j];
      if (j == i || b.kind != Kind::Button || rootOf(*b.object) != rootOf(*a.object)) continue;
      float acx = a.x + a.w / 2, bcx = b.x + b.w / 2, acy = a.y + a.h / 2, bcy = b.y + b.h / 2;
      // Neighbours in a row have centres within 2 pixels in height, at least 2 apart sideways, and
      // boxes that overlap as they stand now, after earlier narrowing.
      if (std::fabs(acy - bcy) > 2 || std::fabs(acx - bcx) < 2 || !overlaps(a.x, a.w, b.x, b.w)) continue;
      // With centres 200 apart the room is 194: two buttons 260 wide both shrink to 194 around
      // their own centres, which leaves 6 pixels between them.
      float room = std::fabs(acx - bcx) - 6;
      if (a.w > room) {
        a.x = acx - room / 2;
        a.w = room;
      }
    }
  }
}

void UiRenderer::line(const char* p, const char* end, float x, float y, const Color& c) {
  // Starting on whole pixels keeps glyphs sharp: at scale 1 the advances are whole numbers too, so
  // atlas texels fall right on pixels.
  float pen = std::round(x), top = std::round(y), k = textScale_;
  while (p < end) {
    const Glyph& g = glyph(nextCodepoint(p, end));
    if (g.w > 0)
      quad(pen, top, static_cast<float>(g.w) * k, static_cast<float>(g.h) * k, g.u0, g.v0, g.u1, g.v1, c);
    pen += static_cast<float>(g.advance) * k;
  }
}

// Centres the text on (x, y) and returns its height. A `wrap` of 0 breaks at the text's own line
// breaks alone. With `draw` false it just measures, and neither the position nor the colour
// matters.
float UiRenderer::textBlock(const std::string& text, float x, float y, float wrap, const Color& c,
                            bool draw) {
  // Two passes over the same breaks: the first counts the lines (to centre the block), the second
  // draws them. Lines break at the text's own line breaks and at spaces.
  const char* begin = text.data();
  const char* end = begin + text.size();
  float total = 0;
  for (int pass = draw ? 0 : 1; pass < 2; ++pass) {
    int lines = 0;
    // On the drawing pass `total` holds the counted height: three lines of 40 around y = 500 make
    // 120, so the first starts at 440.
    float top = y - total / 2;
    const char* p = begin;
    // An empty text counts as one line, and so does the empty end after a final line break.
    while (p <= end) {
      const char* stop = std::find(p, end, '\n');
      // Fit as many words of [p, stop) as the width allows.
      const char* lineEnd = stop;
      if (wrap > 0 && textWidth(p, stop) > wrap) {
        // `fit` ends on the last space whose text before it is within the width. If not even the
        // first word fits, the rest up to the line break stays together, so `p` still moves on.
        const char* fit = p;
        for (const char* q = p; q < stop; ++q)
          if (*q == ' ') {
            if (textWidth(p, q) > wrap) break;
            fit = q;
          }
        lineEnd = fit > p ? fit : stop;
      }
      if (pass == 0 || !draw) {
        ++lines;
      } else {
        float w = textWidth(p, lineEnd);
        line(p, lineEnd, x - w / 2, top + static_cast<float>(lines * lineHeight_) * textScale_, c);
        ++lines;
      }
      // Steps over the space or line break that ended the line, so a wrapped line does not start
      // with a blank.
      p = lineEnd < stop ? lineEnd + 1 : stop + 1;
      if (stop == end && lineEnd == stop) break;
    }
    total = static_cast<float>(lines * lineHeight_) * textScale_;
  }
  return total;
}

// Adds the ops for `o` and what is below it, depth first and parents before children, so that
// children are drawn on top. An inactive object takes its whole subtree with it. `wrap` is passed
// by value, so a card can narrow it for its own subtree alone.
void UiRenderer::collect(World& world, GameObject& o, float wrap, float cx, float cy, float scale) {
  // The on-screen joystick is the keys' and the mouse's here (the key overlay says so).
  if (!o.activeInHierarchy() || isTouchOnlyWidget(o)) return;
  // The root of the current turn has to pass even when it carries a canvas, or its turn would draw
  // nothing.
  if (auto* canvas = o.component<Canvas>(); &o != turn_ && canvas && canvas->enabled())
    return;  // its own turn
  auto* image = enabledOn<Image>(o);
  auto* raw = enabledOn<RawImage>(o);
  auto* text = enabledOn<Text>(o);
  auto* button = enabledOn<Button>(o);
  if (auto* fade = enabledOn<ScreenFade>(o)) {
    // A fade that is practically transparent gets no op. In either case the fade's children are
    // not walked.
    if (fade->color.a > 0.003f) {
      Op& op = nextOp();
      op.kind = Kind::Fade;
      op.object = &o;
      op.color = fade->color;
    }
    return;
  }
  Vec3 p = o.position();
  // From canvas units to window pixels, with y turned over. In a 1280 by 720 window the point
  // (300, 150) lands at 640 + 200 = 840 and 360 - 100 = 260.
  float px = cx + p.x * scale, py = cy - p.y * scale;
  const Picture* picture = image && image->sprite ? image->sprite.get() : nullptr;
  float alpha = image ? image->color.a : raw ? raw->color.a : 0;
  float pw = 0, ph = 0;
  // A sprite's size follows the object's own scale, while a raw texture is taken at its plain
  // size.
  if (picture) {
    pw = static_cast<float>(picture->width) * o.localScale().x * scale;
    ph = static_cast<float>(picture->height) * o.localScale().y * scale;
  } else if (raw && raw->texture) {
    pw = static_cast<float>(raw->texture->width()) * scale;
    ph = static_cast<float>(raw->texture->height()) * scale;
  }
  // Judged by the picture's own size before scaling: at least 1536 by 864. It implies a sprite,
  // and so an image, which the branch below relies on.
  bool fullScreen = picture && static_cast<float>(picture->width) >= 0.8f * kCanvasW &&
                    static_cast<float>(picture->height) >= 0.8f * kCanvasH;
  if (o.componentOfClass("MinimapDisplay") && (picture || raw)) {
    Op& op = nextOp();
    op.kind = Kind::Minimap;
    op.object = &o;
    op.w = std::max(pw, 120 * scale);
    op.h = std::max(ph, 120 * scale);
    op.x = px - op.w / 2;
    op.y = py - op.h / 2;
    // The blips as they stand after this step, in fractions of the map's range.
    auto* display = static_cast<MinimapDisplay*>(o.componentOfClass("MinimapDisplay"));
    // A range of zero or less would spoil the division, so 1 takes its place. With a range of 50,
    // a blip 25 to the right is stored as 0.5.
    float range = display->range > 0 ? display->range : 1;
    for (const MinimapDisplay::Blip& b : display->blips())
      blips_.push_back({b.right / range, b.ahead / range, b.marker->gameObject().compareTag("Chacha")});
    return;
  }
  if (fullScreen && alpha > 0) {
    // Either the object's or the picture's name can mark a blood overlay, which tints the view
    // red; other full-screen pictures darken it.
    bool blood = containsNoCase(o.name(), "blood") || containsNoCase(picture->name, "blood");
    Op& op = nextOp();
    op.kind = blood ? Kind::Blood : Kind::Cover;
    op.object = &o;
    op.color = image->color;
    op.label = picture->caption;
  } else if ((picture || raw) && alpha > 0 && !button) {
    Op& op = nextOp();
    op.kind = Kind::Card;
    op.object = &o;
    op.widget = image;
    op.color = image ? image->color : raw->color;
    // A tiny or missing picture still gets a box of 8 pixels, so that the card can be seen.
    op.w = std::max(pw, 8.0f);
    op.h = std::max(ph, 8.0f);
    op.x = px - op.w / 2;
    op.y = py - op.h / 2;
    // A card says what its picture shows when nothing on it says more.
    bool words = false;
    for (GameObject* c : o.children())
      if (c->activeInHierarchy() && enabledOn<Text>(*c)) words = true;
    // ... or, when its picture has no caption, what it is.
    if (!words) op.label = picture && !picture->caption.empty() ? picture->caption : o.name();
    // Texts on the card wrap within it, 20 canvas pixels in from either side, but at no less than
    // 200.
    wrap = std::max(op.w - 40 * scale, 200 * scale);
  }
  if (button) {
    Text* label = labelOf(o);
    Op& op = nextOp();
    op.kind = Kind::Button;
    op.object = &o;
    op.widget = button;
    op.label = label ? label->text : o.name();
    // What hangs on a button (a lock and its word) is said with its label.
    for (GameObject* c : o.children()) {
      // A nested button gets its own op below and must not be named in this label as well.
      if (!c->activeInHierarchy() || c->component<Button>()) continue;
      auto* t = enabledOn<Text>(*c);
      if (t && t != label && !t->text.empty()) {
        op.label += '\n';
        op.label += t->text;
      } else if (!t && (enabledOn<Image>(*c) || enabledOn<RawImage>(*c))) {
        // A child picture without text is told by its name: label "Level 3" with a child "Lock"
        // reads "Level 3 [Lock]".
        op.label += " [";
        op.label += c->name();
        op.label += ']';
      }
    }
    // The box grows to hold the finished label, hence measured last. At a line height of 40, two
    // lines with the wider one 100 pixels need at least 100 + 64 = 164 by 2.7 * 40 = 108.
    float tw = widestLine(op.label);
    auto lines = static_cast<float>(1 + std::count(op.label.begin(), op.label.end(), '\n'));
    op.w = std::max(pw, tw + 1.6f * static_cast<float>(lineHeight_));
    op.h = std::max(ph, (lines + 0.7f) * static_cast<float>(lineHeight_));
    op.x = px - op.w / 2;
    op.y = py - op.h / 2;
    op.color = image ? image->color : Color::white();
    // A button's own texts and pictures are drawn with it.
    for (GameObject* c : o.children())
      if (!c->component<Button>() && !c->children().empty()) collect(world, *c, wrap, cx, cy, scale);
    // Nested buttons come after the other children, so they are drawn over them.
    for (GameObject* c : o.children())
      if (c->component<Button>()) collect(world, *c, wrap, cx, cy, scale);
    // Going on would draw the button's own text a second time and walk its children again.
    return;
  }
  if (text && !text->text.empty()) {
    Op& op = nextOp();
    op.kind = Kind::Text;
    op.object = &o;
    op.widget = text;
    op.x = px;
    op.y = py;
    op.wrap = wrap;
    op.color = readable(text->color);
    // A tip or a hint that speaks of a control is told the key that does it here.
    op.label = controlHint(text->text, FrontEnd::Window);
  }
  for (GameObject* c : o.children()) collect(world, *c, wrap, cx, cy, scale);
}

void UiRenderer::markCovered() {
  // A button under a panel drawn above it cannot be reached (the menu behind the exit popup):
  // the panel takes the click, as on the phone. Which panel covers which button is the
  // interface's own answer, the same for every front end and the replays.
  for (size_t i = 0; i < opCount_; ++i) {
    Op& b = ops_[i];
    // `order_` must belong to this layout. A covered button is still drawn, dimmed, but gets no
    // key and can't be pressed.
    if (b.kind == Kind::Button) b.hidden = static_cast<Button*>(b.widget)->coveredBy(order_) != nullptr;
  }
}

void UiRenderer::drawMinimap(const Op& op) {
  fill(op.x, op.y, op.w, op.h, {0.05f, 0.06f, 0.08f, 0.78f});
  frame(op.x, op.y, op.w, op.h, 2, {0.5f, 0.5f, 0.55f, 0.9f});
  float mx = op.x + op.w / 2, my = op.y + op.h / 2;
  for (const Blip& b : blips_) {
    // Ahead is up, so it is subtracted. On a map 240 wide, `right` = 0.5 lies 0.5 * (120 - 6) = 57
    // pixels from the middle.
    float bx = mx + b.right * (op.w / 2 - 6), by = my - b.ahead * (op.h / 2 - 6);
    // What is out of range is left out, not pinned to the edge: on that map 1.0 lands at 114,
    // within the limit of 117, while 1.1 lands at 125 and is skipped.
    if (bx < op.x + 3 || bx > op.x + op.w - 3 || by < op.y + 3 || by > op.y + op.h - 3) continue;
    Color c = b.neighbour ? Color{0.95f, 0.15f, 0.1f, 1} : Color{1, 0.8f, 0.3f, 1};
    fill(bx - 4, by - 4, 8, 8, c);
  }
  // The map turns with the player: he always looks up it.
  fill(mx - 4, my - 4, 8, 8, {0.3f, 0.8f, 1, 1});
  fill(mx - 2, my - 12, 4, 8, {0.3f, 0.8f, 1, 1});
}

static Color awarenessTone(Awareness::Level level) {
  switch (level) {
    case Awareness::Near:
      return {1, 0.78f, 0.25f, 1};
    case Awareness::Noticed:
    case Awareness::Chasing:
    case Awareness::Caught:
      return {1, 0.22f, 0.12f, 1};
    case Awareness::LostYou:
      return {1, 0.55f, 0.2f, 1};
    default:
      return {0.62f, 0.7f, 0.62f, 1};
  }
}

// Shows what `readAside` stored. Lengths are multiples of the line height, so the whole block
// grows with the font and the window.
void UiRenderer::drawAside(float W, float H) {
  float lh = static_cast<float>(lineHeight_);
  const Awareness& a = aside_.awareness;
  // The neighbour's awareness, top left under the phone's own controls: four steps filled as he
  // comes nearer to chasing, its word beside them, and below them how the player stands.
  if (a.level != Awareness::Absent) {
    Color tone = awarenessTone(a.level);
    std::string_view word = awarenessLabel(a.level);
    float seg = 0.9f * lh, gap = 0.2f * lh, x = 0.5f * lh, y = 2.6f * lh;
    // The last step has no gap after it: four steps take 4 * 1.1 - 0.2 = 4.2 line heights.
    float meterW = kAwarenessSteps * (seg + gap) - gap;
    float wordW = textWidth(word.data(), word.data() + word.size());
    fill(x - 0.3f * lh, y - 0.3f * lh, meterW + wordW + 1.4f * lh, 1.4f * lh, {0.02f, 0.02f, 0.03f, 0.7f});
    for (int i = 0; i < kAwarenessSteps; ++i) {
      float sx = x + static_cast<float>(i) * (seg + gap);
      if (i < awarenessFill(a.level))
        fill(sx, y + 0.15f * lh, seg, 0.5f * lh, tone);
      else
        frame(sx, y + 0.15f * lh, seg, 0.5f * lh, 1, {tone.r, tone.g, tone.b, 0.5f});
    }
    line(word.data(), word.data() + word.size(), x + meterW + 0.5f * lh, y - 0.1f * lh, tone);
    if (!aside_.stance.empty()) {
      const std::string& st = aside_.stance;
      float sw = textWidth(st.data(), st.data() + st.size());
      fill(x - 0.3f * lh, y + 1.1f * lh, sw + 0.6f * lh, 1.2f * lh, {0.02f, 0.02f, 0.03f, 0.7f});
      line(st.data(), st.data() + st.size(), x, y + 1.15f * lh, {0.55f, 0.9f, 0.6f, 1});
    }
  }
  // Why the catch happened, over the failed screen's top.
  if (!aside_.caught.empty()) {
    float w = std::min(W - 2 * lh,
                       textWidth(aside_.caught.data(), aside_.caught.data() + aside_.caught.size()) + 2 * lh);
    // Measured before it is drawn, because the box behind has to be sized and filled first.
    float h = textBlock(aside_.caught, W / 2, 0, w - lh, {}, false) + 0.6f * lh;
    fill((W - w) / 2, 0.06f * H, w, h, {0.12f, 0.01f, 0.01f, 0.85f});
    textBlock(aside_.caught, W / 2, 0.06f * H + h / 2, w - lh, {1, 0.45f, 0.35f, 1});
  }
  // The sounds' captions, newest on top, low in the middle of the screen; the back key's hint
  // above them.
  float bottom = H - 2.2f * lh;
  // Boxes stack upwards from `bottom`, so the list is walked from its end and its first caption
  // finishes on top.
  for (auto it = aside_.captions.rbegin(); it != aside_.captions.rend(); ++it) {
    float w = std::min(W - 2 * lh, textWidth(it->data(), it->data() + it->size()) + 1.2f * lh);
    fill((W - w) / 2, bottom - 1.15f * lh, w, 1.15f * lh, {0, 0, 0, 0.62f});
    textBlock(*it, W / 2, bottom - 0.575f * lh, 0, {0.96f, 0.95f, 0.9f, 1});
    bottom -= 1.25f * lh;
  }
  // `bottom` is where the captions left it, so without captions the hint takes the lowest place.
  if (aside_.backAgain) {
    const std::string_view t = kBackAgainHint;
    float w = textWidth(t.data(), t.data() + t.size()) + 1.2f * lh;
    fill((W - w) / 2, bottom - 1.15f * lh, w, 1.15f * lh, {0.1f, 0.08f, 0.02f, 0.8f});
    line(t.data(), t.data() + t.size(), (W - w) / 2 + 0.6f * lh, bottom - 1.1f * lh, {1, 0.82f, 0.4f, 1});
  }
}

void UiRenderer::drawHelp(int width, int height) {
  // The screen's keys from the one table every front end and the README draw from.
  auto keys = keyBindings(keyScreen_, FrontEnd::Window);
  float lh = static_cast<float>(lineHeight_);
  float keyW = 0, doesW = 0;
  for (const KeyBinding& k : keys) {
    keyW = std::max(keyW, textWidth(k.keys.data(), k.keys.data() + k.keys.size()));
    doesW = std::max(doesW, textWidth(k.does.data(), k.does.data() + k.does.size()));
  }
  float w = std::min(static_cast<float>(width) - 2 * lh, keyW + doesW + 3 * lh);
  // Ten keys make 14.2 line heights: the title at 0.5, rows from 2 to 12, and the closing line at
  // 12.7.
  float h = (static_cast<float>(keys.size()) + 4.2f) * lh;
  // A list taller than the window starts at its top edge, so the title stays in view.
  float x = (static_cast<float>(width) - w) / 2, y = std::max(0.0f, (static_cast<float>(height) - h) / 2);
  fill(x, y, w, h, {0.02f, 0.02f, 0.03f, 0.92f});
  frame(x, y, w, h, 2, {0.8f, 0.75f, 0.6f, 1});
  std::string_view title = keyScreen_ == KeyScreen::Level   ? "Keys in play"
                           : keyScreen_ == KeyScreen::Popup ? "Keys of this popup"
                                                            : "Keys";
  line(title.data(), title.data() + title.size(), x + lh, y + 0.5f * lh, {1, 0.85f, 0.5f, 1});
  float row = y + 2 * lh;
  for (const KeyBinding& k : keys) {
    line(k.keys.data(), k.keys.data() + k.keys.size(), x + lh, row, {1, 0.8f, 0.4f, 1});
    line(k.does.data(), k.does.data() + k.does.size(), x + 2 * lh + keyW, row, {0.92f, 0.9f, 0.85f, 1});
    row += lh;
  }
  static constexpr std::string_view kBack = "F1 or Esc: back to the game";
  line(kBack.data(), kBack.data() + kBack.size(), x + lh, y + h - 1.5f * lh, {0.7f, 0.68f, 0.6f, 1});
}

// Takes a snapshot of the world for `drawAside`. Call it each frame even with captions off, since
// the sound cues are brought up to date here.
void UiRenderer::readAside(World& world, double now, bool captions) {
  aside_.awareness = readAwareness(world);
  aside_.stance = playerStance(world);
  aside_.caught = whyCaught(world);
  if (!aside_.caught.empty()) aside_.caught = "Caught: " + aside_.caught + ".";
  aside_.backAgain = backAgainPending(world);
  // The cues follow every sound whether or not they are shown, so that switching them on shows
  // what sounds now.
  cues_.update(world, now);
  aside_.captions.clear();
  if (captions) aside_.captions = cues_.lines();
  // A few at once: more would cover the view.
  if (aside_.captions.size() > 3) aside_.captions.resize(3);
}

// Rebuilds the op list for a window of this size; `draw` should be given the same one. A window
// without area returns early and leaves the previous list as it was.
void UiRenderer::layout(World& world, int width, int height) {
  if (width <= 0 || height <= 0) return;
  float scale = static_cast<float>(height) / kCanvasH;
  // At 720 pixels high 34 * 0.667 = 22.7 rounds to 23. At 300 high it would be 9, and the floor of
  // 10 keeps it readable.
  int wanted = std::max(10, static_cast<int>(std::lround(kTextSize * scale)));
  if (wanted != fontSize_) {
    std::string error;
    buildAtlas(wanted, &error);  // keeps the old atlas when the new one cannot be made
  }
  width_ = width;
  height_ = height;
  opCount_ = 0;
  blips_.clear();
  float cx = static_cast<float>(width) / 2, cy = static_cast<float>(height) / 2;
  // In a 1280 by 720 window this is the smaller of 1240 and 1000. Cards narrow it further for what
  // lies on them.
  float wrap = std::min(static_cast<float>(width) - 40, 1500 * scale);
  // In the interface's order of drawing: each turn's root with its subtree, the canvases below
  // it left for their own turns.
  roots_ = drawingRoots(world);
  order_ = drawingOrder(world);
  keyScreen_ = hush::keyScreen(world);
  for (GameObject* root : roots_) {
    // `collect` compares against this to tell the turn's own root from a canvas nested in it, so
    // it is set before the walk.
    turn_ = root;
    collect(world, *root, wrap, cx, cy, scale);
  }
  // Compares buttons pair by pair, so it has to wait until the last root has been collected.
  fitRows();
  markCovered();
}

// Builds the vertex list in painting order, back to front, and refills `buttons_` with where the
// buttons stand in this frame. GL is not touched until the list is complete.
void UiRenderer::draw(int width, int height, const UiOptions& options) {
  drawCalls_ = 0;
  if (width <= 0 || height <= 0) return;
  float scale = static_cast<float>(height) / kCanvasH;
  vertices_.clear();
  buttons_.clear();
  static const char kKeys[] = "1234567890";
  int pressables = 0;
  // Changes four times a second: true from 0 to 0.25, false from 0.25 to 0.5.
  bool blink = static_cast<long long>(options.realTime * 4) % 2 == 0;
  float W = static_cast<float>(width), H = static_cast<float>(height);
  // Fades darken the view under every panel, as on the terminal.
  for (size_t i = 0; i < opCount_; ++i)
    if (ops_[i].kind == Kind::Fade) fill(0, 0, W, H, ops_[i].color);
  // The minimap sits under the rest of the interface, as on the terminal.
  for (size_t i = 0; i < opCount_; ++i)
    if (ops_[i].kind == Kind::Minimap) drawMinimap(ops_[i]);
  for (size_t i = 0; i < opCount_; ++i) {
    const Op& op = ops_[i];
    switch (op.kind) {
      case Kind::Fade:
        break;
      case Kind::Cover: {
        Color c = op.color;
        // The picture itself is not drawn: a near-black wash with a hint of its colour stands for
        // it, with the caption low on the screen.
        fill(0, 0, W, H, {c.r * 0.08f, c.g * 0.08f, c.b * 0.1f, std::min(1.0f, c.a)});
        if (!op.label.empty()) textBlock(op.label, W / 2, H * 0.8f, W * 0.7f, {0.8f, 0.78f, 0.72f, c.a});
        break;
      }
      case Kind::Blood:
        fill(0, 0, W, H, {0.55f, 0.0f, 0.0f, 0.6f * op.color.a});
        break;
      case Kind::Card: {
        Color c = op.color;
        fill(op.x, op.y, op.w, op.h,
             {0.06f + 0.1f * c.r, 0.06f + 0.1f * c.g, 0.07f + 0.1f * c.b, std::min(1.0f, 1.1f * c.a)});
        float t = std::max(1.0f, std::round(2 * scale));
        frame(op.x, op.y, op.w, op.h, t, {0.35f + 0.3f * c.r, 0.33f + 0.3f * c.g, 0.3f + 0.3f * c.b, c.a});
        // A caption needs a card at least one line high and three line heights wide; smaller ones
        // stay plain.
        if (!op.label.empty() && op.h >= static_cast<float>(lineHeight_) &&
            op.w >= 3.0f * static_cast<float>(lineHeight_))
          textBlock(op.label, op.x + op.w / 2, op.y + op.h / 2, std::max(op.w - 30 * scale, 120.0f),
                    {0.75f, 0.73f, 0.68f, c.a});
        break;
      }
      case Kind::Text: {
        const auto* text = static_cast<const Text*>(op.widget);
        float h = textBlock(text->text, op.x, op.y, op.wrap, op.color);
        if (!op.label.empty()) {
          float lh = static_cast<float>(lineHeight_);
          float hintH = textBlock(op.label, op.x, 0, op.wrap, {}, false);
          // Both blocks are centred on their y. With lines of 40, a two-line text and a one-line
          // hint, the hint's centre is 40 + 10 + 20 = 70 below the text's.
          textBlock(op.label, op.x, op.y + h / 2 + 0.25f * lh + hintH / 2, op.wrap,
                    {1, 0.78f, 0.35f, op.color.a});
        }
        break;
      }
      case Kind::Minimap:
        break;
      case Kind::Button: {
        auto* b = static_cast<Button*>(op.widget);
        UiButton spot;
        spot.button = Ref<Button>(b);
        spot.x = op.x;
        spot.y = op.y;
        spot.w = op.w;
        spot.h = op.h;
        spot.pressable = b->interactable && !op.hidden;
        int index = -1;
        if (spot.pressable) {
          // Numbers count pressable buttons alone, in drawing order, and `options.focus` is such a
          // number. The first nine get keys 1 to 9, the tenth 0, and later ones none.
          index = pressables++;
          spot.key = index < 10 ? kKeys[index] : 0;
        }
        bool hover = spot.pressable && spot.contains(options.mouseX, options.mouseY);
        bool focus = spot.pressable && index == options.focus;
        float dim = spot.pressable ? 1.0f : 0.45f;
        fill(op.x, op.y, op.w, op.h, {0.13f * dim + (hover ? 0.08f : 0), 0.13f * dim, 0.15f * dim, 0.88f});
        // The focus wins over the mouse's hover, so the button chosen by keys stays marked under
        // the pointer.
        Color edge = focus   ? Color{1, 0.82f, 0.35f, 1}
                     : hover ? Color{0.9f, 0.88f, 0.8f, 1}
                             : Color{0.45f * dim, 0.43f * dim, 0.4f * dim, 1};
        float t = focus ? std::max(2.0f, std::round(4 * scale)) : std::max(1.0f, std::round(2 * scale));
        if (focus && !blink) edge.a = 0.7f;
        frame(op.x, op.y, op.w, op.h, t, edge);
        Color ink = spot.pressable ? Color{0.95f, 0.93f, 0.88f, 1} : Color{0.55f, 0.53f, 0.5f, 1};
        // A label wider than its button (a narrowed row) is drawn smaller.
        float room = op.w - 0.5f * static_cast<float>(lineHeight_), widest = widestLine(op.label);
        // A label 200 wide with room for 150 is drawn at 0.75, and at no less than half size.
        // `widest` was measured at scale 1, which the factor depends on.
        textScale_ = widest > room && widest > 0 ? std::max(0.5f, room / widest) : 1.0f;
        textBlock(op.label, op.x + op.w / 2, op.y + op.h / 2, 0, ink);
        // Put back at once: the scale is shared by measuring and drawing, so the key digit and
        // later texts would shrink too.
        textScale_ = 1;
        if (spot.key) {
          char k[2] = {spot.key, 0};
          line(k, k + 1, op.x + 0.3f * static_cast<float>(lineHeight_),
               op.y + 0.1f * static_cast<float>(lineHeight_), {1, 0.8f, 0.4f, 0.85f});
        }
        // Recorded whether pressable or not, in the order drawn; `pressable` tells them apart.
        buttons_.push_back(spot);
        break;
      }
    }
  }
  if (!options.note.empty()) {
    float w = textWidth(options.note.data(), options.note.data() + options.note.size());
    line(options.note.data(), options.note.data() + options.note.size(), 12,
         H - 1.3f * static_cast<float>(lineHeight_), {0.7f, 0.68f, 0.6f, 0.85f});
    (void)w;
  }
  // Drawn after the widgets and before the help, because later quads cover earlier ones.
  drawAside(W, H);
  if (options.help) drawHelp(width, height);

  if (vertices_.empty()) return;
  glViewport(0, 0, width, height);
  // Order alone decides what is on top, so the depth test must be off. With culling off, the
  // winding of the triangles does not matter.
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glUseProgram(program_);
  glUniform2f(uScreen_, W, H);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, atlas_);
  glBindVertexArray(vao_);
  glBindBuffer(GL_ARRAY_BUFFER, buffer_);
  size_t bytes = vertices_.size() * sizeof(float);
  if (bytes > bufferCapacity_) {
    // Grows to twice the need and at least 1 MiB, so a slowly growing interface seldom
    // reallocates: 400000 bytes get 1048576, 600000 get 1200000.
    bufferCapacity_ = std::max(bytes * 2, static_cast<size_t>(1) << 20);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bufferCapacity_), nullptr, GL_STREAM_DRAW);
  }
  glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), vertices_.data());
  glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(vertices_.size() / 8));
  ++drawCalls_;
  glBindVertexArray(0);
  // Blending is switched off again, but the depth test and culling stay off: a pass that follows
  // has to enable what it needs.
  glDisable(GL_BLEND);
}

}  // namespace hush
