// `hush window` where the machine falls short, and its arguments: a clear line and exit 2, never
// a window nobody can see or a crash.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/command.h"

namespace hush {
namespace {

bool haveXvfb() {
  int status = -1;
  run("command -v xvfb-run >/dev/null 2>&1", &status);
  return status == 0;
}

std::string window(const std::string& args, int* status, const std::string& env = "") {
  return runUnderXvfb(env + " " + shellQuote(hushBinary()) + " window " + args + " 2>&1", status);
}

TEST(WindowConditions, WithoutADisplayItNamesDisplayAndTheTerminalGame) {
  int status = -1;
  std::string out = window("", &status, "env -u DISPLAY -u WAYLAND_DISPLAY");
  EXPECT_EQ(status, 2) << out;
  EXPECT_NE(out.find("DISPLAY"), std::string::npos) << out;
  EXPECT_NE(out.find("hush play"), std::string::npos) << out;
  // A display named but not there is the same: no other driver is tried behind it.
  out = window("", &status, "env -u WAYLAND_DISPLAY DISPLAY=:9876");
  EXPECT_EQ(status, 2) << out;
  EXPECT_NE(out.find("DISPLAY=:9876"), std::string::npos) << out;
}

TEST(WindowConditions, AnOpenGLBelowThreeThreeIsNamed) {
  if (!haveXvfb()) GTEST_SKIP() << "xvfb-run is not installed (scripts/install-deps)";
  int status = -1;
  std::string out =
      window("--replay " + shellQuote(std::string(HUSH_SOURCE_DIR) + "/scenes/replays/gestures.replay"),
             &status, "MESA_GL_VERSION_OVERRIDE=3.0 xvfb-run -a");
  EXPECT_EQ(status, 2) << out;
  EXPECT_NE(out.find("OpenGL 3.3 core is needed, found OpenGL 3.0"), std::string::npos) << out;
}

TEST(WindowConditions, BadArgumentsAreRefusedBeforeAnyWindowOpens) {
  struct Case {
    const char* args;
    const char* says;
  };
  const Case kCases[] = {
      {"--size 10x10", "--size takes WIDTHxHEIGHT"},
      {"--size wide", "--size takes WIDTHxHEIGHT"},
      {"--shot 1=a.png", "--shot needs --replay"},
      {"--replay x.replay --shot soon=a.png", "--shot takes SECONDS=FILE.png"},
      {"--replay x.replay --shot 1=", "--shot takes SECONDS=FILE.png"},
      {"--replay x.replay --record y.replay", "do not go together"},
      {"--sensitivity 0", "--sensitivity takes degrees"},
      {"--scene", "--scene needs a value"},
      {"--frobnicate", "unexpected argument '--frobnicate'"},
      {"--replay /nonexistent/x.replay", "cannot read /nonexistent/x.replay"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.args);
    int status = -1;
    // No display: a refused argument is told before the display is looked for.
    std::string out = window(c.args, &status, "env -u DISPLAY -u WAYLAND_DISPLAY");
    EXPECT_EQ(status, 2) << out;
    EXPECT_NE(out.find(c.says), std::string::npos) << out;
  }
}

// A replay in the window ends as `hush replay` ends it: a failed expectation is exit 1 with its line,
// and so is a shot asked for after the replay's end, which would otherwise be silently missing.
TEST(WindowConditions, AReplayInTheWindowFailsAsHushReplayDoes) {
  if (!haveXvfb()) GTEST_SKIP() << "xvfb-run is not installed (scripts/install-deps)";
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("hush-window-fail-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "Empty.json") << R"({"objects": [{"name": "Nothing"}]})";
  std::ofstream(dir / "bad.replay") << "0 load Empty\n0.2 expect scene Other\n";
  std::ofstream(dir / "short.replay") << "0 load Empty\n0.2 expect scene Empty\n";
  std::string common = " --scenes " + shellQuote(dir.string()) + " --size 160x90";
  int status = -1;
  std::string out =
      window("--replay " + shellQuote((dir / "bad.replay").string()) + common, &status, "xvfb-run -a");
  EXPECT_EQ(status, 1) << out;
  EXPECT_NE(out.find("line 2"), std::string::npos) << out;
  out = window("--replay " + shellQuote((dir / "short.replay").string()) + common +
                   " --shot 5=" + shellQuote((dir / "late.png").string()),
               &status, "xvfb-run -a");
  EXPECT_EQ(status, 1) << out;
  EXPECT_NE(out.find("no shot at 5 s"), std::string::npos) << out;
  EXPECT_FALSE(fs::exists(dir / "late.png"));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace hush
