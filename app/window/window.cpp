/*
 * Runs the game in a desktop window, either live or from a replay. windowMain() reads the
 * arguments, opens the display, sets up the Painter and hands over to one of two loops.
 * PlaySession::run() turns real time into fixed steps of 1/60 s, applying input before a step and
 * drawing once the due steps are done. In runReplayInWindow() the replay sets the pace and a
 * callback after each step does the drawing. Both go through the Painter, where capture() takes in
 * the world after a step and paint() shows what was captured.
 */
#include "app/window/window.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_ttf.h>
#include <cairo.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>

#include "app/audio/audio_out.h"
#include "app/frontend/button_roles.h"
#include "app/frontend/data_folder.h"
#include "app/frontend/frame_rate.h"
#include "app/frontend/screen_state.h"
#include "app/frontend/session_recorder.h"
#include "app/host/host.h"
#include "app/replay/replay.h"
#include "app/window/display.h"
#include "app/window/ui_renderer.h"
#include "app/window/window_controls.h"
#include "app/window/world_renderer.h"
#include "engine/desktop_app.h"

namespace hush {

namespace {
constexpr double kStep = 1.0 / 60;
constexpr int kMaxCatchUp = 6;  // steps taken at once after a stall; time beyond is dropped
constexpr float kStickDeadZone = 0.2f;
constexpr float kStickTurn = 2.5f;  // degrees a step at full tilt: 150 a second

const char* kUsage =
    "usage: hush window [--prefs DIR] [--scenes DIR] [--scene NAME] [--record FILE] [--size WxH]\n"
    "                   [--fullscreen] [--no-vsync] [--sensitivity DEGREES] [--captions on|off]\n"
    "                   [--torch on|off] [--online]\n"
    "  Plays the game in a window, first person, from the main menu (or the scene NAME).\n"
    "  --online lets the cross-promotion reach its servers.\n"
    "  --record FILE writes the session as a replay that `hush replay FILE` plays back.\n"
    "  --sensitivity is the mouse look's degrees of turn per pixel (0.15).\n"
    "  --captions shows the sounds' captions or not (F2 switches them; the choice is kept).\n"
    "  --torch off starts with the torch off (T switches it).\n"
    "       hush window --replay FILE [--shot SECONDS=FILE.png ...] [--audio-out FILE.wav]\n"
    "                   [--size WxH] [--prefs DIR] [--scenes DIR] [--captions on|off]\n"
    "                   [--torch on|off]\n"
    "  Plays a replay in the window step for step as `hush replay` does, writing a screenshot at\n"
    "  each given game time and the mixed sound to a WAV file, and exits as `hush replay` does.\n"
    "  Keys: WASD walk, mouse look, Shift run, C crouch, E use, Esc back, F1 help, F2 captions,\n"
    "  F12 screenshot.\n";

// One screenshot asked for with --shot. It is taken at the first step at or after `time`, and
// `taken` keeps later steps from writing it again.
struct Shot {
  double time = 0;
  std::string file;
  bool taken = false;
};

struct Options {
  Host::Options host;
  std::string record, replay, audioOut;
  std::string scene = "MainMenu";
  std::vector<Shot> shots;
  int width = 1280, height = 720;
  bool fullscreen = false;
  bool vsync = true;
  float sensitivity = 0.15f;  // degrees of turn per pixel of mouse motion
  int captions = -1;          // 1 on, 0 off, -1 as the player last chose (replays: off)
  bool torch = true;
};

// The window's own settings, kept beside the game's preferences: only whether captions are shown.
// -1 when none is kept.
std::string settingsPath(const std::string& prefsDir) {
  return (std::filesystem::path(prefsDir) / "window-settings.txt").string();
}

// The first "captions" pair in the file decides, and a value other than 0 counts as on. A missing
// file, or a value that is not a number, ends the loop and gives -1, which begin() takes as "no
// choice kept".
int readCaptionsSetting(const std::string& prefsDir) {
  std::ifstream in(settingsPath(prefsDir));
  std::string key;
  int value = -1;
  while (in >> key >> value)
    if (key == "captions") return value ? 1 : 0;
  return -1;
}

// Replaces the whole file with this one line, so a second setting kept there would have to be
// written here as well.
void keepCaptionsSetting(const std::string& prefsDir, bool on) {
  std::ofstream(settingsPath(prefsDir)) << "captions " << (on ? 1 : 0) << "\n";
}

// Takes "1280x720" or "1280X720". Reading one more character after the height must fail, so
// "1280x720p" is refused. Both sides must lie within 64 to 8192, and *w and *h are written only on
// success.
bool parseSize(const std::string& s, int* w, int* h) {
  int a = 0, b = 0;
  char x = 0, rest = 0;
  std::istringstream in(s);
  if (!(in >> a >> x >> b) || (x != 'x' && x != 'X') || (in >> rest)) return false;
  if (a < 64 || b < 64 || a > 8192 || b > 8192) return false;
  *w = a;
  *h = b;
  return true;
}

// Returns 0 to go on and 2 for a wrong argument, with the reason on `err`. --help sets *done and
// returns 0 at once, so the caller must look at both. The rules between options are checked after
// the loop, which lets the options come in any order.
int parse(const std::vector<std::string>& args, Options* o, std::ostream& out, std::ostream& err,
          bool* done) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      out << kUsage;
      *done = true;
      return 0;
    }
    if (a == "--fullscreen") {
      o->fullscreen = true;
      continue;
    }
    if (a == "--no-vsync") {
      o->vsync = false;
      continue;
    }
    if (a == "--online") {
      o->host.network = true;
      continue;
    }
    // The options that take a value. A new one has to be named here as well as handled below, or
    // it is refused as unexpected; switches without a value are dealt with above.
    bool known = a == "--prefs" || a == "--scenes" || a == "--scene" || a == "--record" || a == "--size" ||
                 a == "--replay" || a == "--shot" || a == "--sensitivity" || a == "--audio-out" ||
                 a == "--captions" || a == "--torch";
    if (!known) {
      err << "hush window: unexpected argument '" << a << "'\n" << kUsage;
      return 2;
    }
    if (i + 1 >= args.size() || args[i + 1].empty()) {
      err << "hush window: " << a << " needs a value\n";
      return 2;
    }
    const std::string& v = args[++i];
    if (a == "--prefs") o->host.prefsDir = v;
    if (a == "--scenes") o->host.scenesDir = v;
    if (a == "--scene") o->scene = v;
    if (a == "--record") o->record = v;
    if (a == "--replay") o->replay = v;
    if (a == "--audio-out") o->audioOut = v;
    if (a == "--captions") {
      if (v != "on" && v != "off") {
        err << "hush window: --captions takes on or off\n";
        return 2;
      }
      o->captions = v == "on";
    }
    if (a == "--torch") {
      if (v != "on" && v != "off") {
        err << "hush window: --torch takes on or off\n";
        return 2;
      }
      o->torch = v == "on";
    }
    if (a == "--size" && !parseSize(v, &o->width, &o->height)) {
      err << "hush window: --size takes WIDTHxHEIGHT, each from 64 to 8192 (1280x720)\n";
      return 2;
    }
    if (a == "--sensitivity") {
      char* end = nullptr;
      double v2 = std::strtod(v.c_str(), &end);
      // *end is not 0 when something follows the number, as in "0.15x". The range is written as a
      // negated "inside" test so that NaN, for which every comparison is false, is refused too.
      if (!end || *end || !(v2 > 0.001 && v2 <= 5)) {
        err << "hush window: --sensitivity takes degrees of turn per pixel, above 0.001 and up to 5 (0.15)\n";
        return 2;
      }
      o->sensitivity = static_cast<float>(v2);
    }
    if (a == "--shot") {
      // The first '=' divides the value: "2.5=a.png" gives 2.5 s and a.png, and a file name may
      // hold further '=' signs. Without a number before it `end` stays null, which the check below
      // refuses before it would read *end.
      size_t eq = v.find('=');
      Shot shot;
      // The number's own copy: strtod's end pointer points into it.
      const std::string seconds = eq == std::string::npos ? std::string() : v.substr(0, eq);
      char* end = nullptr;
      shot.time = seconds.empty() ? -1 : std::strtod(seconds.c_str(), &end);
      if (eq == std::string::npos || eq == 0 || eq + 1 >= v.size() || !end || *end ||
          !std::isfinite(shot.time) || shot.time < 0) {
        err << "hush window: --shot takes SECONDS=FILE.png (a game time of 0 or more)\n";
        return 2;
      }
      shot.file = v.substr(eq + 1);
      o->shots.push_back(shot);
    }
  }
  if ((!o->shots.empty() || !o->audioOut.empty()) && o->replay.empty()) {
    err << "hush window: " << (o->shots.empty() ? "--audio-out" : "--shot") << " needs --replay FILE\n";
    return 2;
  }
  if (!o->replay.empty() && !o->record.empty()) {
    err << "hush window: --record and --replay do not go together\n";
    return 2;
  }
  // In order of time, so that when a replay ends too early the shot reported as not taken is the
  // earliest one missing.
  std::sort(o->shots.begin(), o->shots.end(), [](const Shot& a, const Shot& b) { return a.time < b.time; });
  return 0;
}

