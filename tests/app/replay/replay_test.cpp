// Replays: the script format, the verbs and expectations, and every shipped replay.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/host/host.h"
#include "app/replay/replay.h"
#include "engine/pref_file.h"

namespace hush {
namespace {

// Replay scripts are run here against a real host, mostly through play(), which parses a script,
// registers a small scene under the name Panel and runs the actions. Counter gives those scripts
// something to press, call, read and break. Parsing comes first and refuses a malformed script as
// a whole; what depends on the world, such as an object or operation name, fails only while
// running. The command line tests go through replayMain instead, with scripts, scenes and
// preferences written to a temporary folder named after the process id.
class Counter : public Component {
  HUSH_COMPONENT(Counter)
 public:
  int32_t count = 0;
  float speed = 1.5f;
  Ref<GameObject> target;
  // Each call leaves two traces, the field and a log line with the new total, so scripts can check
  // either.
  void Add(int32_t n) {
    count += n;
    log("counted " + std::to_string(count));
  }
  // Taking an object lets a script show that a reference in a call's arguments is resolved before
  // the call.
  void Aim(GameObject* at) { target = at; }
  // An error line fails a run unless the script announces it with "expect error", and this
  // produces one on demand.
  void Break() { world().log().error("the counter broke"); }
};
// Scenes and scripts reach members by the names registered here. An operation left out of this
// list is reported as "no operation" on the class, as the Subtract case below shows for a name
// that does not exist.
HUSH_CLASS(Counter, 0) {
  HUSH_FIELD(Counter, count);
  HUSH_FIELD(Counter, speed);
  HUSH_FIELD(Counter, target);
  HUSH_OP(Counter, Add);
  HUSH_OP(Counter, Aim);
  HUSH_OP(Counter, Break);
}

// The numbers tell the buttons apart: OK adds 2 while Locked would add 100, so a press that
// wrongly got through after OK would log "counted 102". Sheet starts switched off and, once shown,
// covers the panel. In the raw string the backslashes reach the JSON parser untouched, so the Note
// text holds a real line break and real quotes.
const char* kScene = R"({
  "objects": [
    {"name": "Panel", "children": [
      {"name": "OK", "components": [
        {"class": "Button", "interactable": true,
         "onClick": [{"target": "Logic", "class": "Counter", "operation": "Add", "argument": 2}]},
        {"class": "Text", "text": "Go"}]},
      {"name": "Note", "components": [{"class": "Text", "text": "two\nlines \"quoted\""}]},
      {"name": "Locked", "components": [
        {"class": "Button", "interactable": false,
         "onClick": [{"target": "Logic", "class": "Counter", "operation": "Add", "argument": 100}]}]}]},
    {"name": "Logic", "components": [{"class": "Counter", "target": "Panel/OK"}]},
    {"name": "Hidden", "active": false},
    {"name": "Sheet", "active": false, "components": [{"class": "Canvas", "sortOrder": 5},
                                                      {"class": "Image", "sprite": "sheet"}]}
  ],
  "assets": {"pictures": {"sheet": {"width": 1920, "height": 1080}}}})";

// Status is 0 when the run held, 1 when it failed on the way and 2 when the script was refused;
// failure holds the reason.
struct Outcome {
  int status;
  std::string failure;
};

// Parses before any host exists, so a malformed script costs no start-up and returns 2.
Outcome play(const std::string& script) {
  std::vector<ReplayAction> actions;
  std::string error;
  if (!parseReplay(script, &actions, &error)) return {2, error};
  Host::Options options;
  // An inline scene is found by name, so "load Panel" needs no file on disk.
  options.inlineScenes["Panel"] = kScene;
  // A new host for each script means no count or log line carries over between cases.
  Host host(options);
  std::string failure;
  int status = runReplay(host, actions, ReplayOptions{}, &failure);
  return {status, failure};
}

