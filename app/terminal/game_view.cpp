#include "app/terminal/game_view.h"

#include <cstdio>

#include "app/frontend/awareness.h"
#include "app/frontend/screen_state.h"
#include "app/terminal/perception_view.h"
#include "platform/fps_kit.h"

namespace hush {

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
  return keyLine(inLevel ? KeyScreen::Level : KeyScreen::Menu, FrontEnd::Terminal, width);
}

void GameView::drawKeys(KeyScreen which, Screen& screen) {
  auto keys = keyBindings(which, FrontEnd::Terminal);
  int w = screen.width(), h = screen.height();
  size_t keyWidth = 0;
  for (const KeyBinding& k : keys) keyWidth = std::max(keyWidth, k.keys.size());
  size_t doesWidth = 0;
  for (const KeyBinding& k : keys) doesWidth = std::max(doesWidth, k.does.size());
  int bw = std::min(w - 2, static_cast<int>(keyWidth + doesWidth) + 6),
      bh = std::min(h - 2, static_cast<int>(keys.size()) + 4);
  int x0 = (w - bw) / 2, y0 = (h - bh) / 2;
  screen.fill(x0, y0, bw, bh, ' ', Style::Panel);
  const char* title = which == KeyScreen::Level   ? "Keys in play"
                      : which == KeyScreen::Popup ? "Keys of this popup"
                                                  : "Keys";
  screen.text(x0 + 2, y0, title, Style::PanelTitle);
  int row = y0 + 2;
  for (const KeyBinding& k : keys) {
    if (row >= y0 + bh - 1) break;
    std::string line =
        std::string(k.keys) + std::string(keyWidth - k.keys.size() + 2, ' ') + std::string(k.does);
    screen.text(x0 + 2, row++, line.substr(0, static_cast<size_t>(std::max(0, bw - 4))), Style::Panel);
  }
  screen.text(x0 + 2, y0 + bh - 1, "any key: back to the game", Style::PanelTitle);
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
  frame.h = h - 4;
  // Centred on the player; while a cutscene has him switched off, on the camera that shows it,
  // which is his eyes there.
  GameObject* player = findTagged(world, "Player");
  GameObject* figure = player ? player : activeCamera(world);
  if (figure) {
    frame.centreOn(figure->position().x, figure->position().z);
  }
  map_.draw(world, frame, screen, blink, figure);
  if (options.debug) drawPerception(world, frame, screen);

  CanvasFrame canvas{frame.x, frame.y, frame.w, frame.h};
  panels_.draw(world, canvas, screen, blink, options.focus, &buttons_);
  if (options.debug) drawPerceptionSummary(world, frame, screen);

  screen.fill(0, 0, w, 1, ' ', Style::Help);
  // The map's key only where there is a map: menus have no house.
  screen.text(0, 0, map_.drewAnything() ? MapView::legend(w) : "Hush", Style::Help);

  // The caption line: why the catch happened, the keys a tip speaks of, then what is heard.
  std::string caption = whyCaught(world);
  if (!caption.empty()) caption = "Caught: " + caption + ".";
  std::string hints = controlHints(world, FrontEnd::Terminal);
  if (!hints.empty()) caption += (caption.empty() ? "[" : "  [") + hints + "]";
  std::string sounds = cues_.line();
  if (!sounds.empty()) caption += (caption.empty() ? "" : "  ") + sounds;
  screen.fill(0, h - 3, w, 1, ' ', Style::Plain);
  screen.text(0, h - 3, caption.substr(0, static_cast<size_t>(w)),
              caption.rfind("Caught", 0) == 0 ? Style::Neighbour : Style::Status);

  // Status: where we are, whether time runs, how aware he is, how the player stands.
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
  if (std::string meter = awarenessMeter(readAwareness(world)); !meter.empty()) status += "  he: " + meter;
  if (std::string stance = playerStance(world); !stance.empty()) status += "  " + stance;
  if (!options.note.empty()) status += "  " + options.note;
  // The time the game has run, which a test that drives the terminal waits on rather than its
  // own clock, and the frames a second.
  char fps[48];
  std::snprintf(fps, sizeof fps, "t %.1fs %3.0f fps", options.playedSeconds, options.fps);
  screen.fill(0, h - 2, w, 1, ' ', Style::Status);
  int room = w - static_cast<int>(std::string(fps).size()) - 1;
  screen.text(0, h - 2, status.substr(0, static_cast<size_t>(std::max(0, room))), Style::Status);
  screen.text(w - static_cast<int>(std::string(fps).size()), h - 2, fps, Style::Status);

  KeyScreen keys = keyScreen(world);
  screen.fill(0, h - 1, w, 1, ' ', Style::Help);
  screen.text(0, h - 1, keyLine(keys, FrontEnd::Terminal, w), Style::Help);
  if (options.keys) drawKeys(keys, screen);
}

}  // namespace hush
