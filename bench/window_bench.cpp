// What a frame of `hush window` costs: the peer level (bench/peer-level.json: 280 walls, 20 doors,
// the neighbour walking his waypoints) and MainGame level 2, drawn first person at 1280 x 720 with
// the torch and the moon, the camera on the player's walk. Run it on a display; for the peer's
// figures, under Xvfb with Mesa's software renderer as the peer is:
//
//   xvfb-run -a -s "-screen 0 1280x720x24" build/default/window_bench
//
// Each iteration is one frame as the window makes it: the world's step, reading it for drawing,
// drawing the view and the interface, and the swap, with the GPU's work finished (glFinish) so the
// figure is the frame's whole cost. The allocations counted are those of the drawing and the swap
// (the frame's render loop); the step's own are the engine's business (frame_bench).
#include "bench/bench_support.h"

#include <epoxy/gl.h>

#include <cmath>

#include "app/host/host.h"
#include "app/window/display.h"
#include "app/window/ui_renderer.h"
#include "app/window/world_renderer.h"
#include "platform/fps_kit.h"
#include "platform/ui.h"

namespace hush {
namespace {

constexpr int kWidth = 1280, kHeight = 720;

// One window for the whole program: SDL allows one video subsystem at a time.
struct Window {
  Display display;
  WorldRenderer world;
  UiRenderer ui;
  std::string error;
  bool ok = false;
  Window() {
    ok = display.open(kWidth, kHeight, false, false, &error) && world.init(&error) && ui.init(&error);
  }
};

Window& window() {
  static Window w;
  return w;
}

// A frame drawn and shown; the allocation meter covers this part only.
// The nanoseconds spent drawing (until the GPU is done) and swapping, over the measured frames.
struct Split {
  double draw = 0, swap = 0;
};

void drawFrame(Window& w, AllocationMeter& allocs, const UiOptions& options, Split* split) {
  allocs.resume();
  auto t0 = BenchClock::now();
  int width = 0, height = 0;
  w.display.drawableSize(&width, &height);
  w.world.draw(width, height, 1);
  w.ui.draw(width, height, options);
  glFinish();
  auto t1 = BenchClock::now();
  SDL_GL_SwapWindow(w.display.window());
  glFinish();
  allocs.pause();
  split->draw += std::chrono::duration<double, std::nano>(t1 - t0).count();
  split->swap += nanosSince(t1);
}

void report(benchmark::State& state, Window& w, AllocationMeter& allocs, int64_t frames, const Split& split) {
  state.counters["draw_calls"] = w.world.drawCalls() + w.ui.drawCalls();
  if (frames > 0) {
    state.counters["draw_ms"] = split.draw / 1e6 / static_cast<double>(frames);
    state.counters["swap_ms"] = split.swap / 1e6 / static_cast<double>(frames);
  }
  state.counters["boxes"] = static_cast<double>(w.world.boxCount());
  // Pixels shaded per pixel of the window in the view's draw: the overdraw the depth test let by.
  w.world.countShaded(true);
  int width = 0, height = 0;
  w.display.drawableSize(&width, &height);
  w.world.draw(width, height, 1);
  glFinish();
  w.world.countShaded(false);
  state.counters["shaded_per_pixel"] =
      static_cast<double>(w.world.shaded()) / (static_cast<double>(width) * height);
  allocs.report(state, "frame", static_cast<double>(frames));
}

// One frame as the window makes it: the world's step, reading it for drawing, the view and the
// interface drawn.
void stepAndDraw(Window& w, World& world, double* time, AllocationMeter& allocs, const UiOptions& options,
                 Split* split) {
  world.step(kFrame);
  *time += kFrame;
  w.world.capture(world, *time);
  w.ui.layout(world, kWidth, kHeight);
  w.ui.readAside(world, *time, true);
  drawFrame(w, allocs, options, split);
}

// The peer level: its houses's boxes, the neighbour walking the waypoints at 2 m/s and the camera
// walking the player's loop at 5 m/s, looking where it goes.
void BM_PeerLevelFrame(benchmark::State& state) {
  Window& w = window();
  if (!w.ok) {
    state.SkipWithError(w.error.c_str());
    return;
  }
  hush::Host host{{}};
  House house;
  World& world = host.world();
  if (!buildHouse(state, world, house)) return;
  GameObject& player = world.createObject("Player");
  player.setTag("Player");
  player.setPosition(house.playerLoop.front());
  GameObject& camera = world.createObject("Main Camera");
  camera.setParent(&player);
  camera.setLocalPosition({0, 1.6f, 0});
  GameObject& neighbour = world.createObject("Neighbour");
  neighbour.setTag("Chacha");
  neighbour.addComponent<CapsuleCollider>()->center = {0, 1, 0};
  neighbour.setPosition(house.waypoints.front());
  LoopWalk playerWalk, neighbourWalk;
  world.step(kFrame);
  AllocationMeter allocs;
  Split split;
  int64_t frames = 0;
  double time = 0;
  UiOptions options;
  for (auto _ : state) {
    Vec3 from = player.position();
    Vec3 to = playerWalk.advance(house.playerLoop, from, 5 * static_cast<float>(kFrame));
    Vec3 heading = to - from;
    player.setPosition(to);
    if (heading.length() > 1e-5f) player.lookAt(to + heading);
    Vec3 nFrom = neighbour.position();
    Vec3 nTo = neighbourWalk.advance(house.waypoints, nFrom, 2 * static_cast<float>(kFrame));
    neighbour.setPosition(nTo);
    if ((nTo - nFrom).length() > 1e-5f) neighbour.lookAt(nTo + (nTo - nFrom));
    stepAndDraw(w, world, &time, allocs, options, &split);
    ++frames;
  }
  report(state, w, allocs, frames, split);
}

// MainGame level 2 in play: the objective read and OK pressed, the player walking the corridor.
void BM_MainGameLevel2Frame(benchmark::State& state) {
  Window& w = window();
  if (!w.ok) {
    state.SkipWithError(w.error.c_str());
    return;
  }
  hush::Host host{{}};
  host.prefs().setInt("level", 2);
  World& world = host.world();
  world.scenes().load("MainGame");
  for (int i = 0; i < 200; ++i) world.step(kFrame);
  if (GameObject* ok = world.find("OK")) ok->component<Button>()->press();
  for (int i = 0; i < 30; ++i) world.step(kFrame);
  auto readers = world.componentsOfClass("FpsInputReader");
  if (readers.size() != 1) {
    state.SkipWithError("level 2 has no input reader");
    return;
  }
  auto* reader = static_cast<FpsInputReader*>(readers[0]);
  auto looks = world.componentsOfClass("FpsCameraLook");
  auto* look = looks.empty() ? nullptr : static_cast<FpsCameraLook*>(looks[0]);
  AllocationMeter allocs;
  Split split;
  int64_t frames = 0;
  double time = 0;
  UiOptions options;
  for (auto _ : state) {
    // Walking on, turning now and then, so the view keeps changing.
    reader->moveY = 1;
    if (look && frames % 90 == 0) look->lookYaw = 90;
    stepAndDraw(w, world, &time, allocs, options, &split);
    ++frames;
  }
  report(state, w, allocs, frames, split);
}

BENCHMARK(BM_PeerLevelFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5);
BENCHMARK(BM_MainGameLevel2Frame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5);

}  // namespace
}  // namespace hush

BENCHMARK_MAIN();
