#include "app/terminal/panel_view.h"

#include "app/frontend/button_roles.h"
#include "app/frontend/widgets.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "platform/fps_kit.h"
#include "platform/minimap.h"
#include "platform/rendering.h"

namespace hush {

namespace {
constexpr int kMinimapW = 23, kMinimapH = 11;
// Pictures smaller than this on the terminal are badges (a lock, an icon): shown by name.
constexpr int kBadgeW = 6, kBadgeH = 3;

bool containsNoCase(const std::string& s, const char* what) {
  std::string low(s);
  for (char& c : low) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return low.find(what) != std::string::npos;
}

bool overlaps(int ax, int aw, int bx, int bw) { return ax < bx + bw && bx < ax + aw; }
}  // namespace

int CanvasFrame::col(float cx) const {
  return x + w / 2 + static_cast<int>(std::lround(cx * static_cast<float>(w) / kWidth));
}
int CanvasFrame::row(float cy) const {
  return y + h / 2 - static_cast<int>(std::lround(cy * static_cast<float>(h) / kHeight));
}

std::vector<std::string> wrapText(const std::string& text, int width) {
  std::vector<std::string> out;
  width = std::max(width, 8);
  size_t start = 0;
  while (start <= text.size()) {
    size_t nl = text.find('\n', start);
    std::string line = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    for (char& c : line)
      if (c == '\t' || c == '\r') c = ' ';
    while (static_cast<int>(line.size()) > width) {
      size_t cut = line.rfind(' ', static_cast<size_t>(width));
      if (cut == std::string::npos || cut == 0) cut = static_cast<size_t>(width);
      out.push_back(line.substr(0, cut));
      line = line.substr(cut < line.size() && line[cut] == ' ' ? cut + 1 : cut);
    }
    out.push_back(line);
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return out;
}

void PanelView::addText(GameObject& o, const std::string& text, const CanvasFrame& frame, int group, int wrap,
                        OpKind kind, Component* widget) {
  Op op = makeOp(kind, &o, widget);
  op.group = group;
  op.lines = kind == OpKind::Text ? wrapText(text, wrap) : std::vector<std::string>{text};
  int width = 0;
  for (auto& l : op.lines) width = std::max(width, static_cast<int>(l.size()));
  if (kind == OpKind::Button) width += 4;  // "[k] " or "(  )" around the label
  op.w = width;
  op.h = static_cast<int>(op.lines.size());
  Vec3 p = o.position();
  op.x = frame.col(p.x) - width / 2;
  op.y = frame.row(p.y) - (op.h - 1) / 2;
  ops_.push_back(std::move(op));
}

void PanelView::collect(World& world, GameObject& o, const CanvasFrame& frame, int group, int wrap) {
  if (!o.activeInHierarchy() || isTouchOnlyWidget(o)) return;
  auto* image = enabledOn<Image>(o);
  auto* raw = enabledOn<RawImage>(o);
  auto* text = enabledOn<Text>(o);
  auto* button = enabledOn<Button>(o);

  if (auto* fade = enabledOn<ScreenFade>(o)) {
    // A fade covers the screen in its colour: dark enough hides the view, less dims it.
    float a = fade->color.a;
    if (a >= 0.15f) {
      ops_.push_back(makeOp(a >= 0.7f ? OpKind::Cover : OpKind::Dim, &o));
      ops_.back().fade = true;
    }
    return;
  }
  const Picture* picture = image && image->sprite ? image->sprite.get() : nullptr;
  float alpha = image ? image->color.a : raw ? raw->color.a : 0;
  int pw = 0, ph = 0;
  if (picture) {
    pw = static_cast<int>(std::lround(picture->width * o.localScale().x * frame.w / CanvasFrame::kWidth));
    ph = static_cast<int>(std::lround(picture->height * o.localScale().y * frame.h / CanvasFrame::kHeight));
  } else if (raw && raw->texture) {
    pw = static_cast<int>(std::lround(raw->texture->width() * frame.w / CanvasFrame::kWidth));
    ph = static_cast<int>(std::lround(raw->texture->height() * frame.h / CanvasFrame::kHeight));
  }
  Vec3 p = o.position();
  int cx = frame.col(p.x), cy = frame.row(p.y);
  if (o.componentOfClass("MinimapDisplay") && (picture || raw)) {
    Op op = makeOp(OpKind::Minimap, &o);
    op.w = std::max(pw, kMinimapW);
    op.h = std::max(ph, kMinimapH);
    op.x = std::clamp(cx - op.w / 2, frame.x, std::max(frame.x, frame.x + frame.w - op.w));
    op.y = std::clamp(cy - op.h / 2, frame.y, std::max(frame.y, frame.y + frame.h - op.h));
    ops_.push_back(std::move(op));
    return;  // the map draws its own contents
  }
  bool fullScreen = picture && picture->width >= 0.8f * CanvasFrame::kWidth &&
                    picture->height >= 0.8f * CanvasFrame::kHeight;
  if (fullScreen && alpha > 0) {
    bool blood = containsNoCase(o.name(), "blood") || containsNoCase(picture->name, "blood");
    ops_.push_back(makeOp(blood ? OpKind::Blood : alpha >= 0.5f ? OpKind::Cover : OpKind::Dim, &o));
  } else if ((picture || raw) && alpha > 0) {
    if (pw < kBadgeW && ph < kBadgeH && !button) {
      addText(o, "[" + o.name() + "]", frame, group, wrap, OpKind::Tag, image);
    } else {
      Op op = makeOp(OpKind::Box, &o, image);
      op.w = std::max(pw, 4);
      op.h = std::max(ph, 3);
      op.x = cx - op.w / 2;
      op.y = cy - op.h / 2;
      op.group = static_cast<int>(ops_.size());
      group = op.group;
      wrap = std::max(op.w - 4, 24);
      ops_.push_back(std::move(op));
    }
  }
  std::vector<const GameObject*> folded;
  if (button) {
    Text* label = labelOf(o);
    std::string shown = label ? label->text : o.name();
    // What hangs on a button (a lock and its word) is said with its label, not drawn on top.
    for (GameObject* c : o.children()) {
      if (!c->activeInHierarchy() || c->component<Button>()) continue;
      auto* t = enabledOn<Text>(*c);
      if (t && t == label) {
        folded.push_back(c);
        continue;
      }
      if (t && !t->text.empty()) {
        shown += " " + t->text;
        folded.push_back(c);
      } else if (enabledOn<Image>(*c) || enabledOn<RawImage>(*c)) {
        shown += " [" + c->name() + "]";
        folded.push_back(c);
      }
    }
    addText(o, shown, frame, group, wrap, OpKind::Button, button);
  } else if (text) {
    addText(o, text->text, frame, group, wrap, OpKind::Text, text);
  }
  for (GameObject* c : o.children()) {
    if (std::find(folded.begin(), folded.end(), c) != folded.end() && c->children().empty()) continue;
    // A canvas below is drawn in its own turn of the interface's order.
    if (auto* canvas = c->component<Canvas>(); canvas && canvas->enabled()) continue;
    collect(world, *c, frame, group, wrap);
  }
}

bool PanelView::isItem(const Op& op) {
  return op.kind == OpKind::Text || op.kind == OpKind::Button || op.kind == OpKind::Tag;
}

void PanelView::layoutRows(const CanvasFrame& frame) {
  // Items placed side by side on the canvas (a row of level buttons) keep to their row as long as
  // it fits: packed left to right with a space between, centred where they were, and wrapped
  // onto the next line when the terminal is too narrow for them all.
  std::vector<size_t> row;
  std::vector<bool> done(ops_.size(), false);
  for (size_t i = 0; i < ops_.size(); ++i) {
    if (done[i] || !isItem(ops_[i])) continue;
    row.clear();
    for (size_t j = i; j < ops_.size(); ++j)
      if (!done[j] && isItem(ops_[j]) && ops_[j].group == ops_[i].group && ops_[j].y == ops_[i].y &&
          ops_[j].h == 1)
        row.push_back(j);
    for (size_t j : row) done[j] = true;
    if (row.size() < 2) continue;
    std::sort(row.begin(), row.end(), [&](size_t a, size_t b) { return ops_[a].x < ops_[b].x; });
    bool crowded = false;
    for (size_t k = 1; k < row.size(); ++k)
      crowded = crowded || ops_[row[k]].x <= ops_[row[k - 1]].x + ops_[row[k - 1]].w;
    if (!crowded) continue;
    int centre = (ops_[row.front()].x + ops_[row.back()].x + ops_[row.back()].w) / 2;
    size_t k = 0;
    for (int line = 0; k < row.size(); ++line) {
      size_t first = k;
      int width = ops_[row[k++]].w;
      while (k < row.size() && width + 1 + ops_[row[k]].w <= frame.w) width += 1 + ops_[row[k++]].w;
      int x = std::clamp(centre - width / 2, frame.x, std::max(frame.x, frame.x + frame.w - width));
      for (size_t m = first; m < k; ++m) {
        ops_[row[m]].x = x;
        ops_[row[m]].y += line;
        x += ops_[row[m]].w + 1;
      }
    }
  }
}

void PanelView::layoutGroups(const CanvasFrame& frame) {
  layoutRows(frame);
  // Within each box, later items that would still overlap earlier ones move down below them.
  for (size_t i = 0; i < ops_.size(); ++i) {
    Op& a = ops_[i];
    if (!isItem(a)) continue;
    a.x = std::clamp(a.x, frame.x, std::max(frame.x, frame.x + frame.w - a.w));
    for (int pass = 0; pass < 8; ++pass) {
      bool moved = false;
      for (size_t j = 0; j < i; ++j) {
        const Op& b = ops_[j];
        if (b.group != a.group || !isItem(b)) continue;
        if (overlaps(a.x, a.w, b.x, b.w) && overlaps(a.y, a.h, b.y, b.h)) {
          a.y = b.y + b.h;
          moved = true;
        }
      }
      if (!moved) break;
    }
  }
  for (size_t i = 0; i < ops_.size(); ++i) {
    Op& box = ops_[i];
    if (box.kind != OpKind::Box) continue;
    int x0 = box.x, y0 = box.y, x1 = box.x + box.w, y1 = box.y + box.h;
    bool any = false;
    for (const Op& item : ops_) {
      if (item.group != static_cast<int>(i) || &item == &box) continue;
      if (item.kind == OpKind::Box || item.kind == OpKind::Minimap) continue;
      any = true;
      x0 = std::min(x0, item.x - 2);
      x1 = std::max(x1, item.x + item.w + 2);
      y0 = std::min(y0, item.y - 1);
      y1 = std::max(y1, item.y + item.h + 1);
    }
    if (!any) {
      // An empty box says what it shows, or else what it is.
      const auto* image = box.object->component<Image>();
      const Picture* picture = image && image->sprite ? image->sprite.get() : nullptr;
      if (picture && !picture->caption.empty())
        box.lines = wrapText(picture->caption, std::max(box.w - 4, 12));
      else
        box.lines = {box.object->name()};
    }
    box.x = std::max(frame.x, x0);
    box.y = std::max(frame.y, y0);
    box.w = std::min(frame.x + frame.w, x1) - box.x;
    box.h = std::min(frame.y + frame.h, y1) - box.y;
  }
}

void PanelView::drawMinimap(World& world, const Op& op, Screen& screen) {
  (void)world;
  screen.box(op.x, op.y, op.w, op.h, Style::Panel, Style::Panel);
  screen.text(op.x + 2, op.y, " map ", Style::PanelTitle);
  auto* display = static_cast<MinimapDisplay*>(op.object->componentOfClass("MinimapDisplay"));
  if (!display) return;
  int cx = op.x + op.w / 2, cy = op.y + op.h / 2;
  float halfCols = static_cast<float>(op.w / 2 - 1), halfRows = static_cast<float>(op.h / 2 - 1);
  float range = display->range > 0 ? display->range : 1;
  for (const MinimapDisplay::Blip& b : display->blips()) {
    int c = cx + static_cast<int>(std::lround(b.right / range * halfCols));
    int r = cy - static_cast<int>(std::lround(b.ahead / range * halfRows));
    if (c <= op.x || c >= op.x + op.w - 1 || r <= op.y || r >= op.y + op.h - 1) continue;
    bool chacha = b.marker->gameObject().compareTag("Chacha");
    screen.put(c, r, chacha ? 'N' : '*', chacha ? Style::Neighbour : Style::Destination);
  }
  // The map turns with the player: he always looks up it.
  screen.put(cx, cy, '@', Style::Player);
  screen.put(cx, cy - 1, '^', Style::Player);
}

void PanelView::draw(World& world, const CanvasFrame& frame, Screen& screen, bool blink, int focus,
                     std::vector<ButtonSpot>* buttons) {
  ops_.clear();
  covered_ = false;
  for (GameObject* root : drawingRoots(world)) collect(world, *root, frame, -1, std::max(24, frame.w - 8));
  layoutGroups(frame);
  buttons->clear();
  int pressables = 0;
  static const char kKeys[] = "1234567890";
  // The minimap sits under the rest of the interface: on a small terminal it is drawn larger
  // than on the phone and would hide the buttons next to it.
  // Fades darken the view, under every panel: a fade left black by a game that froze during it
  // (the opening cutscene ends on the paused objective panel) must not hide the panel.
  for (const Op& op : ops_)
    if (op.fade) {
      if (op.kind == OpKind::Cover)
        screen.fill(frame.x, frame.y, frame.w, frame.h, ' ', Style::Plain);
      else
        screen.restyle(frame.x, frame.y, frame.w, frame.h, Style::Dim);
      covered_ = true;
    }
  for (const Op& op : ops_)
    if (op.kind == OpKind::Minimap) drawMinimap(world, op, screen);
  // A button under a panel drawn above it (the menu behind the exit popup) cannot be reached, as
  // on the phone, where the panel takes the touch: it gets no key and no click. Which panel
  // covers which button is the interface's own answer, the same for every front end and replay.
  std::vector<bool> hidden(ops_.size(), false);
  const std::vector<GameObject*> order = drawingOrder(world);
  for (size_t i = 0; i < ops_.size(); ++i)
    if (ops_[i].kind == OpKind::Button)
      hidden[i] = static_cast<Button*>(ops_[i].widget)->coveredBy(order) != nullptr;
  for (size_t i = 0; i < ops_.size(); ++i) {
    const Op& op = ops_[i];
    if (hidden[i] || op.fade) continue;
    switch (op.kind) {
      case OpKind::Cover:
        screen.fill(frame.x, frame.y, frame.w, frame.h, ' ', Style::Plain);
        covered_ = true;
        break;
      case OpKind::Dim:
        screen.restyle(frame.x, frame.y, frame.w, frame.h, Style::Dim);
        covered_ = true;
        break;
      case OpKind::Blood:
        if (blink) screen.restyle(frame.x, frame.y, frame.w, frame.h, Style::Blood);
        break;
      case OpKind::Box:
        screen.box(op.x, op.y, op.w, op.h, Style::Panel, Style::Panel);
        for (size_t i = 0; i < op.lines.size(); ++i) {
          const std::string& line = op.lines[i];
          int y = op.y + op.h / 2 - static_cast<int>(op.lines.size()) / 2 + static_cast<int>(i);
          screen.text(op.x + std::max(1, (op.w - static_cast<int>(line.size())) / 2), y, line, Style::Dim);
        }
        break;
      case OpKind::Minimap:
        break;
      case OpKind::Text:
      case OpKind::Tag: {
        Style style = op.kind == OpKind::Tag ? Style::Dim : op.group >= 0 ? Style::PanelTitle : Style::Status;
        for (size_t i = 0; i < op.lines.size(); ++i) {
          const std::string& l = op.lines[i];
          screen.text(op.x + (op.w - static_cast<int>(l.size())) / 2, op.y + static_cast<int>(i), l, style);
        }
        break;
      }
      case OpKind::Button: {
        auto* b = static_cast<Button*>(op.widget);
        ButtonSpot spot;
        spot.button = Ref<Button>(b);
        spot.label = op.lines[0];
        spot.pressable = b->interactable;
        std::string shown;
        Style style = Style::ButtonLocked;
        if (spot.pressable) {
          int index = pressables++;
          spot.key = index < 10 ? kKeys[index] : 0;
          shown = std::string("[") + (spot.key ? spot.key : ' ') + "] " + spot.label;
          style = index == focus ? Style::ButtonFocus : Style::Button;
        } else {
          shown = "( " + spot.label + " )";
        }
        int x = op.x + (op.w - static_cast<int>(shown.size())) / 2;
        screen.text(x, op.y, shown, style);
        spot.x = x;
        spot.y = op.y;
        spot.w = static_cast<int>(shown.size());
        buttons->push_back(std::move(spot));
        break;
      }
    }
  }
}

}  // namespace hush
