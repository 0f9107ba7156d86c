// The bake: boxes into triangles, Recast's heightfield and polygons, Detour's mesh data.
#include "engine/nav_bake.h"

#include <DetourNavMeshBuilder.h>
#include <Recast.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/log.h"

namespace hush {

namespace {

Vec3 vec(const float* p) { return {p[0], p[1], p[2]}; }

// The faces of a box, as corner indices counter-clockwise seen from outside.
constexpr int kFaces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                              {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};

}  // namespace

bool bakeNavMesh(const std::vector<NavBox>& boxes, const NavSettings& s, Log& log, unsigned char** data,
                 int* size) {
  // Twelve triangles a box; a face is floor when it looks up (within the walkable slope).
  std::vector<float> verts;
  std::vector<int> tris;
  std::vector<unsigned char> areas;
  verts.reserve(boxes.size() * 24);
  tris.reserve(boxes.size() * 36);
  areas.reserve(boxes.size() * 12);
  float bmin[3] = {1e30f, 1e30f, 1e30f}, bmax[3] = {-1e30f, -1e30f, -1e30f};
  const float slopeCos = std::cos(s.walkableSlope * 3.14159265f / 180);
  for (const NavBox& b : boxes) {
    int base = static_cast<int>(verts.size() / 3);
    for (int i = 0; i < 8; ++i) {
      Vec3 p = b.center + b.axis[0] * ((i & 4) ? b.half.x : -b.half.x) +
               b.axis[1] * ((i & 2) ? b.half.y : -b.half.y) + b.axis[2] * ((i & 1) ? b.half.z : -b.half.z);
      const float v[3] = {p.x, p.y, p.z};
      for (int k = 0; k < 3; ++k) {
        verts.push_back(v[k]);
        bmin[k] = std::min(bmin[k], v[k]);
        bmax[k] = std::max(bmax[k], v[k]);
      }
    }
    for (auto& f : kFaces) {
      // Recast's walkable test wants the normal (v1 - v0) x (v2 - v0) pointing out of the box.
      Vec3 p0 = vec(&verts[3 * (base + f[0])]), p1 = vec(&verts[3 * (base + f[1])]),
           p2 = vec(&verts[3 * (base + f[2])]);
      Vec3 n = Vec3::cross(p1 - p0, p2 - p0);
      Vec3 out = (p0 + p2) * 0.5f - b.center;
      bool flip = Vec3::dot(n, out) < 0;
      if (flip) n = -n;
      unsigned char area = n.normalized().y >= slopeCos ? RC_WALKABLE_AREA : RC_NULL_AREA;
      const int quad[2][3] = {{f[0], f[1], f[2]}, {f[0], f[2], f[3]}};
      for (auto& t : quad) {
        tris.push_back(base + t[0]);
        tris.push_back(base + (flip ? t[2] : t[1]));
        tris.push_back(base + (flip ? t[1] : t[2]));
        areas.push_back(area);
      }
    }
  }
  // Room around the boxes, so that even a small scene has a grid of a few cells a side.
  for (int k : {0, 2}) {
    bmin[k] -= s.agentRadius + 2 * s.cellSize;
    bmax[k] += s.agentRadius + 2 * s.cellSize;
  }
  bmin[1] -= 1;
  bmax[1] += s.agentHeight;
  // Recast keeps a mesh's vertices in 16-bit cell counts and allocates the whole grid: colliders
  // spread wider than this (a wall put 100 km off by a typo) would overflow them (an assertion
  // in Recast ends the process) and take gigabytes first. Found by fuzzing the scene reader.
  for (int k : {0, 2})
    if (!(bmax[k] - bmin[k] <= kMaxNavGridCells * s.cellSize)) {
      log.error("navigation: the colliders span more than " +
                std::to_string(static_cast<int>(kMaxNavGridCells * s.cellSize)) +
                " m; no navigation mesh is baked");
      return false;
    }

  rcContext ctx(false);
  rcConfig cfg{};
  cfg.cs = s.cellSize;
  cfg.ch = s.cellHeight;
  cfg.walkableSlopeAngle = s.walkableSlope;
  cfg.walkableHeight = static_cast<int>(std::ceil(s.agentHeight / cfg.ch));
  cfg.walkableClimb = static_cast<int>(std::floor(s.maxClimb / cfg.ch));
  cfg.walkableRadius = static_cast<int>(std::ceil(s.agentRadius / cfg.cs));
  cfg.maxEdgeLen = static_cast<int>(s.maxEdgeLength / cfg.cs);
  cfg.maxSimplificationError = s.maxSimplificationError;
  cfg.minRegionArea = s.minRegionCells;
  cfg.mergeRegionArea = s.mergeRegionCells;
  cfg.maxVertsPerPoly = s.maxVertsPerPoly;
  cfg.detailSampleDist = cfg.cs * static_cast<float>(s.detailSampleCells);
  cfg.detailSampleMaxError = cfg.ch;
  rcVcopy(cfg.bmin, bmin);
  rcVcopy(cfg.bmax, bmax);
  rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);

