// The level solver: searches for a win through each destination in turn, leg by leg. A leg is
// walked along the navigation mesh's path by the same verbs a person's replay uses (turn, walk,
// run, crouch, press), after a wait at its start; doors in the way are unlocked by their button,
// objectives taken by the interact button. Each candidate is simulated from the level's start in a
// world of its own, candidates of a leg side by side; the quickest safe one is kept and the next
// leg searched from it. The win is then played once more by the replay runner itself.
#pragma once

#include "app/analyze/analysis.h"

namespace hush {

void solveLevel(const AnalyzeSettings& settings, const SharedScenes& scenes, const LevelAnalysis& analysis,
                SolveResult* out);

// One leg's choices.
struct LegChoice {
  double wait = 0;  // seconds stood still before the leg
  bool crouch = false;
  bool run = false;
};

// What one candidate did.
struct BotRun {
  bool caught = false;
  bool legsDone = false;  // every leg asked for reached
  bool chasingAtEnd = false;
  bool pressedDoor = false;
  double endSeconds = 0;  // game seconds since the level's start when the last leg was done
  double caughtAt = 0;
  std::string why;  // why a leg was not done
  std::vector<Vec3> track;
  std::vector<std::string> lines;
  std::string endTime;  // the replay time of the last frame played
};

// Plays the legs from the level's start; with `lose`, walks at the neighbour instead.
BotRun runBot(const SharedScenes& scenes, int level, const std::vector<PlanPlace>& destinations,
              const std::vector<LegChoice>& legs, bool lose = false);

}  // namespace hush
