#include "app/terminal/play.h"

#include <chrono>
#include <cmath>
#include <csignal>
#include <deque>
#include <filesystem>
#include <optional>
#include <ostream>

#include "app/frontend/button_roles.h"
#include "app/frontend/data_folder.h"
#include "app/frontend/fields.h"
#include "app/frontend/frame_rate.h"
#include "app/frontend/keys.h"
#include "app/frontend/session_recorder.h"
#include "app/host/host.h"
#include "app/terminal/controls.h"
#include "app/terminal/game_view.h"
#include "app/terminal/screen.h"
#include "app/terminal/terminal.h"
#include "engine/desktop_app.h"
#include "platform/fps_kit.h"

namespace hush {

namespace {
constexpr double kStep = 1.0 / 60;
constexpr int kMaxCatchUp = 6;  // steps taken at once after a stall; time beyond that is dropped

const char* kPlayUsage =
    "usage: hush play [--prefs DIR] [--scenes DIR] [--record FILE] [--scene NAME] [--online]\n"
    "  Plays the game on this terminal, from the main menu (or the scene NAME).\n"
    "  --online lets the cross-promotion reach its servers; --scenes DIR holds the scenes that\n"
    "  differ from the game's own.\n"
    "  --record FILE writes the session as a replay that `hush replay FILE` plays back.\n";

struct PlayOptions {
  Host::Options host;
  std::string record;
  std::string scene = "MainMenu";
};

// 0 to go on, or the exit status for bad arguments.
int parse(const std::vector<std::string>& args, PlayOptions* o, std::ostream& out, std::ostream& err,
          bool* done) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      out << kPlayUsage;
      *done = true;
      return 0;
    }
    if (a == "--online") {
      o->host.network = true;
      continue;
    }
    std::string* target = a == "--prefs"    ? &o->host.prefsDir
                          : a == "--scenes" ? &o->host.scenesDir
                          : a == "--record" ? &o->record
                          : a == "--scene"  ? &o->scene
                                            : nullptr;
    if (!target) {
      err << "hush play: unexpected argument '" << a << "'\n" << kPlayUsage;
      return 2;
    }
    if (i + 1 >= args.size() || args[i + 1].empty()) {
      err << "hush play: " << a << " needs a value\n";
      return 2;
    }
    *target = args[++i];
  }
  return 0;
}

class Session {
 public:
  // The host's console keeps the last lines from the world's first line on, start-up included
  // (a preference file that could not be read, say). The tail is written only once the host
  // exists, which is after the tail itself (see the members' order).
  static PlayOptions keepingLogTail(PlayOptions o, std::deque<std::string>* tail) {
    o.host.console = [tail](std::string_view line) {
      tail->emplace_back(line);
      if (tail->size() > 3) tail->pop_front();
    };
    return o;
  }

  Session(PlayOptions options, Terminal& terminal, bool firstRun)
      : options_(keepingLogTail(std::move(options), &lastLog_)),
        terminal_(terminal),
        host_(options_.host),
        desktop_(host_.world().log()),
        firstRun_(firstRun) {}

  bool startRecording(std::string* error) {
    return options_.record.empty() || recorder_.start(options_.record, "hush play", options_.host.scenesDir,
                                                      options_.scene, host_.prefsPath(), error);
  }

  // Loads the first scene and runs the frame in which it arrives, before the terminal is taken:
  // a scene that cannot be read is reported on the plain terminal.
  bool begin(std::string* error) {
    World& world = host_.world();
    world.scenes().load(options_.scene);
    world.step(kStep);
    ++steps_;
    if (world.scenes().activeScene() == options_.scene) return true;
    const auto& errors = world.log().errors();
    *error = "cannot load the scene " + options_.scene + (errors.empty() ? "" : ": " + errors.back());
    return false;
  }

