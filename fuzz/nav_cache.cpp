// Kept navigation meshes: any file is refused with a reason or gives mesh data that Detour loads
// and answers queries on without reading outside it. The input is Detour's data for one tile,
// sealed into a file with a right checksum so that the fuzzer reaches the mesh checks; a first
// byte of 'F' makes the rest a whole cache file instead, checksum and all.
#include <DetourAlloc.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/nav_cache.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using hush::NavMeshCache;
  const std::string key = "fuzz";
  std::string file;
  if (size > 0 && data[0] == 'F')
    file.assign(reinterpret_cast<const char*>(data) + 1, size - 1);
  else
    file = NavMeshCache::encode(key, data, static_cast<int>(size));
  unsigned char* mesh = nullptr;
  int meshSize = 0;
  std::string why;
  if (!NavMeshCache::decode(key, file, &mesh, &meshSize, &why)) {
    if (why.empty()) __builtin_trap();
    return 0;
  }
  dtNavMesh* nav = dtAllocNavMesh();
  if (dtStatusFailed(nav->init(mesh, meshSize, DT_TILE_FREE_DATA))) {
    dtFreeNavMesh(nav);
    dtFree(mesh);
    return 0;
  }
  dtNavMeshQuery* query = dtAllocNavMeshQuery();
  if (dtStatusSucceed(query->init(nav, 256))) {
    dtQueryFilter filter;
    const dtMeshTile* tile = static_cast<const dtNavMesh*>(nav)->getTile(0);
    const float* lo = tile->header->bmin;
    const float* hi = tile->header->bmax;
    float a[3] = {lo[0], lo[1], lo[2]}, b[3] = {hi[0], hi[1], hi[2]};
    float mid[3] = {(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2};
    const float half[3] = {hi[0] - lo[0], hi[1] - lo[1] + 2, hi[2] - lo[2]};
    dtPolyRef from = 0, to = 0;
    float at[3], end[3];
    query->findNearestPoly(a, half, &filter, &from, at);
    query->findNearestPoly(b, half, &filter, &to, end);
    if (from && to) {
      dtPolyRef path[64];
      int count = 0;
      query->findPath(from, to, at, end, &filter, path, &count, 64);
      float straight[3 * 64];
      int corners = 0;
      if (count > 0) query->findStraightPath(at, end, path, count, straight, nullptr, nullptr, &corners, 64);
      float h = 0;
      query->getPolyHeight(from, mid, &h);
      float closest[3];
      query->closestPointOnPoly(to, mid, closest, nullptr);
      float hit = 0, normal[3];
      dtPolyRef hits[64];
      int hitCount = 0;
      query->raycast(from, at, end, &filter, &hit, normal, hits, &hitCount, 64);
    }
  }
  dtFreeNavMeshQuery(query);
  dtFreeNavMesh(nav);
  return 0;
}
