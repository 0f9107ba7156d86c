// The baked mesh as Detour holds it, and the lookups the queries and the agents share. Engine-
// internal, beside engine/navigation.h.
//
// Recast rasterises a flat floor's surface one cell above the floor: the mesh is that much higher
// than the world it stands for, and every point crossing between the two is moved by that cell.
#pragma once

#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include "engine/navigation.h"

namespace hush {

namespace nav {

inline constexpr int kMaxPath = 256;    // polygons in a path or corridor
inline constexpr int kMaxNodes = 2048;  // search nodes of a query: the whole house fits
inline constexpr float kLift = NavSettings{}.cellHeight;

inline Vec3 fromMesh(const float* p) { return {p[0], p[1] - kLift, p[2]}; }
struct MeshPoint {
  float v[3];
  explicit MeshPoint(Vec3 p) : v{p.x, p.y + kLift, p.z} {}
};

}  // namespace nav

struct NavigationMesh::Detour {
  dtNavMesh* mesh = nullptr;
  dtNavMeshQuery* query = nullptr;
  dtQueryFilter filter;
  dtPolyRef path[nav::kMaxPath];  // scratch for searches
  float straight[3 * nav::kMaxPath];

  Detour();
  ~Detour() { release(); }
  void release();
  // Takes the mesh data (and its ownership, failing or not) as the mesh queries run on.
  bool use(unsigned char* data, int size);

  // The nearest polygon to `p` within `maxDistance`, looking ever wider: most points are on or
  // just above the mesh, and a narrow look is the cheap one.
  bool nearest(Vec3 p, float maxDistance, dtPolyRef* ref, float* at) const;
  // A full search from the polygon under `from` (within 2 m) toward the one nearest `to`: the
  // polygons in `path`, their count returned, `end` where the path ends (on the last polygon
  // when `to` is out of reach). 0 when `from` is off the mesh.
  int search(Vec3 from, Vec3 to, dtPolyRef* startRef, float* start, float* end);
};

}  // namespace hush