  int run() {
    World& world = host_.world();
    auto start = std::chrono::steady_clock::now();
    // Session time starts where the first frame (see begin) left it.
    double dropped = -static_cast<double>(steps_) * kStep;
    std::string why = "the game quit";
    int status = 0;
    auto record = [this](const std::string& words) { recorder_.action(steps_, words); };
    FrameRate rate;
    std::optional<uint64_t> quitAt;
    for (;;) {
      auto elapsed = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() - dropped;
      };
      double next = static_cast<double>(steps_ + 1) * kStep;
      int wait = static_cast<int>(std::ceil((next - elapsed()) * 1000));
      for (const KeyEvent& e : terminal_.read(std::clamp(wait, 0, 20))) {
        if (e.kind == KeyEvent::Interrupt) stop_ = kInterruptStatus;
        handle(e, elapsed());
      }
      if (int sig = Terminal::stopRequested()) {
        why = sig == SIGTERM   ? "SIGTERM"
              : sig == SIGINT  ? "Ctrl-C"
              : sig == SIGQUIT ? "Ctrl-\\"
              : sig == SIGHUP  ? "a hang-up"
                               : "a signal";
        status = 128 + sig;
        break;
      }
      if (terminal_.hungUp()) {
        why = "the terminal went away";
        status = 128 + SIGHUP;
        break;
      }
      if (stop_) {
        why = "Ctrl-C";
        status = stop_;
        break;
      }
      double now = elapsed();
      auto due = static_cast<uint64_t>(std::floor(now / kStep));
      if (due > steps_ + kMaxCatchUp) {
        dropped += static_cast<double>(due - steps_ - kMaxCatchUp) * kStep;
        due = steps_ + kMaxCatchUp;
      }
      bool quit = false;
      while (steps_ < due && !quit) {
        recorder_.beforeStep(world);
        controls_.apply(world, static_cast<double>(steps_) * kStep, record);
        quit = host_.app().quitRequested;
        if (!quit) {
          world.step(kStep);
          quit = host_.app().quitRequested;
          if (!quit) ++steps_;
        }
        forwardAppRequests();
        if (!quit) stopWalkingOnWhereNeeded(world);
      }
      if (quit) {
        quitAt = steps_;
        break;
      }
      draw(now, rate.fps());
      // Frames a second of the wall clock: dropped time counts, it is what a person sees.
      rate.frame(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    recorder_.end(world, steps_, quitAt, why);
    return status;
  }

 private:
  static constexpr int kInterruptStatus = 130;

  void forwardAppRequests() {
    auto& opened = host_.app().opened;
    for (; urlsOpened_ < opened.size(); ++urlsOpened_) desktop_.openURL(opened[urlsOpened_]);
  }

  void pressSpot(const ButtonSpot& spot) {
    if (spot.button && spot.pressable) controls_.press(*spot.button);
  }

  const ButtonSpot* firstWithRole(ButtonRole role) const {
    return hush::firstWithRole(view_.buttons(), role);
  }

  void handle(const KeyEvent& e, double now) {
    const auto& buttons = view_.buttons();
    int pressables = view_.pressableCount();
    // Every key but the turning ones ends walking on: it was pressed to do something else.
    bool steers = e.kind == KeyEvent::Left || e.kind == KeyEvent::Right ||
                  (e.kind == KeyEvent::Char &&
                   (std::tolower(e.ch) == 'a' || std::tolower(e.ch) == 'd' || e.ch == 'W' || e.ch == 'S'));
    if (!steers && e.kind != KeyEvent::Resize) controls_.stopWalkingOn();
    if (overlay_ && e.kind != KeyEvent::Resize) {
      // The key list is read, then put away by any key; Ctrl-C still quits.
      overlay_ = false;
      if (e.kind != KeyEvent::Interrupt) return;
    }
    switch (e.kind) {
      case KeyEvent::Help:
        overlay_ = true;
        return;
      case KeyEvent::Tab:
      case KeyEvent::BackTab:
        if (pressables > 0)
          focus_ =
              e.kind == KeyEvent::Tab ? (focus_ + 1) % pressables : (focus_ + pressables - 1) % pressables;
        return;
      case KeyEvent::Enter: {
        // The button Tab picked, else the panel's main button: the first of the panel's own, never
        // the in-level controls (pause, run, hint, use) that are always up.
        int index = 0;
        for (const ButtonSpot& b : buttons) {
          if (!b.pressable) continue;
          if (index++ == focus_) return pressSpot(b);
        }
        if (const ButtonSpot* main = firstWithRole(ButtonRole::Other)) pressSpot(*main);
        return;
      }
      case KeyEvent::Click:
        for (const ButtonSpot& b : buttons)
          if (e.y == b.y && e.x >= b.x && e.x < b.x + b.w) pressSpot(b);
        return;
      case KeyEvent::Char: {
        int lower = std::tolower(e.ch);
        if (lower == 'v') {
          debug_ = !debug_;
          return;
        }
        if (e.ch == kHelpKey) {
          overlay_ = true;
          return;
        }
        if (lower == kPauseKey || lower == kInteractKey) {
          if (const ButtonSpot* b =
                  firstWithRole(lower == kPauseKey ? ButtonRole::Pause : ButtonRole::Interact))
            pressSpot(*b);
          return;
        }
        for (const ButtonSpot& b : buttons)
          if (b.key && b.key == e.ch) {
            pressSpot(b);
            return;
          }
        break;
      }
      case KeyEvent::Resize:
        return;
      default:
        break;
    }
    controls_.key(e, now);
  }

  // Walking on stops where a person would stop: at a bump, and when a panel, a door's or a hiding
  // spot's button comes up. Read after each step, so that a replay of the session sees the same.
  void stopWalkingOnWhereNeeded(World& world) {
    if (!controls_.walkingOn()) {
      buttonsUp_ = countButtonsUp(world);
      return;
    }
    int up = countButtonsUp(world);
    bool bumped = false;
    for (Component* c : world.componentsOfClass("FpsBodyWalker"))
      bumped = bumped || static_cast<FpsBodyWalker*>(c)->bumped();
    if (bumped || up > buttonsUp_) controls_.stopWalkingOn();
    buttonsUp_ = up;
  }

  // Buttons that are up and pressable, other than the in-level controls that always are.
  static int countButtonsUp(World& world) {
    int n = 0;
    for (Component* c : world.componentsOfClass("Button")) {
      auto* b = static_cast<Button*>(c);
      if (!b->isActiveAndEnabled() || !b->interactable) continue;
      ButtonRole role = buttonRole(*b);
      n += role == ButtonRole::Other || role == ButtonRole::Interact;
    }
    return n;
  }

  void draw(double now, double fps) {
    screen_.resize(terminal_.width(), terminal_.height());
    GameView::Options o;
    o.debug = debug_;
    o.realTime = now;
    o.fps = fps;
    o.playedSeconds = static_cast<double>(steps_) * kStep;
    if (focus_ >= view_.pressableCount()) focus_ = -1;
    o.focus = focus_;
    World& world = host_.world();
    if (controls_.running()) o.note = "[run]";
    if (controls_.walkingOn()) o.note += o.note.empty() ? "[walking on]" : " [walking on]";
    // A bump shows a moment longer than it lasts, so that it can be read.
    for (Component* c : world.componentsOfClass("FpsBodyWalker"))
      if (static_cast<FpsBodyWalker*>(c)->bumped()) bumpUntil_ = now + 0.6;
    if (now < bumpUntil_) o.note += o.note.empty() ? "bump" : " bump";
    for (Component* c : world.componentsOfClass("QuitApp"))
      if (fieldOr(*c, "exitCount", int32_t{0}) == 1) {
        o.note += std::string(o.note.empty() ? "" : "  ") + std::string(kBackAgainHint);
        break;
      }
    // A first session shows the keys as the first level starts.
    if (firstRun_ && findTagged(world, "Player")) {
      firstRun_ = false;
      overlay_ = true;
    }
    o.keys = overlay_;
    if (recorder_.isOpen()) o.note += o.note.empty() ? "[rec]" : " [rec]";
    if (debug_ && !lastLog_.empty()) o.note += " log: " + lastLog_.back();
    view_.draw(host_.world(), screen_, o);
    terminal_.present(screen_);
  }

  PlayOptions options_;
  Terminal& terminal_;
  // Before the host, whose end (saving the store) may still write to the log's sink.
  std::deque<std::string> lastLog_;
  Host host_;
  DesktopAppServices desktop_;
  SessionRecorder recorder_;
  Controls controls_;
  GameView view_;
  Screen screen_;
  size_t urlsOpened_ = 0;
  uint64_t steps_ = 0;
  int focus_ = -1;
  int buttonsUp_ = 0;
  double bumpUntil_ = 0;
  bool firstRun_ = false;
  bool debug_ = false;
  bool overlay_ = false;
  int stop_ = 0;
};
}  // namespace

int playMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  PlayOptions options;
  bool done = false;
  if (int status = parse(args, &options, out, err, &done); status || done) return status;
  if (!Terminal::available()) {
    err << "hush play: needs a terminal (standard input and output); to play headless use "
           "`hush replay FILE`\n";
    return 2;
  }
  std::string error;
  // A player's progress stays between sessions: in the user's data folder unless --prefs says.
  bool firstRun = false;
  if (!progressFolder(&options.host.prefsDir, &firstRun, &error)) {
    err << "hush play: " << error << "\n";
    return 2;
  }
  Terminal terminal;
  Session session(options, terminal, firstRun);
  if (!session.startRecording(&error)) {
    err << "hush play: " << error << "\n";
    return 2;
  }
  if (!session.begin(&error) || !terminal.open(&error)) {
    err << "hush play: " << error << "\n";
    return 2;
  }
  int status = session.run();
  terminal.close();
  return status;
}

}  // namespace hush