// Lines with the same time run in the order written. The count goes 0, 2 after OK, still 2 after
// Locked, then 5 after Add 3. Decimals compare with a tolerance, so 1.50001 matches a speed of
// 1.5, and a distance of 0.05 passes a limit of 0.1. The lines at 0.7 and 0.8 still run after the
// time scale is set to 0, so script times do not depend on it.
TEST(Replay, VerbsAndExpectationsThatHold) {
  auto r = play(R"(
# a comment, then a blank line

0 load Panel
0 pref level 4
0.1 expect scene Panel
0.1 expect text Panel/OK "Go"
0.1 expect text Panel/Note "two\nlines \"quoted\""
0.1 expect pressable Panel/OK
0.1 expect unpressable Panel/Locked
0.2 press Panel/OK
0.2 press Panel/Locked            # not pressable: nothing happens
0.3 expect field Counter.count 2
0.3 expect log "counted 2"
0.3 expect nolog "counted 102"
0.3 call Logic:Counter.Add 3
0.3 expect field Counter.count 5
0.3 expect field Counter.speed 1.50001
0.3 expect field Counter.target Panel/OK
0.4 expect active Counter.target
0.4 call Counter.Aim Panel/Locked
0.4 expect field Counter.target Panel/Locked
0.4 call Counter.Aim Panel/OK
0.4 expect inactive Hidden
0.4 show Hidden
0.4 expect active Hidden
0.5 put Logic 1 2 3
0.5 expect near Logic 1 2 3.05 0.1
0.5 put Hidden at Logic
0.5 expect near Hidden 1 2 3 0.001
0.6 timescale 0
0.6 expect timescale 0
0.7 expect pref level 4
0.7 expect pref level5lock none
0.8 call Counter.Break
0.8 expect error "the counter broke"  # announced: the run goes on
)");
  EXPECT_EQ(r.status, 0) << r.failure;
}

// The log keeps only its recent lines; an expectation still sees a line written long before it.
TEST(Replay, ALogExpectationSeesALineHoweverManyCameAfterIt) {
  // Starting at 1000 means that "counted 999" is never logged, which makes it a fair probe for
  // nolog.
  std::string script = "0 load Panel\n0.1 call Counter.Add 1000\n";
  // 50 more lines than the log keeps, so the first one has certainly been dropped by the time it
  // is asked for.
  for (size_t i = 0; i < Log::kRecentLines + 50; ++i) script += "0.2 call Counter.Add 1\n";
  script += "0.3 expect log \"counted 1000\"\n0.3 expect nolog \"counted 999\"\n";
  auto r = play(script);
  EXPECT_EQ(r.status, 0) << r.failure;
  // The counter-check: asking for a line that never came must still fail, or the pass above would
  // prove nothing.
  auto missing = play(script + "0.4 expect log \"counted 999\"\n");
  EXPECT_EQ(missing.status, 1);
}

// These scripts are well formed, so each must give status 1 and not 2. The expected text is only a
// part of the message, and line numbers in it count from 1.
TEST(Replay, AFailedExpectationNamesTheLineWhatWasExpectedAndWhatWasFound) {
  struct Case {
    const char* script;
    const char* says;
  };
  const Case cases[] = {
      {"0 load Panel\n1 expect field Counter.count 7\n",
       "line 2 (1 expect field Counter.count 7): expected field"},
      {"0 load Panel\n1 expect text Panel/OK \"Stop\"\n", "found \"Go\""},
      {"0 load Panel\n1 expect active Panel/Nothing\n", "no object named 'Nothing'"},
      {"0 load Panel\n1 press Nowhere\n", "reference Nowhere"},
      {"0 load Panel\n1 call Counter.Subtract\n", "no operation 'Subtract' on class Counter"},
      {"0 load Panel\n1 expect pref level 1\n", "found none"},
      {"0 load Panel\n1 move 0 1\n", "not available yet"},
      // A sheet drawn over the panel takes the touch: the button is out of a person's reach.
      {"0 load Panel\n1 show Sheet\n1 expect pressable Panel/OK\n", "found unpressable (covered by Sheet)"},
      {"0 load Panel\n1 show Sheet\n1 press Panel/OK\n", "cannot press Panel/OK: covered by Sheet"},
      {"0 load Panel\n1 hide Panel\n1 expect pressable Panel/OK\n", "found unpressable (switched off)"},
      // An error line fails the run unless the script announces it, and an announced one must come.
      {"0 load Panel\n1 call Counter.Break\n2 expect scene Panel\n",
       "at 1 s: an error the script does not announce (expect error \"...\"): the counter broke"},
      {"0 load Panel\n1 call Counter.Break\n2 expect error \"the counter mended\"\n",
       "an error the script does not announce"},
      {"0 load Panel\n1 expect error \"the counter broke\"\n2 call Counter.Break\n",
       "expected an error line with \"the counter broke\", found none"},
  };
  for (const auto& c : cases) {
    auto r = play(c.script);
    // Both checks matter: the status shows that the run was stopped, the text that it was stopped
    // for the right reason.
    EXPECT_EQ(r.status, 1) << c.script;
    EXPECT_NE(r.failure.find(c.says), std::string::npos) << c.script << " said: " << r.failure;
  }
}

