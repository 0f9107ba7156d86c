// The danger map's simulations, run the quick way. Every still player of a level sees the same
// neighbour until the player's presence can first matter: he walks his patrol exactly as if nobody
// were there. So the undisturbed patrol is played once (the player put far outside the house), and
// each cell's simulation is a fork of that run, taken a moment before the neighbour first comes
// within reach of the cell; it ends as soon as its outcome is known. The fork is the snapshot: a
// world holds routines and physics and navigation state that cannot be copied, but a process can.
//
// A cell is simulated from the level's start instead when the player's body there touches a
// trigger volume (a destination, a door, a hiding spot, a tip), since a trigger reacts to him
// however far the neighbour is. A cell that the neighbour never comes within reach of, and that
// touches no trigger, is not simulated at all: it is the undisturbed run.
#pragma once

#include <cstdint>
#include <vector>

#include "app/analyze/analysis.h"

namespace hush {

// Simulates `cells` (indices into a.cells) in both stances on `jobs` processes, writing each
// cell's results into a.cells and the neighbour's faults seen into `seen` (two slots a cell,
// standing then crouched). The results are those of simulating every cell from the level's start;
// with `fromStart` it does exactly that, on threads.
void simulateDangerCells(const SharedScenes& scenes, LevelAnalysis& a, const std::vector<size_t>& cells,
                         int jobs, bool fromStart, std::vector<std::vector<NeighbourAnomaly>>* seen,
                         DangerRunStats* stats);

}  // namespace hush
