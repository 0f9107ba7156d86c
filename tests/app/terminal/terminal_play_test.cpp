// `hush play` on a real terminal: tmux runs it in a detached session of a fixed size, keys go in
// through send-keys and the screen comes out through capture-pane.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/command.h"

namespace hush {
namespace {

namespace fs = std::filesystem;

bool haveTmux() {
  int status = -1;
  run("command -v tmux >/dev/null 2>&1", &status);
  return status == 0;
}

// A tmux server of our own (its own socket), so tests in parallel and a person's sessions never
// meet; it goes with the object.
class Tmux {
 public:
  Tmux(int width, int height, const std::string& command) {
    static int counter = 0;
    socket_ = "hush-test-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
    run(tmux() + " new-session -d -s game -x " + std::to_string(width) + " -y " + std::to_string(height) +
        " " + shellQuote(command));
  }
  ~Tmux() { run(tmux() + " kill-server 2>/dev/null"); }

  std::string screen() { return run(tmux() + " capture-pane -p -t game"); }
  // A left click in the middle of the first place the screen shows `label`, sent as the mouse
  // report (press, then release) a terminal sends to the program; false when it is not shown.
  bool click(const std::string& label) {
    std::istringstream lines(screen());
    std::string line;
    for (int y = 0; std::getline(lines, line); ++y) {
      size_t x = line.find(label);
      if (x == std::string::npos) continue;
      int cx = static_cast<int>(x + label.size() / 2);
      auto report = [&](int button) {
        return std::string("\033[M") + static_cast<char>(32 + button) + static_cast<char>(33 + cx) +
               static_cast<char>(33 + y);
      };
      run(tmux() + " send-keys -t game -l " + shellQuote(report(0) + report(3)));
      return true;
    }
    return false;
  }
  void resize(int width, int height) {
    run(tmux() + " resize-window -t game -x " + std::to_string(width) + " -y " + std::to_string(height));
  }
  void keys(const std::string& keys) { run(tmux() + " send-keys -t game " + keys); }
  // Waits until the screen shows `text` (or, for waitGone, no longer shows it) within
  // `gameSeconds` of the game's own time, as its status line reports it; the screen as last seen.
  // The game drops time when the machine cannot keep up, so its time, not the test's clock, says
  // how long the game has had. A wall-clock bound far beyond that only catches a game that hangs.
  bool waitFor(const std::string& text, std::string* seen = nullptr, double gameSeconds = 15) {
    return waitUntil(text, true, seen, gameSeconds);
  }
  bool waitGone(const std::string& text, std::string* seen = nullptr, double gameSeconds = 10) {
    return waitUntil(text, false, seen, gameSeconds);
  }
  // The game's time on the screen ("t 12.3s" on the status line), or -1 when none shows (a
  // screen before the game draws, or after it ends).
  static double gameTime(const std::string& screen) {
    size_t at = screen.rfind("t ");
    while (at != std::string::npos) {
      char* end = nullptr;
      double t = std::strtod(screen.c_str() + at + 2, &end);
      if (end != screen.c_str() + at + 2 && *end == 's') return t;
      at = at == 0 ? std::string::npos : screen.rfind("t ", at - 1);
    }
    return -1;
  }
  // Waits until the game has run `gameSeconds` more.
  void waitGame(double gameSeconds) {
    double start = gameTime(screen());
    auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < guard) {
      double now = gameTime(screen());
      if (start < 0) start = now;
      if (start >= 0 && now >= start + gameSeconds) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ADD_FAILURE() << "the game's time never went on";
  }
  // The process running in the pane under its shell: the game.
  pid_t game() {
    std::string pane = run(tmux() + " display-message -p -t game '#{pane_pid}'");
    int shell = std::atoi(pane.c_str());
    std::ifstream children("/proc/" + std::to_string(shell) + "/task/" + std::to_string(shell) + "/children");
    int pid = 0;
    children >> pid;
    return pid;
  }

