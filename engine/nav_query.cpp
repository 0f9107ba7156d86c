// The queries on a baked mesh: the nearest point, a full path search and its corners, and the
// mesh's own figures. Shared by `Navigation`'s callers and the agents, which drive their corridors
// from the same lookups.
#include <algorithm>

#include "engine/nav_detour.h"

namespace hush {

using nav::fromMesh;
using nav::kMaxPath;

// Searches take polygons that carry the kNavWalkable flag, and no flag rules one out.
NavigationMesh::Detour::Detour() {
  filter.setIncludeFlags(kNavWalkable);
  filter.setExcludeFlags(0);
}

// The query goes first because it points into the mesh. Nulling both pointers lets the destructor
// run this again after bake() has.
void NavigationMesh::Detour::release() {
  dtFreeNavMeshQuery(query);
  dtFreeNavMesh(mesh);
  query = nullptr;
  mesh = nullptr;
}

// Works on locals and sets the members only at the end, so `mesh` and `query` are both set or both
// null. The caller releases the old pair first, as bake() does.
bool NavigationMesh::Detour::use(unsigned char* data, int size) {
  dtNavMesh* m = dtAllocNavMesh();
  if (!m || dtStatusFailed(m->init(data, size, DT_TILE_FREE_DATA))) {
    // A refused tile is never the mesh's: freeing the mesh leaves the data to us.
    dtFreeNavMesh(m);
    dtFree(data);
    return false;
  }
  dtNavMeshQuery* q = dtAllocNavMeshQuery();
  if (!q || dtStatusFailed(q->init(m, nav::kMaxNodes))) {
    dtFreeNavMeshQuery(q);
    // The mesh owns the data by now, so freeing it frees the data too.
    dtFreeNavMesh(m);
    return false;
  }
  mesh = m;
  query = q;
  return true;
}

bool NavigationMesh::Detour::nearest(Vec3 p, float maxDistance, dtPolyRef* ref, float* at) const {
  if (!query) return false;
  const nav::MeshPoint c(p);
  for (float reach : {0.5f, 2.0f, 8.0f, 32.0f, 128.0f, 1e6f}) {
    float r = std::min(reach, maxDistance);
    // The box reaches at least 2 m up and down, and its corners lie beyond `maxDistance`; the
    // distance test below turns such points down.
    const float half[3] = {r, std::max(r, 2.0f), r};
    *ref = 0;
    if (dtStatusSucceed(query->findNearestPoly(c.v, half, &filter, ref, at)) && *ref &&
        Vec3::distance(fromMesh(at), p) <= maxDistance)
      return true;
    // With `maxDistance` 2 the looks are 0.5 and 2, and the loop ends here.
    if (r >= maxDistance) break;
  }
  return false;
}

int NavigationMesh::Detour::search(Vec3 from, Vec3 to, dtPolyRef* startRef, float* start, float* end) {
  dtPolyRef endRef;
  if (!nearest(from, 2, startRef, start) || !nearest(to, 1e6f, &endRef, end)) return 0;
  int n = 0;
  query->findPath(*startRef, endRef, start, end, &filter, path, &n, kMaxPath);
  // A partial path stops short of `endRef`, so `end` is pulled onto its last polygon for the
  // corners to finish there.
  if (n > 0 && path[n - 1] != endRef) query->closestPointOnPoly(path[n - 1], end, end, nullptr);
  return n;
}

bool NavigationMesh::hasMesh() const { return detour_->mesh != nullptr; }

int NavigationMesh::polygonCount() const {
  if (!detour_->mesh) return 0;
  const dtNavMesh& m = *detour_->mesh;
  int n = 0;
  // Unused tile slots have no header and count for nothing.
  for (int i = 0; i < m.getMaxTiles(); ++i)
    if (const dtMeshTile* t = m.getTile(i); t && t->header) n += t->header->polyCount;
  return n;
}

bool NavigationMesh::samplePosition(Vec3 p, float maxDistance, Vec3* onMesh) const {
  dtPolyRef ref;
  float at[3];
  if (maxDistance < 0 || !detour_->nearest(p, maxDistance, &ref, at)) return false;
  if (onMesh) *onMesh = fromMesh(at);
  return true;
}

// A target out of reach still gives true, with corners leading as far as the search got.
bool NavigationMesh::findPath(Vec3 from, Vec3 to, std::vector<Vec3>* corners) const {
  corners->clear();
  Detour& d = *detour_;
  if (!d.query) return false;
  dtPolyRef startRef;
  float start[3], end[3];
  countPathQuery();
  int n = d.search(from, to, &startRef, start, end);
  if (n == 0) return false;
  int count = 0;
  d.query->findStraightPath(start, end, d.path, n, d.straight, nullptr, nullptr, &count, kMaxPath);
  for (int i = 0; i < count; ++i) corners->push_back(fromMesh(&d.straight[3 * i]));
  return !corners->empty();
}

}  // namespace hush