  struct Free {
    rcHeightfield* hf = nullptr;
    rcCompactHeightfield* chf = nullptr;
    rcContourSet* cset = nullptr;
    rcPolyMesh* pmesh = nullptr;
    rcPolyMeshDetail* dmesh = nullptr;
    ~Free() {
      rcFreeHeightField(hf);
      rcFreeCompactHeightfield(chf);
      rcFreeContourSet(cset);
      rcFreePolyMesh(pmesh);
      rcFreePolyMeshDetail(dmesh);
    }
  } r;
  r.hf = rcAllocHeightfield();
  if (!r.hf || !rcCreateHeightfield(&ctx, *r.hf, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch))
    return false;
  if (!rcRasterizeTriangles(&ctx, verts.data(), static_cast<int>(verts.size() / 3), tris.data(), areas.data(),
                            static_cast<int>(areas.size()), *r.hf, cfg.walkableClimb))
    return false;
  rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *r.hf);
  rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *r.hf);
  rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *r.hf);
  r.chf = rcAllocCompactHeightfield();
  if (!r.chf || !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *r.hf, *r.chf))
    return false;
  if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *r.chf)) return false;
  // Monotone partitioning: a third quicker than watershed regions on a house-sized floor, and its
  // long polygons do not matter to paths, which are pulled straight through them.
  if (!rcBuildRegionsMonotone(&ctx, *r.chf, 0, cfg.minRegionArea, cfg.mergeRegionArea)) return false;
  r.cset = rcAllocContourSet();
  if (!r.cset || !rcBuildContours(&ctx, *r.chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *r.cset))
    return false;
  r.pmesh = rcAllocPolyMesh();
  if (!r.pmesh || !rcBuildPolyMesh(&ctx, *r.cset, cfg.maxVertsPerPoly, *r.pmesh)) return false;
  r.dmesh = rcAllocPolyMeshDetail();
  if (!r.dmesh || !rcBuildPolyMeshDetail(&ctx, *r.pmesh, *r.chf, cfg.detailSampleDist,
                                         cfg.detailSampleMaxError, *r.dmesh))
    return false;
  if (r.pmesh->npolys == 0) return false;
  for (int i = 0; i < r.pmesh->npolys; ++i)
    r.pmesh->flags[i] = r.pmesh->areas[i] == RC_WALKABLE_AREA ? kNavWalkable : 0;

  dtNavMeshCreateParams params{};
  params.verts = r.pmesh->verts;
  params.vertCount = r.pmesh->nverts;
  params.polys = r.pmesh->polys;
  params.polyAreas = r.pmesh->areas;
  params.polyFlags = r.pmesh->flags;
  params.polyCount = r.pmesh->npolys;
  params.nvp = r.pmesh->nvp;
  params.detailMeshes = r.dmesh->meshes;
  params.detailVerts = r.dmesh->verts;
  params.detailVertsCount = r.dmesh->nverts;
  params.detailTris = r.dmesh->tris;
  params.detailTriCount = r.dmesh->ntris;
  params.walkableHeight = s.agentHeight;
  params.walkableRadius = s.agentRadius;
  params.walkableClimb = s.maxClimb;
  rcVcopy(params.bmin, r.pmesh->bmin);
  rcVcopy(params.bmax, r.pmesh->bmax);
  params.cs = cfg.cs;
  params.ch = cfg.ch;
  params.buildBvTree = true;
  return dtCreateNavMeshData(&params, data, size);
}

}  // namespace hush