// The parser is called directly, without a host, so each refusal is shown to come before anything
// runs.
TEST(Replay, MalformedLinesAreRefusedWithTheirNumberBeforeTheRun) {
  struct Case {
    const char* script;
    const char* says;
  };
  // Every expected text opens with the number of the faulty line, which is 2 where a good load
  // line comes first. Of the integers, 4294967297 is 2^32 + 1 and would turn into 1 if it were
  // wrapped to 32 bits, matching a stored 1 by accident; 99999999999 is likewise beyond the
  // largest 32-bit value, 2147483647.
  const Case cases[] = {
      {"0 load Panel\nsoon press OK\n", "2: a line starts with its time"},
      {"1 load Panel\n0.5 press OK\n", "2: times must not decrease"},
      {"0 dance\n", "1: unknown verb 'dance'"},
      {"0 expect colour OK red\n", "1: unknown expectation 'colour'"},
      {"0 move 1\n", "1: expected: move X Y"},
      {"0 hold jump\n", "1: expected: hold run|crouch"},
      {"0 touch 0 pressed 1 2\n", "1: expected: touch ID began|moved"},
      {"0 touch 0.5 moved 1 2\n", "1: expected: touch ID"},
      {"0 touch 0 moved 1 2 3\n", "1: expected: touch ID"},
      {"0 expect text OK \"open\n", "1: unclosed quote"},
      {"0\n", "1: no action after the time"},
      // Numbers that are not finite hang the run, pass every comparison or poison the clock.
      {"nan load Panel\n", "1: a line starts with its time"},
      {"inf load Panel\n", "1: a line starts with its time"},
      {"0 load Panel\n1e12 press OK\n", "2: a line starts with its time"},
      {"0 timescale nan\n", "1: expected: timescale N"},
      {"0 timescale inf\n", "1: expected: timescale N"},
      {"0 timescale 1e30\n", "1: expected: timescale N"},
      {"0 expect timescale nan\n", "1: expected: expect timescale N"},
      {"0 move nan 0\n", "1: expected: move X Y"},
      {"0 look 0 inf\n", "1: expected: look YAW PITCH"},
      {"0 put OK 1 nan 0\n", "1: expected: put REF X Y Z"},
      {"0 expect near OK 0 0 0 inf\n", "1: expected: expect near"},
      {"0 expect field Counter.speed nan\n", "1: expected: expect field"},
      {"0 expect field Counter.speed 1 -inf 2\n", "1: expected: expect field"},
      // Preferences hold 32-bit integers: nothing is wrapped or cut.
      {"0 pref level 1e10\n", "1: expected: pref KEY N"},
      {"0 pref level 99999999999\n", "1: expected: pref KEY N"},
      {"0 pref level 1.5\n", "1: expected: pref KEY N"},
      {"0 expect pref level 4294967297\n", "1: expected: expect pref KEY N"},
  };
  for (const auto& c : cases) {
    std::vector<ReplayAction> actions;
    std::string error;
    EXPECT_FALSE(parseReplay(c.script, &actions, &error)) << c.script;
    EXPECT_NE(error.find(c.says), std::string::npos) << c.script << " said: " << error;
  }
}