// What the window draws: the view and the interface over it.
struct Painter {
  WorldRenderer world;
  UiRenderer ui;

  // The interface is set up only if the view succeeded, so `error` holds the reason of the first
  // failure.
  bool init(std::string* error) { return world.init(error) && ui.init(error); }

  // Read at each capture(), so a switch shows from the next step on.
  bool captions = false;

  // After each step: what is to be drawn until the next.
  void capture(World& w, Display& display, double time) {
    int width = 0, height = 0;
    display.drawableSize(&width, &height);
    world.capture(w, time);
    ui.layout(w, width, height);
    ui.readAside(w, time, captions);
  }

  // A new scene: nothing of the last is carried over (its poses, its sounds).
  void sceneChanged() {
    world.snap();
    ui.sceneChanged();
  }

  // `alpha`, from 0 to 1, goes to the view alone; the interface is drawn from its last layout and
  // does not move between steps.
  void paint(World& w, Display& display, float alpha, const UiOptions& options) {
    int width = 0, height = 0;
    display.drawableSize(&width, &height);
    // A resized window is laid out again at once, not at the next step.
    if (width != ui.layoutWidth() || height != ui.layoutHeight()) ui.layout(w, width, height);
    world.draw(width, height, alpha);
    ui.draw(width, height, options);
  }
};

