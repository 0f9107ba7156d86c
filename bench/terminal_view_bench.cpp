// What drawing a frame of the terminal game costs: the level in play (the house, the player, the
// minimap, the in-level buttons) composed into a screen buffer, and the same frame also handed to
// ncurses, which sends the changed cells to a terminal (here /dev/null posing as an xterm).
//
// The figure is the time per iteration, a frame, at 80 x 24 and 200 x 60; a frame must cost well under the
// 33 ms that 30 frames a second allow.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "app/host/host.h"
#include "app/terminal/game_view.h"
#include "app/terminal/screen.h"
#include "app/terminal/terminal.h"
#include "platform/fps_kit.h"
#include "platform/ui.h"

namespace {

// Level 2 started: the objective read and OK pressed, a second of play, walking.
struct PlayingLevel {
  hush::Host host{{}};
  PlayingLevel() {
    host.prefs().setInt("level", 2);
    hush::World& world = host.world();
    world.scenes().load("MainGame");
    for (int i = 0; i < 200; ++i) world.step(1.0 / 60);
    if (hush::GameObject* ok = world.find("OK")) ok->component<hush::Button>()->press();
    for (int i = 0; i < 60; ++i) world.step(1.0 / 60);
  }
};

void setSize(benchmark::State& state, int* w, int* h) {
  *w = static_cast<int>(state.range(0));
  *h = static_cast<int>(state.range(1));
  state.SetLabel(std::to_string(*w) + "x" + std::to_string(*h));
}

void BM_ComposeFrame(benchmark::State& state) {
  int w, h;
  setSize(state, &w, &h);
  PlayingLevel level;
  hush::GameView view;
  hush::Screen screen(w, h);
  hush::GameView::Options options;
  double t = 0;
  for (auto _ : state) {
    options.realTime = t += 1.0 / 60;
    view.draw(level.host.world(), screen, options);
    benchmark::DoNotOptimize(screen.at(0, 0));
  }
}

// A walking player: the map scrolls under him as he goes, and the changed cells are sent.
void BM_ComposeAndPresentWalking(benchmark::State& state) {
  int w, h;
  setSize(state, &w, &h);
  PlayingLevel level;
  FILE* out = std::fopen("/dev/null", "w");
  FILE* in = std::fopen("/dev/null", "r");
  hush::Terminal terminal;
  std::string error;
  if (!out || !in || !terminal.openOn(out, in, "xterm-256color", w, h, &error)) {
    state.SkipWithError(error.empty() ? "cannot open /dev/null" : error.c_str());
    return;
  }
  hush::GameView view;
  hush::Screen screen(w, h);
  hush::GameView::Options options;
  hush::World& world = level.host.world();
  auto* reader = world.componentsOfClass("FpsInputReader")[0];
  static_cast<hush::FpsInputReader*>(reader)->moveY = 1;
  double t = 0;
  for (auto _ : state) {
    state.PauseTiming();
    world.step(1.0 / 60);  // the game's own frame is not the drawing's cost
    state.ResumeTiming();
    options.realTime = t += 1.0 / 60;
    view.draw(world, screen, options);
    terminal.present(screen);
  }
  terminal.close();
  std::fclose(out);
  std::fclose(in);
}

}  // namespace

BENCHMARK(BM_ComposeFrame)->Args({80, 24})->Args({200, 60})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ComposeAndPresentWalking)->Args({80, 24})->Args({200, 60})->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
