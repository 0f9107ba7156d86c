// `hush analyze` on the shipped level 2, coarsely (large cells, short runs) to stay quick: a still
// player beside the neighbour is caught and a crouched one never, worlds on several threads give
// what one thread gives, cell runs forked from the undisturbed patrol give what runs from the
// level's start give, the solver's win passes the replay runner, a split analysis merges to the
// same cells, and bad requests are refused with status 2.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "app/analyze/analysis.h"
#include "app/analyze/analyze_command.h"
#include "app/analyze/danger_runs.h"
#include "app/analyze/solver.h"
#include "app/host/host.h"
#include "app/map/map_draw.h"
#include "app/replay/replay.h"

namespace hush {
namespace {

namespace fs = std::filesystem;

// Drives the level analyzer two ways. The tests of cell runs and of the solver call its functions
// directly, with settings from level2, while the command's tests pass arguments through
// hushAnalyze and read the Outcome. On the direct path prepareLevel must succeed first, since it
// fills the LevelAnalysis with the plan and the cells that the simulations are then given; the
// solver test gets the whole analysis from analyzeLevel instead. Comparisons are exact, without
// tolerance, because a run must not depend on how it was scheduled or split.
struct Outcome {
  int status;
  std::string out, err;
};

// Runs the command inside the test process, with fresh streams each call, so the results text and
// the error text can be checked apart.
Outcome hushAnalyze(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  int status = analyzeMain(args, out, err);
  return {status, out.str(), err.str()};
}

// Removes its directory when the test's scope ends, also when a failed ASSERT returns early.
// mkdtemp writes the unique name over the six X's in place, which is why the template is a mutable
// local string.
struct TempDir {
  fs::path path;
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "hush-analyze-test-XXXXXX").string();
    path = mkdtemp(tmpl.data());
  }
  ~TempDir() {
    // The overload taking an error code reports a failed removal instead of throwing; an exception
    // leaving a destructor would end the whole test program.
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  std::string operator/(const char* name) const { return (path / name).string(); }
};

// A file that can't be opened gives an empty string, not an error here; the JSON parser then
// throws on it and the test fails there.
std::string readAll(const std::string& file) {
  std::ifstream f(file);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

AnalyzeSettings level2(float cell = 4, double seconds = 12) {
  AnalyzeSettings s;
  s.level = 2;
  s.cell = cell;
  s.seconds = seconds;
  return s;
}

TEST(Analyze, StillPlayerBesideHimIsCaughtStandingAndNeverCrouched) {
  SharedScenes scenes(Host::defaultScenesDir());
  LevelAnalysis a;
  std::string error;
  ASSERT_TRUE(prepareLevel(level2(), scenes, &a, &error)) << error;
  ASSERT_TRUE(a.plan.level && a.plan.level->neighbourStart);
  ASSERT_FALSE(a.cells.empty());
  EXPECT_GE(a.patrolCycle, 6.0);  // two pauses of 3 s at least
  // The cell nearest his start, and one far out in the street.
  Vec3 his = a.plan.level->neighbourStart->position;
  // Both searches start from the first cell, so the check above that there are cells must come
  // first. Strict comparisons keep the earlier cell on a tie.
  const CellResult* near = &a.cells.front();
  const CellResult* far = &a.cells.front();
  for (auto& c : a.cells) {
    if (Vec3::distance(c.at, his) < Vec3::distance(near->at, his)) near = &c;
    if (Vec3::distance(c.at, his) > Vec3::distance(far->at, his)) far = &c;
  }
  // The argument after the cell is the stance, 0 standing and 1 crouched. In the results a time
  // below 0 means that it didn't happen, so being caught needs both a lower and an upper bound.
  StanceResult standing = simulateCell(scenes, 2, *near, 0, a.seconds, nullptr);
  StanceResult crouched = simulateCell(scenes, 2, *near, 1, a.seconds, nullptr);
  StanceResult away = simulateCell(scenes, 2, *far, 0, a.seconds, nullptr);
  EXPECT_TRUE(standing.simulated);
  EXPECT_GE(standing.caughtAt, 0);
  EXPECT_LT(standing.caughtAt, 5);
  EXPECT_GE(standing.noticedAt, 0);
  EXPECT_LT(crouched.caughtAt, 0) << "a crouched player is never caught";
  EXPECT_LT(crouched.noticedAt, 0);
  EXPECT_LT(away.caughtAt, 0);
  EXPECT_LT(away.noticedAt, 0);
}

TEST(Analyze, WorldsOnSeveralThreadsGiveWhatOneThreadGives) {
  SharedScenes scenes(Host::defaultScenesDir());
  LevelAnalysis a;
  std::string error;
  ASSERT_TRUE(prepareLevel(level2(3), scenes, &a, &error)) << error;
  // Cells where he does something: the six nearest his start.
  Vec3 his = a.plan.level->neighbourStart->position;
  // Indices are sorted rather than the cells, so the analysis keeps its order and both passes look
  // up the same cells.
  std::vector<size_t> picked;
  for (size_t i = 0; i < a.cells.size(); ++i) picked.push_back(i);
  std::sort(picked.begin(), picked.end(), [&](size_t x, size_t y) {
    return Vec3::distance(a.cells[x].at, his) < Vec3::distance(a.cells[y].at, his);
  });
  // The minimum keeps resize from growing a short list: with 4 cells it stays at 4, where a plain
  // 6 would add index 0 twice more.
  picked.resize(std::min<size_t>(picked.size(), 6));
  ASSERT_GE(picked.size(), 3u);
  // Sized before the parallel run, so each task writes just its own slot and the vector never
  // reallocates under another thread.
  std::vector<StanceResult> alone(picked.size()), together(picked.size());
  for (size_t k = 0; k < picked.size(); ++k)
    alone[k] = simulateCell(scenes, 2, a.cells[picked[k]], 0, 8, nullptr);
  runParallel(static_cast<int>(picked.size()), picked.size(),
              [&](size_t k) { together[k] = simulateCell(scenes, 2, a.cells[picked[k]], 0, 8, nullptr); });
  // Without a catch among them, the runs could agree merely because nothing happened in either.
  int caught = 0;
  for (size_t k = 0; k < picked.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(alone[k].caughtAt, together[k].caughtAt);
    EXPECT_EQ(alone[k].noticedAt, together[k].noticedAt);
    EXPECT_EQ(alone[k].chaseSeconds, together[k].chaseSeconds);
    caught += alone[k].caughtAt >= 0;
  }
  EXPECT_GT(caught, 0) << "the cells compared should include catches";
}

TEST(Analyze, CellRunsForkedFromThePatrolGiveWhatRunsFromTheStartGive) {
  SharedScenes scenes(Host::defaultScenesDir());
  LevelAnalysis quick, slow;
  std::string error;
  ASSERT_TRUE(prepareLevel(level2(3, 20), scenes, &quick, &error)) << error;
  // Copied after preparing and before simulating, so both analyses start from identical cells and
  // each then collects its own results.
  slow = quick;
  std::vector<size_t> all(quick.cells.size());
  for (size_t i = 0; i < all.size(); ++i) all[i] = i;
  std::vector<std::vector<NeighbourAnomaly>> quickSeen, slowSeen;
  DangerRunStats q, s;
  simulateDangerCells(scenes, quick, all, 4, false, &quickSeen, &q);
  simulateDangerCells(scenes, slow, all, 4, true, &slowSeen, &s);
  // If the quick pass had fallen back to full runs, the comparison below would set the slow method
  // against itself and prove nothing.
  ASSERT_TRUE(q.quick) << "the forks were not used";
  // Each way a quick run can take is taken somewhere on this grid.
  EXPECT_GT(q.quiet, 0u);
  EXPECT_GT(q.fromSnapshot, 0u);
  EXPECT_GT(q.endedEarly, 0u);
  EXPECT_GT(q.fromStart, 0u) << "no cell in a trigger volume";
  int caught = 0;
  for (size_t i = 0; i < all.size(); ++i)
    for (int st = 0; st < 2; ++st) {
      SCOPED_TRACE(testing::Message() << "cell " << i << " " << kStanceNames[st]);
      const StanceResult &a = quick.cells[i].stance[st], &b = slow.cells[i].stance[st];
      EXPECT_TRUE(a.simulated);
      EXPECT_EQ(a.noticedAt, b.noticedAt);
      EXPECT_EQ(a.caughtAt, b.caughtAt);
      EXPECT_EQ(a.chaseSeconds, b.chaseSeconds);
      EXPECT_EQ(a.completed, b.completed);
      // Anomaly lists lie two to a cell, standing then crouched: cell 3 crouched is at 3 * 2 + 1 =
      // 7. The sizes are asserted because the loop below indexes both lists by the quick one's
      // length.
      ASSERT_EQ(quickSeen[i * 2 + st].size(), slowSeen[i * 2 + st].size());
      for (size_t k = 0; k < quickSeen[i * 2 + st].size(); ++k) {
        EXPECT_EQ(quickSeen[i * 2 + st][k].kind, slowSeen[i * 2 + st][k].kind);
        EXPECT_EQ(quickSeen[i * 2 + st][k].at, slowSeen[i * 2 + st][k].at);
      }
      caught += a.caughtAt >= 0;
    }
  EXPECT_GT(caught, 0) << "the cells compared should include catches";
}

TEST(Analyze, SolverWinIsAReplayThatPasses) {
  AnalyzeSettings s = level2();
  // The solver is tested without the danger map; the lose setting asks for a losing route as well
  // as the win.
  s.dangerMap = false;
  s.solve = true;
  s.lose = true;
  LevelAnalysis a;
  std::string error;
  ASSERT_TRUE(analyzeLevel(s, &a, &error)) << error;
  ASSERT_TRUE(a.solve.won) << a.solve.error;
  EXPECT_EQ(a.solve.verified, "");
  EXPECT_GT(a.solve.candidates, 1);
  EXPECT_GT(a.solve.winSeconds, 1);
  EXPECT_TRUE(a.solve.lost);
  // Played again here from its text, as `hush replay` reads it; the losing route fails the level.
  for (const auto* lines : {&a.solve.replay, &a.solve.loseReplay}) {
    std::string text;
    for (auto& l : *lines) text += l + "\n";
    std::vector<ReplayAction> actions;
    ASSERT_TRUE(parseReplay(text, &actions, &error)) << error;
    // A new host for each route, so the losing one doesn't start in the state the win left behind.
    Host host(Host::Options{});
    std::string failure;
    // Status 0 is expected of the losing route too: its last line names the failed level, so
    // losing is what that replay calls for.
    EXPECT_EQ(runReplay(host, actions, ReplayOptions{}, &failure), 0) << failure;
  }
  EXPECT_NE(a.solve.loseReplay.back().find("level failed"), std::string::npos);
}

TEST(Analyze, CommandWritesPictureAndJsonAndSplitAnalysisMergesToTheSame) {
  TempDir dir;
  Outcome whole = hushAnalyze({"MainGame", "--level", "2", "--cell", "4", "--seconds", "10", "--json",
                               dir / "whole.json", "--png", dir / "whole.png"});
  // Both 0 and 1 mean the analysis finished; 2 is the refusal, after which there would be no JSON
  // worth reading.
  ASSERT_NE(whole.status, 2) << whole.err;
  auto j = nlohmann::json::parse(readAll(dir / "whole.json"));
  EXPECT_EQ(j["level"], 2);
  ASSERT_FALSE(j["cells"].empty());
  EXPECT_TRUE(j["cells"][0].contains("standing") && j["cells"][0].contains("crouched"));
  // Exit 1 exactly when anomalies were found.
  EXPECT_EQ(whole.status, j["anomalies"].empty() ? 0 : 1);
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  std::string error;
  ASSERT_TRUE(readPng(dir / "whole.png", &width, &height, &pixels, &error)) << error;
  EXPECT_GE(width, 1600);

  // Cell size and seconds must equal those of the whole run above, or the merged cells couldn't
  // match it.
  ASSERT_EQ(hushAnalyze({"MainGame", "--level", "2", "--cell", "4", "--seconds", "10", "--plan",
                         dir / "plan.jsonl", "--unit-cells", "40"})
                .status,
            0);
  std::ifstream plan(dir / "plan.jsonl");
  std::string line, results;
  int units = 0;
  while (std::getline(plan, line)) {
    // The unnamed stream closes at the end of this statement, so the line is on disk before the
    // command opens it. Each unit overwrites the one before.
    std::ofstream(dir / "unit.jsonl") << line << "\n";
    Outcome unit = hushAnalyze({"--unit", dir / "unit.jsonl"});
    ASSERT_EQ(unit.status, 0) << unit.err;
    results += unit.out;
    ++units;
  }
  // With a single unit the merge would have nothing to join.
  EXPECT_GT(units, 1);
  std::ofstream(dir / "results.jsonl") << results;
  Outcome merged = hushAnalyze({"MainGame", "--merge", dir / "results.jsonl", "--json", dir / "merged.json"});
  ASSERT_NE(merged.status, 2) << merged.err;
  EXPECT_EQ(merged.status, whole.status);
  auto m = nlohmann::json::parse(readAll(dir / "merged.json"));
  // Cells must match in content and order, while anomalies are compared by number alone.
  EXPECT_EQ(m["cells"], j["cells"]);
  EXPECT_EQ(m["anomalies"].size(), j["anomalies"].size());
}

TEST(Analyze, BadRequestsAreRefused) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"MainGame"},
      {"MainGame", "--level", "0"},
      {"MainGame", "--level", "2", "--cell", "0"},
      {"MainGame", "--level", "2", "--jobs", "x"},
      {"MainGame", "--level", "2", "--bogus"},
      {"NoSuchScene", "--level", "2"},
      {"MainGame", "--level", "99"},
  };
  for (auto& c : cases) {
    // back() on an empty vector is undefined, so the case without arguments gets a label of its
    // own.
    SCOPED_TRACE(c.empty() ? "(none)" : c.back());
    Outcome o = hushAnalyze(c);
    // Exactly 2, not just nonzero, since 1 reports a finished analysis with anomalies.
    EXPECT_EQ(o.status, 2);
    EXPECT_FALSE(o.err.empty());
  }
}

}  // namespace
}  // namespace hush