// Must run after paint() and before the buffers are swapped: it reads the back buffer, whose
// content is undefined after a swap.
bool saveShot(Display& display, const std::string& file) {
  int w = 0, h = 0;
  display.drawableSize(&w, &h);
  std::vector<unsigned char> pixels(static_cast<size_t>(w) * h * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  // OpenGL's rows run from the bottom.
  std::vector<unsigned char> flipped(pixels.size());
  size_t row = static_cast<size_t>(w) * 4;
  // Turns the picture over, since writePng() writes its first row at the top. At a height of 720,
  // row 0 of the file comes from row 719 as read.
  for (int y = 0; y < h; ++y)
    std::copy_n(pixels.data() + static_cast<size_t>(h - 1 - y) * row, row,
                flipped.data() + static_cast<size_t>(y) * row);
  return writePng(file, flipped.data(), w, h);
}

// The ears are on the camera the view is drawn from.
AudioOut::Listener listenerOf(World& world) {
  AudioOut::Listener l;
  if (GameObject* camera = activeCamera(world)) {
    l.position = camera->position();
    l.rotation = camera->rotation();
  }
  return l;
}

// Null when there is no object tagged "Player" or it is switched off in the hierarchy; the callers
// take that as not being in a level.
GameObject* inLevelPlayer(World& world) {
  GameObject* p = findTagged(world, "Player");
  return p && p->activeInHierarchy() ? p : nullptr;
}

// Plays a replay in the window, drawing each step.
int runReplayInWindow(Options& o, Display& display, Painter& painter, std::ostream& out, std::ostream& err) {
  std::ifstream in(o.replay, std::ios::binary);
  std::stringstream text;
  if (in) text << in.rdbuf();
  if (!in || in.bad()) {
    err << "hush window: cannot read " << o.replay << "\n";
    return 2;
  }
  std::vector<ReplayAction> actions;
  std::string error;
  if (!parseReplay(text.str(), &actions, &error)) {
    err << o.replay << ":" << error << "\n";
    return 2;
  }
  // Set before the Host is built from these options. The stream is held by reference and has to
  // outlive the host.
  o.host.console = [&out](std::string_view line) { out << line << "\n" << std::flush; };
  Host host(o.host);
  // The mix of the run, step for step, into the WAV asked for; no sound otherwise (a replay in
  // a test must not play through the machine's speakers).
  std::unique_ptr<AudioOut> audio;
  if (!o.audioOut.empty()) {
    AudioOut::Options ao;
    ao.output = AudioOut::Output::Loopback;
    ao.wavPath = o.audioOut;
    ao.note = [&err](const std::string& line) { err << line << "\n"; };
    audio = AudioOut::create(host.world(), ao, &error);
    if (!audio) {
      err << "hush window: " << error << "\n";
      return 2;
    }
  }
  ReplayOptions options;
  uint64_t frames = 0;
  // The step count is shared with the callback below, which works out the game time from it:
  // frames times the length of a step.
  options.frames = &frames;
  bool closed = false;
  std::string lastScene;
  std::string shotError;
  // Called after each step of the replay; returning false stops the run. Capture and sound come
  // before the early return, so a step that is not drawn still goes into the WAV file and the
  // picture's state.
  options.afterStep = [&] {
    World& world = host.world();
    double time = static_cast<double>(frames) * options.step;
    // lastScene starts empty, so the first named scene counts as new too. The old scene's poses
    // and sounds are dropped before the new one is captured.
    if (world.scenes().activeScene() != lastScene) {
      lastScene = world.scenes().activeScene();
      painter.sceneChanged();
    }
    painter.capture(world, display, time);
    if (audio) audio->update(options.step, listenerOf(world));
    SDL_Event e;
    while (SDL_PollEvent(&e))
      if (e.type == SDL_QUIT) closed = true;
    if (closed) return false;
    bool due = false;
    // The small margin catches a time that rounding puts just below the one asked for. With steps
    // of 1/60 s, a shot at 1.01 s is not yet due at step 60 (1.0 s) and is due at step 61 (about
    // 1.0167 s), which is drawn although it is odd.
    for (const Shot& s : o.shots) due = due || (!s.taken && time + 1e-9 >= s.time);
    // Every other step is plenty to watch; a shot's step is always drawn.
    if (!due && frames % 2) return true;
    UiOptions ui;
    ui.realTime = time;
    painter.paint(world, display, 1, ui);
    for (Shot& s : o.shots)
      if (!s.taken && time + 1e-9 >= s.time) {
        // Marked before writing, so a file that cannot be written is tried once and not at every
        // later step. Only the first such failure is kept, and it is reported after the run.
        s.taken = true;
        if (!saveShot(display, s.file) && shotError.empty()) shotError = "cannot write " + s.file;
      }
    SDL_GL_SwapWindow(display.window());
    return true;
  };
  std::string failure;
  int status = runReplay(host, actions, options, &failure);
  // finish() is called however the run ended, because it stands before the status in the
  // condition. Its failure is reported only if the replay itself passed; otherwise the replay's
  // own result matters more.
  if (audio && !audio->finish() && status == 0) {
    err << "hush window: cannot write " << o.audioOut << "\n";
    return 1;
  }
  // Looked at before `status`, so a run cut short by closing the window is reported as that and
  // not as a failure of the replay.
  if (closed) {
    err << o.replay << ": the window was closed before the end\n";
    return 1;
  }
  if (status != 0) {
    err << o.replay << ": " << failure << "\n";
    return status;
  }
  if (!shotError.empty()) {
    err << "hush window: " << shotError << "\n";
    return 1;
  }
  // A replay that ends before a shot's time counts as failed, even though all its steps passed.
  for (const Shot& s : o.shots)
    if (!s.taken) {
      err << "hush window: no shot at " << s.time << " s: the replay ended at "
          << static_cast<double>(frames) * options.step << " s\n";
      return 1;
    }
  out << "replay passed: " << o.replay << "\n";
  return 0;
}

// One live game from its first step to the closing of the window. Input events set up presses and
// held state in controls_, and run() applies these before a step, handing the recorder each action
// with the count of steps done so far. The order of use is startRecording(), begin(), run().
class PlaySession {
 public:
  PlaySession(Options& o, Display& display, Painter& painter, std::ostream& out, bool firstRun)
      : options_(withConsole(o, out)),
        display_(display),
        painter_(painter),
        out_(out),
        host_(options_.host),
        desktop_(host_.world().log()),
        firstRun_(firstRun) {}

  // Called from the initialiser of options_, the first member, so that both settings are in place
  // when host_ is built from them. It changes the caller's options and returns the same object.
  static Options& withConsole(Options& o, std::ostream& out) {
    o.host.console = [&out](std::string_view line) { out << line << "\n" << std::flush; };
    // A person plays: a background load must never hold a frame.
    o.host.loadsArriveNextFrame = false;
    return o;
  }

  // True when no recording was asked for. It comes before begin(), whose load and first step
  // already set the game going.
  bool startRecording(std::string* error) {
    return options_.record.empty() || recorder_.start(options_.record, "hush window", options_.host.scenesDir,
                                                      options_.scene, host_.prefsPath(), error);
  }

  // Loads the scene and takes the first step, then checks that the scene asked for is the active
  // one; the last error in the log, if any, is given as the reason. steps_ is 1 afterwards, and
  // run() starts its clock to match.
  bool begin(std::string* error) {
    controls_.sensitivity = options_.sensitivity;
    World& world = host_.world();
    world.scenes().load(options_.scene);
    world.step(kStep);
    ++steps_;
    if (world.scenes().activeScene() != options_.scene) {
      const auto& errors = world.log().errors();
      *error = "cannot load the scene " + options_.scene + (errors.empty() ? "" : ": " + errors.back());
      return false;
    }
    // The machine's sound device; without one the game plays on silently, with one line.
    AudioOut::Options ao;
    ao.note = [this](const std::string& line) { out_ << "window: " << line << "\n" << std::flush; };
    audio_ = AudioOut::create(world, ao);
    // Captions as asked, else as the player last chose, else shown only when nothing is heard.
    int captions = options_.captions >= 0 ? options_.captions : readCaptionsSetting(prefsFolder());
    painter_.captions = captions >= 0 ? captions == 1 : !audio_;
    painter_.capture(world, display_, kStep);
    painter_.world.snap();
    return true;
  }

  // Turns until the window is closed or the game quits. Each turn handles the events, takes the
  // steps that are due, draws one frame and swaps. The recording is ended on both ways out, and
  // the result is 0 for either.
  int run() {
    World& world = host_.world();
    auto start = std::chrono::steady_clock::now();
    // Time taken off the clock. It starts negative by the step begin() took, so elapsed() begins
    // at 1/60 s with steps_ at 1 and no step is due at once.
    double dropped = -static_cast<double>(steps_) * kStep;
    auto record = [this](const std::string& words) { recorder_.action(steps_, words); };
    // Set only when the game itself quits; it stays empty when the window is closed.
    std::optional<uint64_t> quitAt;
    std::string why = "the game quit";
    std::string scene = world.scenes().activeScene();
    FrameRate rate;
    for (;;) {
      auto elapsed = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() - dropped;
      };
      if (!events(elapsed())) {
        why = "the window was closed";
        break;
      }
      double now = elapsed();
      auto due = static_cast<uint64_t>(std::floor(now / kStep));
      // Minimised, the game waits as a phone app does in the background.
      if (minimised_ && due > steps_) {
        dropped += static_cast<double>(due - steps_) * kStep;
        due = steps_;
      }
      // After a stall only six steps are made up. With 100 steps done and 130 due, the time of 24
      // steps (0.4 s) is added to `dropped` and `due` becomes 106. Without this a slow machine
      // would fall further behind with every frame.
      if (due > steps_ + kMaxCatchUp) {
        dropped += static_cast<double>(due - steps_ - kMaxCatchUp) * kStep;
        due = steps_ + kMaxCatchUp;
      }
      bool quit = false;
      while (steps_ < due && !quit) {
        // The order matters: the recorder sees the world before the input touches it, and the
        // input is applied before the step so that this step already acts on it.
        recorder_.beforeStep(world);
        readHeld();
        controls_.apply(world, record);
        // Asked twice, because a press may ask to quit before the step and the step may ask during
        // it. A step that ends the game is not counted, so quitAt is the number of steps completed
        // before it.
        quit = host_.app().quitRequested;
        if (!quit) {
          world.step(kStep);
          quit = host_.app().quitRequested;
          if (!quit) ++steps_;
        }
        // Also done when the game is quitting, so a page asked for in its last step is still
        // opened.
        forwardAppRequests();
        // The number Tab picked belongs to the old scene's buttons and would point at an unrelated
        // one in the new scene.
        if (world.scenes().activeScene() != scene) {
          scene = world.scenes().activeScene();
          focus_ = -1;
        }
        painter_.capture(world, display_, static_cast<double>(steps_) * kStep);
        if (audio_) audio_->update(kStep, listenerOf(world));
        if (scene != lastCapturedScene_) {
          lastCapturedScene_ = scene;
          painter_.sceneChanged();
        }
      }
      if (quit) {
        quitAt = steps_;
        break;
      }
      // Nothing is drawn or swapped while minimised, so the wait keeps the loop from spinning.
      // Events are still handled about 50 times a second, which is how the restore is noticed.
      if (minimised_) {
        SDL_Delay(20);
        continue;
      }
      // How far real time has gone into the step after the last one, plus 1, which the paint call
      // takes off again. At 10.4 steps of time with 10 done this is 1.4, and 0.4 is passed on. The
      // clamp there holds it at 1 when drawing starts late.
      double alpha = (elapsed() - static_cast<double>(steps_) * kStep) / kStep + 1;
      updateMouseMode(world);
      UiOptions ui;
      // A panel with fewer buttons can leave focus_ past the end; then nothing is highlighted.
      ui.focus = focus_ >= painter_.ui.pressableCount() ? -1 : focus_;
      // A first session shows the keys as the first level starts.
      if (firstRun_ && inLevelPlayer(world)) {
        firstRun_ = false;
        help_ = true;
      }
      ui.help = help_;
      ui.realTime = now;
      // While the mouse turns the view the pointer stays at -1, so no button lights up under it.
      if (!relative_) {
        ui.mouseX = mouseX_;
        ui.mouseY = mouseY_;
      }
      note_.clear();
      if (recorder_.isOpen()) note_ = "[rec] ";
      if (showFps_) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.0f fps ", rate.fps());
        note_ += buf;
      }
      note_ += "F1 help";
      ui.note = note_;
      painter_.paint(world, display_, static_cast<float>(std::clamp(alpha - 1, 0.0, 1.0)), ui);
      // Between painting and swapping, where the back buffer still holds this frame.
      if (shotWanted_) takeShot();
      SDL_GL_SwapWindow(display_.window());
      // Measured on the wall clock without taking off `dropped`, so time cut from the game still
      // counts towards the frame rate.
      rate.frame(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    recorder_.end(world, steps_, quitAt, why);
    return 0;
  }

 private:
  // urlsOpened_ is the index of the first request not yet passed on, so each address is opened
  // once. This relies on the list only ever growing.
  void forwardAppRequests() {
    auto& opened = host_.app().opened;
    for (; urlsOpened_ < opened.size(); ++urlsOpened_) desktop_.openURL(opened[urlsOpened_]);
  }

  std::string prefsFolder() const { return std::filesystem::path(host_.prefsPath()).parent_path().string(); }

  void updateMouseMode(World& world) {
    // Looking with the mouse while the level runs; a pointer for the buttons whenever the game
    // waits on a panel (time stopped), in the menus and over the help.
    bool want = focused_ && !help_ && inLevelPlayer(world) && world.clock().timeScale() > 0;
    if (want != relative_) {
      SDL_SetRelativeMouseMode(want ? SDL_TRUE : SDL_FALSE);
      relative_ = want;
    }
  }

  // Called once a step, which is what makes kStickTurn an amount per step. Opposite keys cancel
  // out, and a stick outside its dead zone replaces the keys' direction instead of adding to it.
  void readHeld() {
    const Uint8* k = SDL_GetKeyboardState(nullptr);
    float x = 0, y = 0;
    if (focused_ && !help_) {
      y = static_cast<float>(k[SDL_SCANCODE_W] || k[SDL_SCANCODE_UP]) -
          static_cast<float>(k[SDL_SCANCODE_S] || k[SDL_SCANCODE_DOWN]);
      x = static_cast<float>(k[SDL_SCANCODE_D] || k[SDL_SCANCODE_RIGHT]) -
          static_cast<float>(k[SDL_SCANCODE_A] || k[SDL_SCANCODE_LEFT]);
    }
    bool run = focused_ && (k[SDL_SCANCODE_LSHIFT] || k[SDL_SCANCODE_RSHIFT]);
    for (SDL_GameController* c : display_.controllers()) {
      auto axis = [c](SDL_GameControllerAxis a) {
        // The axis runs from -32768 to 32767, so full tilt one way comes out just beyond -1 and is
        // clamped.
        float v = static_cast<float>(SDL_GameControllerGetAxis(c, a)) / 32767.0f;
        return std::fabs(v) < kStickDeadZone ? 0.0f : std::clamp(v, -1.0f, 1.0f);
      };
      // SDL counts a stick pushed up as negative, while walking forward is positive here.
      float sx = axis(SDL_CONTROLLER_AXIS_LEFTX), sy = -axis(SDL_CONTROLLER_AXIS_LEFTY);
      if (sx != 0 || sy != 0) {
        x = sx;
        y = sy;
      }
      float lx = axis(SDL_CONTROLLER_AXIS_RIGHTX), ly = axis(SDL_CONTROLLER_AXIS_RIGHTY);
      if (lx != 0 || ly != 0) controls_.addLook(lx * kStickTurn, -ly * kStickTurn);
      run = run || SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_LEFTSHOULDER) ||
            axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT) > 0.5f;
    }
    // Diagonals walk no faster than straight on.
    float len = std::hypot(x, y);
    // W and D together give (1, 1), of length 1.41, and become about (0.71, 0.71). Shorter vectors
    // are left alone, so a stick tilted halfway keeps its smaller value.
    if (len > 1) {
      x /= len;
      y /= len;
    }
    controls_.setWalk(x, y);
    controls_.setRun(run);
  }

  // The in-level pause button, when it can be pressed (not while the pause panel is up).
  const UiButton* pauseButton() const {
    for (const UiButton& b : painter_.ui.buttons())
      if (b.pressable && b.button && b.button->gameObject().name() == "PauseButton") return &b;
    return nullptr;
  }

  // Does nothing for null or for a button that cannot be pressed now, so callers can hand over the
  // result of a search unchecked.
  void pressSpot(const UiButton* b) {
    if (b && b->pressable && b->button) controls_.press(*b->button);
  }

  // The fixed keys, as on the terminal: E the interaction that is up (open, unlock, hide, look),
  // P pause and resume, Enter the button Tab picked or else the panel's main one.
  const UiButton* interaction() const { return firstWithRole(painter_.ui.buttons(), ButtonRole::Interact); }
  void interact() { pressSpot(interaction()); }
  void pause() { pressSpot(firstWithRole(painter_.ui.buttons(), ButtonRole::Pause)); }
  // focus_ counts pressable buttons only. At -1, or past the last one, nothing in the loop matches
  // and the main button is pressed instead.
  void pressFocused() {
    int index = 0;
    for (const UiButton& b : painter_.ui.buttons()) {
      if (!b.pressable) continue;
      if (index++ == focus_) return pressSpot(&b);
    }
    pressSpot(firstWithRole(painter_.ui.buttons(), ButtonRole::Other));
  }

  // Wraps at both ends. With three buttons and none picked, a step forward gives (-1 + 1 + 3) % 3
  // = 0, the first, and a step back gives (0 - 1 + 3) % 3 = 2, the last. Adding n keeps the
  // remainder from going negative.
  void moveFocus(int by) {
    int n = painter_.ui.pressableCount();
    if (n > 0) focus_ = ((focus_ < 0 ? (by > 0 ? -1 : 0) : focus_) + by + n) % n;
  }

  // Sent to the background: the level pauses and shows its pause panel, as the phone's does.
  void background() {
    controls_.releaseAll();
    pressSpot(pauseButton());
  }

  // False when the window is to close.
  bool events(double now) {
    (void)now;
    SDL_Event e;
    // Mouse events come in window units while the buttons are laid out in drawable pixels; the two
    // differ on high-density screens.
    float scale = display_.pixelScale();
    while (SDL_PollEvent(&e)) {
      switch (e.type) {
        case SDL_QUIT:
          return false;
        case SDL_WINDOWEVENT:
          switch (e.window.event) {
            case SDL_WINDOWEVENT_FOCUS_LOST:
              focused_ = false;
              background();
              break;
            case SDL_WINDOWEVENT_FOCUS_GAINED:
              focused_ = true;
              break;
            case SDL_WINDOWEVENT_MINIMIZED:
            case SDL_WINDOWEVENT_HIDDEN:
              // Being minimised and being hidden can be reported one after the other; only the
              // first of them pauses.
              if (!minimised_) background();
              minimised_ = true;
              break;
            case SDL_WINDOWEVENT_RESTORED:
            case SDL_WINDOWEVENT_SHOWN:
            case SDL_WINDOWEVENT_EXPOSED:
              minimised_ = false;
              break;
            default:
              break;
          }
          break;
        case SDL_KEYDOWN:
          key(e.key);
          break;
        case SDL_MOUSEMOTION:
          if (relative_)
            controls_.addMouse(static_cast<float>(e.motion.xrel), static_cast<float>(e.motion.yrel));
          mouseX_ = static_cast<float>(e.motion.x) * scale;
          mouseY_ = static_cast<float>(e.motion.y) * scale;
          break;
        case SDL_MOUSEBUTTONDOWN:
          if (e.button.button == SDL_BUTTON_LEFT && !relative_ && !help_) {
            float x = static_cast<float>(e.button.x) * scale, y = static_cast<float>(e.button.y) * scale;
            for (const UiButton& b : painter_.ui.buttons())
              if (b.contains(x, y)) pressSpot(&b);
          }
          break;
        case SDL_CONTROLLERDEVICEADDED:
          // `which` is a device index in this event but an instance id in the removal event below,
          // hence the different lookup there.
          if (SDL_GameController* c = SDL_GameControllerOpen(e.cdevice.which)) {
            display_.controllers().push_back(c);
            out_ << "window: controller connected: " << SDL_GameControllerName(c) << "\n" << std::flush;
          }
          break;
        case SDL_CONTROLLERDEVICEREMOVED: {
          auto& list = display_.controllers();
          for (auto it = list.begin(); it != list.end(); ++it)
            if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(*it)) == e.cdevice.which) {
              out_ << "window: controller disconnected\n" << std::flush;
              SDL_GameControllerClose(*it);
              // Erasing makes the iterator invalid, so the loop has to be left right after.
              list.erase(it);
              // What it held is let go, and the level pauses as when the window loses focus.
              background();
              break;
            }
          break;
        }
        case SDL_CONTROLLERBUTTONDOWN:
          switch (e.cbutton.button) {
            case SDL_CONTROLLER_BUTTON_A:
              // One button serves both uses: an interaction that is up goes first, and otherwise
              // it acts as Enter.
              if (interaction())
                interact();
              else
                pressFocused();
              break;
            case SDL_CONTROLLER_BUTTON_B:
            case SDL_CONTROLLER_BUTTON_BACK:
              controls_.back();
              break;
            case SDL_CONTROLLER_BUTTON_X:
              controls_.crouch();
              break;
            case SDL_CONTROLLER_BUTTON_START:
              pause();
              break;
            case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
            case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
              moveFocus(1);
              break;
            case SDL_CONTROLLER_BUTTON_DPAD_UP:
            case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
              moveFocus(-1);
              break;
            default:
              break;
          }
          break;
        default:
          break;
      }
    }
    return true;
  }

  void key(const SDL_KeyboardEvent& k) {
    SDL_Keycode sym = k.keysym.sym;
    if (sym == SDLK_F1) {
      help_ = !help_;
      return;
    }
    // Must come before the general Escape below, so that closing the help does not also go back in
    // the game.
    if (help_ && sym == SDLK_ESCAPE) {
      help_ = false;
      return;
    }
    if (sym == SDLK_F11) {
      // The mask includes SDL's plain fullscreen bit, so either kind of fullscreen counts and is
      // switched back to a window.
      bool full = SDL_GetWindowFlags(display_.window()) & SDL_WINDOW_FULLSCREEN_DESKTOP;
      SDL_SetWindowFullscreen(display_.window(), full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
      return;
    }
    // From here on a held key acts once; its repeats would otherwise switch crouch, torch or
    // captions back and forth.
    if (k.repeat) return;
    switch (sym) {
      case SDLK_ESCAPE:
        controls_.back();
        return;
      case SDLK_TAB:
        moveFocus(k.keysym.mod & KMOD_SHIFT ? -1 : 1);
        return;
      case SDLK_RETURN:
      case SDLK_KP_ENTER:
        pressFocused();
        return;
      case SDLK_e:
        interact();
        return;
      case SDLK_p:
        pause();
        return;
      case SDLK_c:
      case SDLK_LCTRL:
      case SDLK_RCTRL:
        controls_.crouch();
        return;
      case SDLK_t:
        // Goes straight to the renderer and not through controls_, so it is not recorded as an
        // action.
        painter_.world.setTorch(!painter_.world.torch());
        return;
      case SDLK_F2:
        painter_.captions = !painter_.captions;
        keepCaptionsSetting(prefsFolder(), painter_.captions);
        return;
      case SDLK_F3:
        showFps_ = !showFps_;
        return;
      case SDLK_F12:
        shotWanted_ = true;
        return;
      default:
        break;
    }
    // SDL's digit keys have their ASCII codes. The keypad's run from 1 to 9 and then 0, with codes
    // far above those, so keypad 3 becomes '1' + 2 = '3' and keypad 0 needs a case of its own.
    if ((sym >= SDLK_0 && sym <= SDLK_9) || (sym >= SDLK_KP_1 && sym <= SDLK_KP_0)) {
      char want = sym >= SDLK_KP_1 ? (sym == SDLK_KP_0 ? '0' : static_cast<char>('1' + (sym - SDLK_KP_1)))
                                   : static_cast<char>(sym);
      for (const UiButton& b : painter_.ui.buttons())
        if (b.key == want) {
          pressSpot(&b);
          return;
        }
    }
  }

  // F12: the frame as drawn, to a new numbered file in the working folder.
  void takeShot() {
    shotWanted_ = false;
    for (int n = 1; n < 10000; ++n) {
      std::string name = "hush-shot-" + std::to_string(n) + ".png";
      std::error_code ec;
      if (std::filesystem::exists(name, ec)) continue;
      out_ << (saveShot(display_, name) ? "window: screenshot " + name : "window: cannot write " + name)
           << "\n"
           << std::flush;
      return;
    }
  }

  Options& options_;
  Display& display_;
  Painter& painter_;
  std::ostream& out_;
  // Members are built in the order they stand here: host_ needs the options completed by
  // withConsole(), and desktop_ needs the log of host_'s world. audio_, made from that world,
  // comes later and is therefore destroyed before it.
  Host host_;
  DesktopAppServices desktop_;
  SessionRecorder recorder_;
  WindowControls controls_;
  std::unique_ptr<AudioOut> audio_;
  std::string lastCapturedScene_;
  std::string note_;
  size_t urlsOpened_ = 0;
  // Steps completed, the one in begin() included. It is the session's clock: game time is this
  // times kStep, and recorded actions are stamped with it.
  uint64_t steps_ = 0;
  int focus_ = -1;
  float mouseX_ = -1, mouseY_ = -1;
  bool shotWanted_ = false;
  bool firstRun_ = false;
  bool help_ = false, relative_ = false, focused_ = true, minimised_ = false, showFps_ = false;
};
}  // namespace