// Messages quote the script, so without a cut their size would follow the size of the input.
TEST(Replay, AHugeLineIsQuotedCutShort) {
  // 20 << 20 is 20,971,520 characters.
  std::string huge(20 << 20, 'x');
  std::vector<ReplayAction> actions;
  std::string error;
  EXPECT_FALSE(parseReplay("0 " + huge + "\n", &actions, &error));
  EXPECT_NE(error.find("1: unknown verb 'xxx"), std::string::npos);
  EXPECT_LT(error.size(), 1000u);
  // This one parses, so the long text reaches the other place that quotes it: the failure message
  // of a running expectation, which cites both the line and the expected value.
  auto r = play("0 load Panel\n1 expect text Panel/OK \"" + huge + "\"\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.failure.find("line 2 (1 expect text Panel/OK"), std::string::npos);
  EXPECT_LT(r.failure.size(), 1000u);
}

// 1 << 20 gives 1,048,576 colons. The run must end as an ordinary failure with status 1, quoting
// the reference, and not by exhausting the stack.
TEST(Replay, AReferenceOfAMillionColonsIsRefusedNotRecursedInto) {
  // Found by fuzzing: each colon was one level of recursion, until the stack ran out.
  auto r = play("0 load Panel\n1 press Panel" + std::string(1 << 20, ':') + "Button\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.failure.find("reference Panel:::"), std::string::npos) << r.failure.substr(0, 200);
}

// The failed load comes first, before another line, and as the very last line. The last position
// matters because no later expectation is left to notice it.
TEST(Replay, AFailedSceneLoadFailsTheRunWithTheLoadersReason) {
  for (const char* script : {"0 load Nowhere\n", "0 load Panel\n1 load Nowhere\n1 expect scene Panel\n",
                             "0 load Panel\n1 load Nowhere\n"}) {
    auto r = play(script);
    EXPECT_EQ(r.status, 1) << script;
    EXPECT_NE(r.failure.find("scene load failed: Nowhere"), std::string::npos) << script << r.failure;
  }
}

// Messages go to the error stream passed in, so the exit codes can be checked without starting a
// process.
TEST(Replay, CommandLineExitCodes) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("hush-replay-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // The script is itself malformed, so the cases with --step also show that a bad option is
  // reported even when the file would be refused too. The step 1e-300 is positive and finite, yet
  // a run made of such steps would never get anywhere.
  std::ofstream(dir / "bad.replay") << "0 dance\n";
  std::string bad = (dir / "bad.replay").string();
  std::string missing = (dir / "missing.replay").string();
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* says;
  };
  const Case cases[] = {
      {{missing}, 2, "cannot read"},
      {{bad}, 2, "bad.replay:1: unknown verb"},
      {{bad, "--step", "0"}, 2, "--step takes seconds"},
      {{bad, "--step", "nan"}, 2, "--step takes seconds"},
      {{bad, "--step", "1e-300"}, 2, "--step takes seconds"},
      {{dir.string()}, 2, "not a file"},
  };
  for (const auto& c : cases) {
    std::ostringstream out, err;
    EXPECT_EQ(replayMain(c.args, out, err), c.status);
    EXPECT_NE(err.str().find(c.says), std::string::npos) << err.str();
  }
  fs::remove_all(dir);
}

// Yes on the exit popup ends the run where it happens, as it ends the game: the preference store
// is saved (values only held in memory reach the disk), and lines after it are never reached.
TEST(Replay, AQuitEndsTheRunWithTheStoreSavedAndReportsLaterLinesAsNeverReached) {
  const std::string quit = "0.5 key back\n0.6 key back\n0.7 press QuitApp/ExitPopup/Yes\n";
  struct Case {
    std::string script;
    int status;
    const char* says;
  };
  const Case cases[] = {
      {quit, 0, ""},
      {quit + "0.7 expect timescale 0\n1 expect scene MainMenu\n", 1,
       "line 4 (0.7 expect timescale 0): never reached: the game quit at line 3 (1 later lines not "
       "reached either)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    std::vector<ReplayAction> actions;
    std::string error;
    ASSERT_TRUE(parseReplay(c.script, &actions, &error)) << error;
    Host host(Host::Options{});
    // Set in memory without a save, so it can reach the disk only through the quit.
    host.prefs().setInt("Level1CutScene", 1);
    std::string failure;
    EXPECT_EQ(runReplay(host, actions, ReplayOptions{}, &failure), c.status);
    EXPECT_NE(failure.find(c.says), std::string::npos) << failure;
    EXPECT_TRUE(host.quitRequested());
    // Read while the host is still alive, which shows that the quit saved the store and not the
    // host's destructor.
    EXPECT_EQ(FilePrefs(host.prefsPath()).getInt("Level1CutScene", 0), 1);
  }
}

// The preference file has a line without '=', which the host reports as it starts, before the
// first script line.
TEST(Replay, WhatTheHostLogsWhileItStartsReachesTheConsole) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("hush-replay-console-" + std::to_string(::getpid()));
  fs::create_directories(dir / "prefs");
  std::ofstream(dir / "prefs" / "prefs.txt") << "# hush preferences 1\ngarbage\nlevel=3\n";
  std::ofstream(dir / "Empty.json") << R"({"objects": [{"name": "Nothing"}]})";
  std::ofstream(dir / "run.replay")
      << "0 load Empty\n0.1 expect scene Empty\n0.1 expect error \"line 2 skipped\"\n";
  // The script has to announce the start-up error with "expect error" to end with status 0, which
  // shows that lines logged before the run count towards its expectations as well.
  std::vector<std::string> args = {(dir / "run.replay").string(), "--prefs", (dir / "prefs").string(),
                                   "--scenes", dir.string()};
  std::ostringstream out, err;
  EXPECT_EQ(replayMain(args, out, err), 0) << err.str();
  // The same line must also be printed, not only kept for expectations.
  EXPECT_NE(out.str().find("line 2 skipped: no '='"), std::string::npos) << out.str();
  fs::remove_all(dir);
}

// A scene that moves on to another by itself, as a menu's button does.
class LoadsOnStart : public Component {
  HUSH_COMPONENT(LoadsOnStart)
 public:
  // Filled from the scene file through the field registration below; it names the scene to go to.
  std::string scene;
  // This load comes from inside the game, with no script line behind it, so it tests that the
  // statistics count such loads too.
  void start() override { world().scenes().load(scene); }
};
HUSH_CLASS(LoadsOnStart, 0) { HUSH_FIELD(LoadsOnStart, scene); }

// --stats counts the frames stepped (here 0.5 s of frames of 0.1 s after a load at 0), also when
// the run fails, and tells the loads' share apart: the script's load and the one the game makes.
TEST(Replay, StatsEndTheRunWithItsFramesAndItsMultipleOfRealTime) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("hush-replay-stats-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "Empty.json") << R"({"objects": [{"name": "Nothing"}]})";
  std::ofstream(dir / "Hall.json")
      << R"({"objects": [{"name": "Door", "components": [{"class": "LoadsOnStart", "scene": "Empty"}]}]})";
  // Both outcomes are tried because the statistics must be printed on the failing path as well.
  for (bool passes : {true, false}) {
    SCOPED_TRACE(passes ? "passing" : "failing");
    // Opening the file again empties it, and the temporary stream closes at the end of this
    // statement, so replayMain reads a complete script.
    std::ofstream(dir / "run.replay")
        << "0 load Hall\n0.5 expect scene " << (passes ? "Empty" : "Other") << "\n";
    std::vector<std::string> args = {
        (dir / "run.replay").string(), "--scenes", dir.string(), "--step", "0.1", "--stats"};
    std::ostringstream out, err;
    EXPECT_EQ(replayMain(args, out, err), passes ? 0 : 1) << err.str();
    const std::string text = out.str();
    // Searching from the end finds the last such line, and the check below then requires its line
    // break to be the final character of the output.
    size_t at = text.rfind("stats: ");
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_EQ(text.find('\n', at), text.size() - 1) << "the last line";
    // 0.5 s in steps of 0.1 s is 5 frames. The real time that follows varies from run to run, so
    // the comparison stops before it.
    const std::string head = "stats: 5 frames, 0.500 s played in ";
    EXPECT_EQ(text.compare(at, head.size(), head), 0) << text.substr(at);
    EXPECT_NE(text.find("times real time; ", at), std::string::npos);
    // Two loads: Hall, asked for by the script, and Empty, loaded by the component on Hall's door.
    EXPECT_NE(text.find("ms of it in 2 scene loads, ", at), std::string::npos) << text.substr(at);
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace hush
