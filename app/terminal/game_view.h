// One frame of the terminal game: the legend, the map, the panels over it, the neighbour's
// perception when asked for, the caption line (why a catch happened, the keys a tip speaks of, the
// sounds), the status line (the neighbour's awareness, the player's stance) and the key line.
#pragma once

#include <string>
#include <vector>

#include "app/frontend/keys.h"
#include "app/frontend/sound_cues.h"
#include "app/terminal/map_view.h"
#include "app/terminal/panel_view.h"
#include "app/terminal/screen.h"

namespace hush {

class GameView {
 public:
  static constexpr int kMinWidth = 60, kMinHeight = 20;

  struct Options {
    bool debug = false;        // the neighbour's perception over the map
    int focus = -1;            // the pressable button Tab has picked
    double realTime = 0;       // seconds since the session began: blinking and cues
    double fps = 0;            // frames drawn a second, for the status line
    double playedSeconds = 0;  // the time the game has been stepped, pauses included
    std::string note;          // a short word of the front end's own (recording, run on, ...)
    bool keys = false;         // the key overlay: every key of the screen in front of the player
  };

  // Draws into `screen` at its current size.
  void draw(World& world, Screen& screen, const Options& options);
  // The buttons drawn in the last frame, in key order.
  const std::vector<ButtonSpot>& buttons() const { return buttons_; }
  int pressableCount() const;
  // A new scene (or the same one loaded again): forget what was learnt about the last.
  void sceneChanged();
  static std::string helpLine(int width, bool inLevel);

 private:
  void drawKeys(KeyScreen screen, Screen& out);

  MapView map_;
  PanelView panels_;
  SoundCues cues_;
  std::vector<ButtonSpot> buttons_;
};

}  // namespace hush
