// The bake: a navigation mesh made from boxes, one Detour tile over them all. Every box becomes
// twelve triangles whose upward faces (up to the walkable slope) are floor; Recast rasterises
// them, keeps what an agent of the settings' height and radius can stand on and reach, in bands
// of rows baked on a few threads whose polygons are joined, and Detour packs the polygons into
// mesh data. It knows nothing of worlds or objects: what is baked is the
// navigation mesh's choice (engine/navigation.h).
#pragma once

#include <cstddef>
#include <vector>

#include "platform/math.h"

namespace hush {

class Log;

// A box as baked: its world centre, its own axes in the world and its half sizes along them.
struct NavBox {
  Vec3 center;
  Vec3 axis[3];
  Vec3 half;
};

// Everything a bake depends on besides the boxes. The cache's key is made of these very fields,
// so a setting changed here is a new key, and a mesh baked with the old one goes unused.
struct NavSettings {
  float cellSize = 0.1f;  // see docs/navigation.md
  float cellHeight = 0.1f;
  float agentHeight = 1.8f;
  float maxClimb = 0.3f;
  // The mesh is kept this far, in world units, from walls: the widest of a scene's agents, this
  // when it has none.
  float agentRadius = 0.4f;
  float walkableSlope = 45;             // degrees
  float maxEdgeLength = 12;             // world units
  float maxSimplificationError = 1.3f;  // cells
  int minRegionCells = 8 * 8;           // islands smaller than 0.64 m² (a table top) go
  int mergeRegionCells = 20 * 20;
  int maxVertsPerPoly = 6;
  int detailSampleCells = 6;  // the detail mesh is sampled every this many cells
  // The grid is baked in bands of this many rows of cells, side by side on a few threads, and
  // their polygons joined into one mesh.
  int tileRows = 64;
};

// Cells a side of the baking grid at most: 819 m, a house fits 20 times.
inline constexpr int kMaxNavGridCells = 8192;
// Threads a bake uses at most, its own among them.
inline constexpr size_t kMaxBakeThreads = 4;
// The one polygon flag.
inline constexpr unsigned short kNavWalkable = 1;

// Bakes the boxes into Detour mesh data (allocated by Detour, for dtNavMesh::init to own); false
// when nothing walkable comes of them. Boxes spread wider than the grid allows are an error in
// the log, and nothing is baked.
bool bakeNavMesh(const std::vector<NavBox>& boxes, const NavSettings& settings, Log& log,
                 unsigned char** data, int* size);

}  // namespace hush
