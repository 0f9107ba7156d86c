// The analysis of one level: the danger map (a still player put on every cell of walkable floor,
// standing and crouched), the neighbour's faults and the level's, and the solver's win.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/analyze/level_sim.h"
#include "app/map/map_plan.h"

namespace hush {

struct StanceResult {
  double noticedAt = -1;  // game seconds after the level's start; -1: never
  double caughtAt = -1;
  double chaseSeconds = 0;
  bool completed = false;  // the cell lies in a destination that completes the level
  bool simulated = false;
  std::vector<std::string> anomalies;  // the kinds of the neighbour's faults seen in this run
  uint64_t frames = 0;                 // frames this run stepped, its way to the level's start included
};

struct CellResult {
  Vec3 at;  // on the navigation mesh
  float storey = 0;
  StanceResult stance[2];  // standing, crouched
};
inline constexpr const char* kStanceNames[2] = {"standing", "crouched"};

struct Finding {
  std::string kind;  // "frozen chase", "unreachable destination", ...
  std::string text;  // one line for a designer
  Vec3 where;
  int cells = 0;  // cells whose simulation showed it (neighbour faults)
};

struct SolveResult {
  bool tried = false;
  bool won = false;
  double winSeconds = 0;            // game seconds from the level's start to its completion
  std::vector<std::string> needs;   // "waiting", "crouching", "hiding", "running", "a door"
  int candidates = 0;               // routes simulated
  std::vector<Vec3> track;          // where the player went, a point a few times a second
  std::vector<std::string> replay;  // the win as replay lines, checked by the replay runner
  std::string verified;             // empty when `hush replay` passes it, else why not
  std::string error;
  // With --lose: a route that gets caught.
  bool lost = false;
  std::vector<Vec3> loseTrack;
  std::vector<std::string> loseReplay;
  double caughtAt = 0;
};

// How the danger map's cell runs were made (see danger_runs.h).
struct DangerRunStats {
  uint64_t quiet = 0;         // cell runs that are the undisturbed patrol, not simulated
  uint64_t fromSnapshot = 0;  // started from a snapshot of the patrol
  uint64_t fromStart = 0;     // started at the level's start (a trigger at the cell)
  uint64_t endedEarly = 0;    // stopped once nothing could change any more
  uint64_t frames = 0;        // frames stepped, the undisturbed runs included
  bool quick = false;         // false: every cell was simulated from the start, one a thread
};

struct AnalyzeSettings {
  std::string scene = "MainGame";
  std::string scenesDir;  // empty: the game's own
  int level = 0;
  double seconds = 0;  // 0: one patrol cycle, at least 30 s
  float cell = 0.5f;
  int jobs = 0;  // 0: the machine's cores
  bool solve = false, lose = false;
  bool dangerMap = true;
  // Every cell simulated from the level's start, the slow way that the quick one must agree with.
  bool fromStart = false;
  // Cells to simulate (for a unit of a split analysis): empty for every cell.
  std::vector<size_t> onlyCells;
};

struct LevelAnalysis {
  int level = 0;
  HousePlan plan;
  float cell = 0.5f;
  double seconds = 0;
  double patrolCycle = 0;
  std::vector<Vec3> route;  // the neighbour's path along his waypoints, out and back
  std::vector<CellResult> cells;
  std::vector<Finding> findings;
  SolveResult solve;
  uint64_t simulations = 0;  // cell runs (two a cell) and the solver's candidates
  DangerRunStats runs;
  double wallSeconds = 0;
  int jobs = 1;
  float walkableArea() const { return static_cast<float>(cells.size()) * cell * cell; }
  // Share of the simulated cells where a still player is never caught.
  double safeShare(int stance) const;
};

// False with the reason for a scene or level that cannot be analysed (not for findings).
bool analyzeLevel(const AnalyzeSettings& settings, LevelAnalysis* out, std::string* error);

// The cells and the run length without simulating them (for planning split analyses).
bool prepareLevel(const AnalyzeSettings& settings, const SharedScenes& scenes, LevelAnalysis* out,
                  std::string* error);
// Simulates one cell in one stance.
StanceResult simulateCell(const SharedScenes& scenes, int level, const CellResult& cell, int stance,
                          double seconds, std::vector<NeighbourAnomaly>* anomalies);
// Turns the neighbour faults seen in cells into findings (prepareLevel finds the level's own:
// unreachable destinations, hiding spots he never comes near).
void addFindings(LevelAnalysis* a, const std::vector<std::vector<NeighbourAnomaly>>& perCell);

// Danger map and findings as JSON; the picture.
std::string analysisJson(const LevelAnalysis& a, const std::string& scene);
bool drawAnalysis(const LevelAnalysis& a, const std::string& scene, const std::string& png,
                  std::string* error);

}  // namespace hush