 private:
  bool waitUntil(const std::string& text, bool shown, std::string* seen, double gameSeconds) {
    auto guard = std::chrono::steady_clock::now() + std::chrono::duration<double>(10 * gameSeconds + 60);
    double start = -1;
    for (;;) {
      std::string s = screen();
      bool ok = (s.find(text) != std::string::npos) == shown;
      double t = gameTime(s);
      if (start < 0) start = t;
      bool over = start >= 0 && t >= start + gameSeconds;
      if (ok) {
        // The capture may have caught a frame half written (the panel drawn, the legend below it
        // not yet): look again a moment later and trust that screen, which still has to agree.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        s = screen();
        ok = (s.find(text) != std::string::npos) == shown;
      }
      if (ok || over || std::chrono::steady_clock::now() >= guard) {
        if (seen) *seen = s;
        return ok;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  std::string tmux() const { return "tmux -L " + socket_ + " -f /dev/null"; }
  std::string socket_;
};

class TerminalPlay : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!haveTmux()) {
      // On a developer's machine the terminal tests may be left out; in CI they must run.
      if (std::getenv("CI")) FAIL() << "tmux is not installed (scripts/install-deps installs it)";
      GTEST_SKIP() << "tmux is not installed (scripts/install-deps installs it)";
    }
    dir_ = fs::temp_directory_path() / ("hush-play-" + std::to_string(getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "prefs");
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  void savePrefs(const std::string& lines) {
    std::ofstream(dir_ / "prefs" / "prefs.txt") << "# hush preferences 1\n" << lines;
  }
  // The game in a pane; when it ends, the shell reports its status and the terminal's modes. The
  // shell catches Ctrl-C (its child starts with the default action again), so it lives to tell.
  std::string command(const std::string& args) {
    return "sh -c " +
           shellQuote("trap : INT; " + shellQuote(hushBinary()) + " play --prefs " +
                      shellQuote((dir_ / "prefs").string()) + " " + args +
                      "; echo EXIT=$?; stty -a | tr ' ' '\\n' | grep -x -e '-*icanon' -e '-*echo'" +
                      "; echo END; sleep 60");
  }
  // `hush play` of MainGame, recording to `file`, on a pseudo-terminal of its own (its master end
  // in *master); with `hangUpBlocked`, as a game in another session that no SIGHUP reaches.
  pid_t playOnAPty(const fs::path& file, bool hangUpBlocked, int* master) {
    winsize size{30, 100, 0, 0};
    pid_t child = forkpty(master, nullptr, nullptr, &size);
    if (child != 0) return child;
    if (hangUpBlocked) {
      sigset_t hup;
      sigemptyset(&hup);
      sigaddset(&hup, SIGHUP);
      sigprocmask(SIG_BLOCK, &hup, nullptr);
    }
    setenv("TERM", "xterm", 1);
    std::string bin = hushBinary(), prefs = (dir_ / "prefs").string(), rec = file.string();
    execl(bin.c_str(), bin.c_str(), "play", "--prefs", prefs.c_str(), "--scene", "MainGame", "--record",
          rec.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // Reads the pseudo-terminal's output until the level's objective is up (its OK), within 20 s.
  static bool readUntilObjective(int master) {
    std::string seen;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (seen.find("OK") == std::string::npos && std::chrono::steady_clock::now() < end) {
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, 100) > 0) {
        char buf[4096];
        ssize_t n = ::read(master, buf, sizeof buf);
        if (n <= 0) break;
        seen.append(buf, static_cast<size_t>(n));
      }
    }
    return seen.find("OK") != std::string::npos;
  }
  fs::path dir_;
};

// A whole session as a person plays it, recorded: the main menu, the level selection (level 2
// unlocked), the level's objective, a pause by mouse and a resume by Tab and Enter, then the back
// key twice for the exit popup and its Yes. The game quits with status 0, the terminal as it was,
// and the recording replays headless to the same end.
TEST_F(TerminalPlay, MenuToLevelPauseResumeAndQuitThroughTheExitPopup) {
  savePrefs("level2lock=1\n");
  fs::path file = dir_ / "session.replay";
  Tmux tmux(100, 30, command("--record " + shellQuote(file.string())));
  std::string s;
  ASSERT_TRUE(tmux.waitFor("[1] Play", &s)) << s;
  EXPECT_NE(s.find("MainMenu"), std::string::npos) << s;

  tmux.keys("1");  // Play: the level selection loads after 10 s of game time
  // The loading screen plays over the levels for its first 6 s: they have no keys under it.
  ASSERT_TRUE(tmux.waitFor("[2] Level 2", &s, 20)) << s;
  EXPECT_NE(s.find("[1] Level 1"), std::string::npos) << s;
  EXPECT_NE(s.find("[2] Level 2"), std::string::npos) << s;
  EXPECT_NE(s.find("( Level 3 Locked )"), std::string::npos) << s;

  tmux.keys("2");  // Level 2
  ASSERT_TRUE(tmux.waitFor("[1] OK", &s)) << s;
  EXPECT_NE(s.find("Objective"), std::string::npos) << s;
  EXPECT_NE(s.find("Check other rooms to find clues."), std::string::npos) << s;
  EXPECT_NE(s.find("level 2  [time stopped]"), std::string::npos) << s;
  EXPECT_NE(s.find("1 row=1m"), std::string::npos) << "the legend states the scale\n" << s;

  tmux.keys("1");  // OK
  ASSERT_TRUE(tmux.waitFor("map", &s)) << s;
  ASSERT_TRUE(tmux.waitGone("Objective", &s)) << s;
  EXPECT_NE(s.find('@'), std::string::npos) << s;
  EXPECT_NE(s.find("[1] ||"), std::string::npos) << "the pause button has a key\n" << s;

  ASSERT_TRUE(tmux.click("[1] ||"));  // pause, with the mouse
  ASSERT_TRUE(tmux.waitFor("Paused", &s)) << s;
  EXPECT_NE(s.find("[1] Resume"), std::string::npos) << s;
  EXPECT_NE(s.find("[2] Restart"), std::string::npos) << s;
  EXPECT_NE(s.find("[3] Main menu"), std::string::npos) << s;
  EXPECT_NE(s.find("[time stopped]"), std::string::npos) << s;

  tmux.keys("Tab Enter");  // resume, the first button, through the focus keys
  ASSERT_TRUE(tmux.waitGone("Paused", &s)) << s;
  EXPECT_EQ(s.find("[time stopped]"), std::string::npos) << s;

  tmux.keys("Escape Escape");  // the back key twice: the exit popup, the game frozen
  ASSERT_TRUE(tmux.waitFor("Quit the game?", &s)) << s;
  EXPECT_NE(s.find("[time stopped]"), std::string::npos) << s;
  EXPECT_EQ(s.find("[1] ||"), std::string::npos) << "the pause button is under the popup\n" << s;
  ASSERT_TRUE(tmux.click("Yes"));
  ASSERT_TRUE(tmux.waitFor("END", &s)) << s;
  EXPECT_NE(s.find("EXIT=0"), std::string::npos) << s;
  EXPECT_NE(s.find("\nicanon"), std::string::npos) << s;
  EXPECT_NE(s.find("\necho"), std::string::npos) << s;
  EXPECT_EQ(s.find("1 row=1m"), std::string::npos) << s;

  std::ifstream in(file);
  std::stringstream recorded;
  recorded << in.rdbuf();
  std::string text = recorded.str();
  EXPECT_NE(text.find("pref level2lock 1"), std::string::npos) << text;
  EXPECT_NE(text.find("key back"), std::string::npos) << text;
  EXPECT_NE(text.find("expect scene MainGame"), std::string::npos) << text;
  int status = -1;
  std::string out = run(shellQuote(hushBinary()) + " replay " + shellQuote(file.string()) + " 2>&1", &status);
  EXPECT_EQ(status, 0) << out << "\n" << text;
  EXPECT_NE(out.find("replay passed"), std::string::npos) << out;
}

// However the game dies, the terminal is handed back in line mode with echo, off the alternate
// screen, and the signal still ends the process (the shell sees 128 + its number).
struct SignalCase {
  const char* name;
  int signal;
};

class TerminalRestored : public TerminalPlay, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(TerminalRestored, AfterTheSignal) {
  const SignalCase& c = GetParam();
  savePrefs("level=2\n");  // level 1 would open on its cutscene, which shows no map legend
  Tmux tmux(80, 24, command("--scene MainGame"));
  std::string s;
  ASSERT_TRUE(tmux.waitFor("fps", &s)) << s;
  pid_t game = tmux.game();
  ASSERT_GT(game, 0);
  ASSERT_EQ(kill(game, c.signal), 0);
  ASSERT_TRUE(tmux.waitFor("END", &s)) << s;
  EXPECT_NE(s.find("EXIT=" + std::to_string(128 + c.signal)), std::string::npos) << s;
  EXPECT_NE(s.find("\nicanon"), std::string::npos) << s;
  EXPECT_NE(s.find("\necho"), std::string::npos) << s;
  EXPECT_EQ(s.find("fps"), std::string::npos) << s;
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminalRestored,
                         ::testing::Values(SignalCase{"SIGTERM", SIGTERM}, SignalCase{"SIGINT", SIGINT},
                                           SignalCase{"SIGSEGV", SIGSEGV}, SignalCase{"SIGABRT", SIGABRT},
                                           SignalCase{"SIGHUP", SIGHUP}, SignalCase{"SIGQUIT", SIGQUIT}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TerminalPlay, AResizeRedrawsAtTheNewSize) {
  savePrefs("level=2\n");
  Tmux tmux(80, 24, command("--scene MainGame"));
  std::string s;
  ASSERT_TRUE(tmux.waitFor("[1] OK", &s)) << s;
  EXPECT_NE(s.find("row=1m 2col=1m"), std::string::npos) << "the short legend at 80 columns\n" << s;
  tmux.resize(130, 40);
  ASSERT_TRUE(tmux.waitFor("1 row=1m 2 cols=1m", &s)) << "the longer legend at 130 columns\n" << s;
  EXPECT_NE(s.find("[1] OK"), std::string::npos) << s;
  tmux.resize(50, 15);
  EXPECT_TRUE(tmux.waitFor("too small", &s)) << s;
  tmux.resize(80, 24);
  EXPECT_TRUE(tmux.waitFor("[1] OK", &s)) << s;
}

TEST_F(TerminalPlay, AScenesFolderWithoutTheGameSaysSoOnThePlainTerminal) {
  Tmux tmux(80, 24, command("--scenes " + shellQuote((dir_ / "nothing").string())));
  std::string s;
  ASSERT_TRUE(tmux.waitFor("END", &s)) << s;
  EXPECT_NE(s.find("cannot load the scene MainMenu"), std::string::npos) << s;
  EXPECT_NE(s.find("EXIT=2"), std::string::npos) << s;
}

TEST_F(TerminalPlay, HushAloneOnATerminalPlays) {
  Tmux tmux(80, 24,
            "sh -c " +
                shellQuote("trap : INT; " + shellQuote(hushBinary()) + "; echo EXIT=$?; echo END; sleep 60"));
  std::string s;
  ASSERT_TRUE(tmux.waitFor("[1] Play", &s)) << s;
  tmux.keys("C-c");
  ASSERT_TRUE(tmux.waitFor("END", &s)) << s;
  EXPECT_NE(s.find("EXIT=130"), std::string::npos) << s;
}

TEST_F(TerminalPlay, TooSmallATerminalSaysSo) {
  Tmux tmux(40, 12, command("--scene MainGame"));
  std::string s;
  EXPECT_TRUE(tmux.waitFor("too small", &s)) << s;
  tmux.keys("C-c");
  ASSERT_TRUE(tmux.waitFor("EXIT=", &s)) << s;
  EXPECT_NE(s.find("EXIT=130"), std::string::npos) << s;
}

// What a person did, recorded, then replayed headless to the same end: the player where he
// walked to, the level started.
TEST_F(TerminalPlay, RecordedSessionReplaysToTheSameEnd) {
  savePrefs("level=2\n");
  fs::path file = dir_ / "session.replay";
  Tmux tmux(100, 30, command("--scene MainGame --record " + shellQuote(file.string())));
  std::string s;
  ASSERT_TRUE(tmux.waitFor("[1] OK", &s)) << s;
  tmux.keys("1");
  ASSERT_TRUE(tmux.waitGone("Objective", &s)) << s;
  for (int i = 0; i < 10; ++i) {
    tmux.keys("w");  // a key held: its repeats come close together
    tmux.waitGame(0.05);
  }
  tmux.waitGame(0.3);
  tmux.keys("d");  // a tap: a turn by a fixed angle
  tmux.waitGame(0.3);
  tmux.keys("c");
  tmux.waitGame(0.8);
  tmux.keys("C-c");
  ASSERT_TRUE(tmux.waitFor("EXIT=130", &s)) << s;

  std::ifstream in(file);
  std::stringstream recorded;
  recorded << in.rdbuf();
  std::string text = recorded.str();
  EXPECT_NE(text.find("pref level 2"), std::string::npos) << text;
  EXPECT_NE(text.find("press Canvas/GamePanel/Objective/OK"), std::string::npos) << text;
  EXPECT_NE(text.find("move 0 1"), std::string::npos) << text;
  EXPECT_NE(text.find(" look 15 0"), std::string::npos) << "a tap of D turns 15 degrees\n" << text;
  EXPECT_NE(text.find("hold crouch"), std::string::npos) << text;
  EXPECT_NE(text.find("expect near Player"), std::string::npos) << text;
  // The player moved off the start point (0 0 -10), so the end check means something.
  EXPECT_EQ(text.find("expect near Player 0.0000 0.0000 -10.0000"), std::string::npos) << text;

  int status = -1;
  std::string out = run(shellQuote(hushBinary()) + " replay " + shellQuote(file.string()) + " 2>&1", &status);
  EXPECT_EQ(status, 0) << out << "\n" << text;
  EXPECT_NE(out.find("replay passed"), std::string::npos) << out;
}

// Ctrl-\ ends a recorded session as Ctrl-C does, and a terminal that goes away without a SIGHUP
// reaching the game (here: blocked, as for a game in another session) ends it too, instead of
// drawing to the dead terminal for ever; either way the recording ends with its end state.
TEST_F(TerminalPlay, CtrlBackslashAndALostTerminalEndTheSessionWithItsRecording) {
  savePrefs("level=2\n");
  for (bool hangUp : {false, true}) {
    SCOPED_TRACE(hangUp ? "the terminal went away" : "Ctrl-\\");
    fs::path file = dir_ / (hangUp ? "lost.replay" : "quit.replay");
    int master = -1;
    pid_t child = playOnAPty(file, hangUp, &master);
    ASSERT_GE(child, 0);
    ASSERT_TRUE(readUntilObjective(master));
    if (hangUp) {
      ::close(master);
    } else {
      ASSERT_EQ(::write(master, "\x1c", 1), 1);  // Ctrl-\ as the terminal sends it
    }
    int status = -1;
    for (int i = 0; i < 100 && waitpid(child, &status, WNOHANG) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!WIFEXITED(status) && !WIFSIGNALED(status)) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      ADD_FAILURE() << "the game did not end";
    }
    if (!hangUp) ::close(master);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), hangUp ? 128 + SIGHUP : 128 + SIGQUIT);
    std::ifstream in(file);
    std::stringstream recorded;
    recorded << in.rdbuf();
    EXPECT_NE(recorded.str().find("expect near Player"), std::string::npos) << recorded.str();
  }
}

// A terminal window closed with its shell: the hang-up comes again and again (the shell passes
// it on as it dies) while the game is already saving. The game still ends by itself, with its
// progress written whole and its recording finished; a hang-up after the screen was given back
// used to kill it in the middle of the save.
TEST_F(TerminalPlay, HangUpsThatKeepComingDoNotCutTheLastSave) {
  savePrefs("level=2\n");
  fs::path file = dir_ / "closed.replay";
  int master = -1;
  pid_t child = playOnAPty(file, false, &master);
  ASSERT_GE(child, 0);
  ASSERT_TRUE(readUntilObjective(master));
  int status = -1;
  for (int i = 0; i < 10000 && waitpid(child, &status, WNOHANG) == 0; ++i) {
    kill(child, SIGHUP);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (!WIFEXITED(status) && !WIFSIGNALED(status)) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  ::close(master);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGHUP);
  for (const auto& entry : fs::directory_iterator(dir_ / "prefs"))
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
  std::ifstream prefs(dir_ / "prefs" / "prefs.txt");
  std::stringstream kept;
  kept << prefs.rdbuf();
  EXPECT_NE(kept.str().find("level=2"), std::string::npos) << kept.str();
  std::ifstream in(file);
  std::stringstream recorded;
  recorded << in.rdbuf();
  EXPECT_NE(recorded.str().find("expect near Player"), std::string::npos) << recorded.str();
}

TEST(TerminalPlayArguments, WithoutATerminalPlayRefusesWithStatus2) {
  int status = -1;
  std::string out = run(shellQuote(hushBinary()) + " play </dev/null 2>&1 | cat", &status);
  EXPECT_NE(out.find("needs a terminal"), std::string::npos) << out;
  run(shellQuote(hushBinary()) + " play </dev/null >/dev/null 2>&1", &status);
  EXPECT_EQ(status, 2);
  run(shellQuote(hushBinary()) + " play --bogus </dev/null >/dev/null 2>&1", &status);
  EXPECT_EQ(status, 2);
}

}  // namespace
}  // namespace hush
