#include "app/terminal/game_view.h"

#include <cstdio>

#include "app/terminal/perception_view.h"
#include "platform/fps_kit.h"

namespace hush {

namespace {
GameObject* cameraIn(GameObject& o) {
  if (!o.activeInHierarchy()) return nullptr;
  const std::string& n = o.name();
  if (n.size() >= 6 && n.compare(n.size() - 6, 6, "Camera") == 0) return &o;
  for (GameObject* c : o.children())
    if (GameObject* found = cameraIn(*c)) return found;
  return nullptr;
}
}  // namespace

// The first switched-on object whose name ends in "Camera".
GameObject* GameView::activeCamera(World& world) {
  for (GameObject* r : world.roots())
    if (GameObject* c = cameraIn(*r)) return c;
  return nullptr;
}

int GameView::pressableCount() const {
  int n = 0;
  for (const ButtonSpot& b : buttons_) n += b.pressable;
  return n;
}

void GameView::sceneChanged() {
  map_.reset();
  cues_.reset();
}

std::string GameView::helpLine(int width, bool inLevel) {
  // The widest that fits: terminals of 80 columns get the short form.
  static const char* const kLevel[] = {
      "W/S,Up/Down walk  Shift-W/S walk on  A/D,Left/Right turn  Q/E look 45  Z/X sidestep  R run on/off  "
      "C crouch  1-9 buttons  Tab+Enter  click  Esc back  V perception  ^C quit",
      "WS walk  AD turn  QE look  ZX side  R run on/off  C crouch  1-9/Tab/Enter  Esc back  V debug",
      "WS walk AD turn QE look ZX side R run C crouch 1-9 Tab Enter Esc=back V=debug"};
  static const char* const kMenu[] = {
      "1-9 press a button  Tab pick, Enter press  mouse click  Esc back  V perception  ^C quit",
      "1-9 buttons  Tab/Enter  click  Esc back  V debug  ^C quit"};
  if (inLevel) {
    for (const char* s : kLevel)
      if (static_cast<int>(std::string_view(s).size()) <= width) return s;
    return kLevel[2];
  }
  for (const char* s : kMenu)
    if (static_cast<int>(std::string_view(s).size()) <= width) return s;
  return kMenu[1];
}

void GameView::draw(World& world, Screen& screen, const Options& options) {
  // Only the debug view reads the frame's debug lines; without it the game need not keep them.
  world.debugDraw().setWanted(options.debug);
  screen.clear();
  int w = screen.width(), h = screen.height();
  if (w < kMinWidth || h < kMinHeight) {
    char msg[96];
    std::snprintf(msg, sizeof msg, "Terminal too small: %dx%d, the game needs %dx%d.", w, h, kMinWidth,
                  kMinHeight);
    screen.text(0, h / 2, msg, Style::Status);
    screen.text(0, h / 2 + 1, "Make the window larger, or press Ctrl-C to quit.", Style::Plain);
    buttons_.clear();
    return;
  }
  bool blink = static_cast<long long>(options.realTime * 4) % 2 == 0;
  cues_.update(world, options.realTime);

  MapFrame frame;
  frame.x = 0;
  frame.y = 1;
  frame.w = w;
  frame.h = h - 3;
  // Centred on the player; while a cutscene has him switched off, on the camera that shows it,
  // which is his eyes there.
  GameObject* player = findTagged(world, "Player");
  GameObject* figure = player ? player : activeCamera(world);
  if (figure) {
    frame.centreX = figure->position().x;
    frame.centreZ = figure->position().z;
  }
  map_.draw(world, frame, screen, blink, figure);
  if (options.debug) drawPerception(world, frame, screen);

  CanvasFrame canvas{frame.x, frame.y, frame.w, frame.h};
  panels_.draw(world, canvas, screen, blink, options.focus, &buttons_);
  if (options.debug) drawPerceptionSummary(world, frame, screen);

  screen.fill(0, 0, w, 1, ' ', Style::Help);
  // The map's key only where there is a map: menus have no house.
  screen.text(0, 0, map_.drewAnything() ? MapView::legend(w) : "Hush", Style::Help);

  // Status: where we are, whether time runs, what is heard.
  std::string status = world.scenes().activeScene();
  auto managers = world.componentsOfClass("ScriptManager");
  if (managers.size() == 1) {
    int32_t level = 0;
    if (readIntField(*managers[0], "level", &level) && level > 0)
      status += "  level " + std::to_string(level);
  }
  float scale = world.clock().timeScale();
  if (scale == 0)
    status += "  [time stopped]";
  else if (scale != 1) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "  [time x%.2g]", scale);
    status += buf;
  }
  if (player)
    if (auto* walker = player->component<FpsBodyWalker>(); walker && walker->crouched)
      status += "  [crouched]";
  if (!options.note.empty()) status += "  " + options.note;
  std::string sounds = cues_.line();
  if (!sounds.empty()) status += "  | " + sounds;
  char fps[24];
  std::snprintf(fps, sizeof fps, "%3.0f fps", options.fps);
  screen.fill(0, h - 2, w, 1, ' ', Style::Status);
  int room = w - static_cast<int>(std::string(fps).size()) - 1;
  screen.text(0, h - 2, status.substr(0, static_cast<size_t>(std::max(0, room))), Style::Status);
  screen.text(w - static_cast<int>(std::string(fps).size()), h - 2, fps, Style::Status);

  screen.fill(0, h - 1, w, 1, ' ', Style::Help);
  screen.text(0, h - 1, helpLine(w, player != nullptr), Style::Help);
}

}  // namespace hush