// Expects the top row first and four bytes a pixel without padding between rows. Alpha is dropped,
// so the picture is opaque. False when the surface cannot be made or the file cannot be written.
bool writePng(const std::string& path, const unsigned char* rgba, int width, int height) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return false;
  }
  // Cairo wants a flush before its pixels are touched directly and a mark_dirty() after. Its rows
  // may be longer than the picture is wide, so they are found by the stride.
  cairo_surface_flush(s);
  unsigned char* data = cairo_image_surface_get_data(s);
  int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < height; ++y) {
    // A pixel is one 32-bit number with red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7:
    // the bytes 255, 128, 0 become 0xFF8000.
    auto* row = reinterpret_cast<uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
    const unsigned char* src = rgba + static_cast<size_t>(y) * width * 4;
    for (int x = 0; x < width; ++x)
      row[x] = (uint32_t{src[x * 4]} << 16) | (uint32_t{src[x * 4 + 1]} << 8) | src[x * 4 + 2];
  }
  cairo_surface_mark_dirty(s);
  bool ok = cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(s);
  return ok;
}

// Returns 2 when the arguments or the setup fail, 0 after --help or a played session, and
// otherwise what the replay returned.
int windowMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  Options options;
  bool done = false;
  if (int status = parse(args, &options, out, err, &done); status || done) return status;
  if (!options.replay.empty()) {
    // Tried before the display is opened, so a mistyped name gives its message without a window
    // appearing.
    std::ifstream probe(options.replay);
    if (!probe) {
      err << "hush window: cannot read " << options.replay << "\n";
      return 2;
    }
  }
  // Declared before the painter, so it is destroyed after it and the GL context outlives the
  // renderers that depend on it.
  Display display;
  std::string error;
  if (!display.open(options.width, options.height, options.fullscreen,
                    options.vsync && options.replay.empty(), &error)) {
    err << "hush window: " << error << "\n";
    return 2;
  }
  Painter painter;
  if (!painter.init(&error)) {
    err << "hush window: " << error << "\n";
    return 2;
  }
  painter.world.setTorch(options.torch);
  if (!options.replay.empty()) {
    // In a replay captions show only when asked for; the player's kept choice is not read.
    painter.captions = options.captions == 1;
    return runReplayInWindow(options, display, painter, out, err);
  }
  // A player's progress stays between sessions: in the user's data folder unless --prefs says.
  bool firstRun = false;
  if (!progressFolder(&options.host.prefsDir, &firstRun, &error)) {
    err << "hush window: " << error << "\n";
    return 2;
  }
  PlaySession session(options, display, painter, out, firstRun);
  // The recording is started first, and if that fails begin() is not run at all.
  if (!session.startRecording(&error) || !session.begin(&error)) {
    err << "hush window: " << error << "\n";
    return 2;
  }
  return session.run();
}

}  // namespace hush
