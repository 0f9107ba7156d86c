// The bake: boxes into triangles, Recast's heightfield and polygons, Detour's mesh data.
#include "engine/nav_bake.h"

#include <DetourNavMeshBuilder.h>
#include <Recast.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>
#include <system_error>
#include <thread>

#include "platform/log.h"

namespace hush {

namespace {

Vec3 vec(const float* p) { return {p[0], p[1], p[2]}; }

// The faces of a box, as corner indices counter-clockwise seen from outside.
constexpr int kFaces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                              {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};

// The boxes' triangles, in Recast's arrays, and the grid over them all.
struct Triangles {
  const std::vector<float>& verts;
  const std::vector<int>& tris;
  const std::vector<unsigned char>& areas;
  float bmin[3], bmax[3];
  int width, height;
};

// Splits a convex polygon along the line where coordinate `axis` is `at`: the part at or below it
// into `below`, the rest into `above`; a point on the line goes into both.
void dividePoly(const float* in, int nin, float* below, int* nbelow, float* above, int* nabove, float at,
                int axis) {
  float d[12];
  for (int i = 0; i < nin; ++i) d[i] = at - in[i * 3 + axis];
  int m = 0, n = 0;
  for (int i = 0, j = nin - 1; i < nin; j = i, ++i) {
    const bool ina = d[j] >= 0, inb = d[i] >= 0;
    if (ina != inb) {
      const float t = d[j] / (d[j] - d[i]);
      for (int k = 0; k < 3; ++k) below[m * 3 + k] = in[j * 3 + k] + (in[i * 3 + k] - in[j * 3 + k]) * t;
      rcVcopy(above + n * 3, below + m * 3);
      ++m;
      ++n;
      if (d[i] > 0) {
        rcVcopy(below + m * 3, in + i * 3);
        ++m;
      } else if (d[i] < 0) {
        rcVcopy(above + n * 3, in + i * 3);
        ++n;
      }
    } else {
      if (d[i] >= 0) {
        rcVcopy(below + m * 3, in + i * 3);
        ++m;
        if (d[i] != 0) continue;
      }
      rcVcopy(above + n * 3, in + i * 3);
      ++n;
    }
  }
  *nbelow = m;
  *nabove = n;
}

// A height in cells, for a span's limits: a grid hundreds of metres high holds heights past an
// int, and the span clamps them to its own limit anyway.
int cells(float h) { return static_cast<int>(std::min(h, static_cast<float>(RC_SPAN_MAX_HEIGHT) + 1)); }

// Recast's rasterisation of one triangle, with every cell's bounds taken from the whole grid's
// origin rather than the tile's: a face lying on a cell boundary (a wall at a round coordinate)
// then falls into the same cell for every tile that sees it, so that neighbouring tiles agree
// on the ground they share and their polygons meet at the seam. Only the tile's rows, `row0`
// (of the grid) onwards, reach its heightfield.
bool rasterizeTriangle(rcContext& ctx, const Triangles& g, const float* v0, const float* v1, const float* v2,
                       unsigned char area, rcHeightfield& hf, int row0, int col0, int mergeThreshold) {
  float tmin[3], tmax[3];
  rcVcopy(tmin, v0);
  rcVcopy(tmax, v0);
  rcVmin(tmin, v1);
  rcVmin(tmin, v2);
  rcVmax(tmax, v1);
  rcVmax(tmax, v2);
  const float cs = hf.cs, ics = 1.0f / hf.cs, ich = 1.0f / hf.ch;
  const float by = g.bmax[1] - g.bmin[1];
  int z0 = static_cast<int>((tmin[2] - g.bmin[2]) * ics), z1 = static_cast<int>((tmax[2] - g.bmin[2]) * ics);
  z0 = rcClamp(z0, 0, g.height - 1);
  z1 = rcClamp(z1, 0, std::min(g.height, row0 + hf.height) - 1);
  if (z1 < row0) return true;
  const bool flat = v0[1] == v1[1] && v1[1] == v2[1];
  unsigned short flatLo = 0, flatHi = 0;
  if (flat) {
    const float y = v0[1] - g.bmin[1];
    if (y < 0.0f || y > by) return true;
    flatLo = static_cast<unsigned short>(rcClamp(cells(std::floor(y * ich)), 0, RC_SPAN_MAX_HEIGHT));
    flatHi = static_cast<unsigned short>(
        rcClamp(cells(std::ceil(y * ich)), static_cast<int>(flatLo) + 1, RC_SPAN_MAX_HEIGHT));
  }
  float buf[7 * 3 * 4];
  float *in = buf, *inrow = buf + 7 * 3, *p1 = inrow + 7 * 3, *p2 = p1 + 7 * 3;
  rcVcopy(&in[0], v0);
  rcVcopy(&in[3], v1);
  rcVcopy(&in[6], v2);
  int nvrow = 0, nvin = 3;
  for (int z = z0; z <= z1; ++z) {
    const float cz = g.bmin[2] + static_cast<float>(z) * cs;
    dividePoly(in, nvin, inrow, &nvrow, p1, &nvin, cz + cs, 2);
    std::swap(in, p1);
    if (nvrow < 3 || z < row0) continue;
    float minX = inrow[0], maxX = inrow[0];
    for (int i = 1; i < nvrow; ++i) {
      minX = std::min(minX, inrow[i * 3]);
      maxX = std::max(maxX, inrow[i * 3]);
    }
    int x0 = static_cast<int>((minX - g.bmin[0]) * ics), x1 = static_cast<int>((maxX - g.bmin[0]) * ics);
    x0 = rcClamp(x0, 0, g.width - 1);
    x1 = rcClamp(x1, 0, g.width - 1);
    if (flat) {
      // A level triangle's span is the same in every cell, and a cell has its piece of the row
      // when the row reaches past the cell's near side and short of its far side: the cut per
      // cell below comes to that, without cutting.
      for (int x = x0; x <= x1; ++x) {
        const float cx = g.bmin[0] + static_cast<float>(x) * cs;
        if (!(minX < cx + cs)) continue;
        if (x > x0 && !(maxX > (g.bmin[0] + static_cast<float>(x - 1) * cs) + cs)) break;
        if (!rcAddSpan(&ctx, hf, x - col0, z - row0, flatLo, flatHi, area, mergeThreshold)) return false;
      }
      continue;
    }
    int nv = 0, nv2 = nvrow;
    for (int x = x0; x <= x1; ++x) {
      const float cx = g.bmin[0] + static_cast<float>(x) * cs;
      dividePoly(inrow, nv2, p1, &nv, p2, &nv2, cx + cs, 0);
      std::swap(inrow, p2);
      if (nv < 3) continue;
      float smin = p1[1], smax = p1[1];
      for (int i = 1; i < nv; ++i) {
        smin = std::min(smin, p1[i * 3 + 1]);
        smax = std::max(smax, p1[i * 3 + 1]);
      }
      smin -= g.bmin[1];
      smax -= g.bmin[1];
      if (smax < 0.0f || smin > by) continue;
      smin = std::max(smin, 0.0f);
      smax = std::min(smax, by);
      const auto lo =
          static_cast<unsigned short>(rcClamp(cells(std::floor(smin * ich)), 0, RC_SPAN_MAX_HEIGHT));
      const auto hi = static_cast<unsigned short>(
          rcClamp(cells(std::ceil(smax * ich)), static_cast<int>(lo) + 1, RC_SPAN_MAX_HEIGHT));
      if (!rcAddSpan(&ctx, hf, x - col0, z - row0, lo, hi, area, mergeThreshold)) return false;
    }
  }
  return true;
}

// One tile of the grid, a band of whole rows: its first row and its rows, and what it makes.
struct TileMesh {
  rcConfig cfg{};
  int row0 = 0;
  rcPolyMesh* pmesh = nullptr;
  rcPolyMeshDetail* dmesh = nullptr;
  TileMesh() = default;
  TileMesh(const TileMesh&) = delete;
  TileMesh& operator=(const TileMesh&) = delete;
  ~TileMesh() {
    rcFreePolyMesh(pmesh);
    rcFreePolyMeshDetail(dmesh);
  }
};

// Recast's steps for one tile, up to its polygons and their detail; false when Recast fails (out
// of memory). A tile with nothing walkable is no failure: it has no polygons.
bool bakeTile(const Triangles& in, TileMesh& tile) {
  rcConfig& cfg = tile.cfg;
  const float cs = cfg.cs;
  cfg.width = in.width + 2 * cfg.borderSize;
  cfg.height += 2 * cfg.borderSize;
  const int row0 = tile.row0 - cfg.borderSize, col0 = -cfg.borderSize;
  rcVcopy(cfg.bmin, in.bmin);
  rcVcopy(cfg.bmax, in.bmax);
  cfg.bmin[0] = in.bmin[0] + static_cast<float>(col0) * cs;
  cfg.bmax[0] = in.bmin[0] + static_cast<float>(col0 + cfg.width) * cs;
  cfg.bmin[2] = in.bmin[2] + static_cast<float>(row0) * cs;
  cfg.bmax[2] = in.bmin[2] + static_cast<float>(row0 + cfg.height) * cs;

  rcContext ctx(false);
  struct Free {
    rcHeightfield* hf = nullptr;
    rcCompactHeightfield* chf = nullptr;
    rcContourSet* cset = nullptr;
    ~Free() {
      rcFreeHeightField(hf);
      rcFreeCompactHeightfield(chf);
      rcFreeContourSet(cset);
    }
  } r;
  r.hf = rcAllocHeightfield();
  if (!r.hf || !rcCreateHeightfield(&ctx, *r.hf, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch))
    return false;
  for (size_t t = 0; t < in.areas.size(); ++t) {
    const int* v = &in.tris[3 * t];
    if (!rasterizeTriangle(ctx, in, &in.verts[3 * v[0]], &in.verts[3 * v[1]], &in.verts[3 * v[2]],
                           in.areas[t], *r.hf, row0, col0, cfg.walkableClimb))
      return false;
  }
  rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *r.hf);
  rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *r.hf);
  rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *r.hf);
  r.chf = rcAllocCompactHeightfield();
  if (!r.chf || !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *r.hf, *r.chf))
    return false;
  rcFreeHeightField(r.hf);
  r.hf = nullptr;
  if (r.chf->spanCount == 0) return true;
  if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *r.chf)) return false;
  // Monotone partitioning: a third quicker than watershed regions on a house-sized floor, and its
  // long polygons do not matter to paths, which are pulled straight through them.
  if (!rcBuildRegionsMonotone(&ctx, *r.chf, cfg.borderSize, cfg.minRegionArea, cfg.mergeRegionArea))
    return false;
  r.cset = rcAllocContourSet();
  if (!r.cset || !rcBuildContours(&ctx, *r.chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *r.cset))
    return false;
  if (r.cset->nconts == 0) return true;
  tile.pmesh = rcAllocPolyMesh();
  if (!tile.pmesh || !rcBuildPolyMesh(&ctx, *r.cset, cfg.maxVertsPerPoly, *tile.pmesh)) return false;
  tile.dmesh = rcAllocPolyMeshDetail();
  return tile.dmesh && rcBuildPolyMeshDetail(&ctx, *tile.pmesh, *r.chf, cfg.detailSampleDist,
                                             cfg.detailSampleMaxError, *tile.dmesh);
}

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
  for (const NavBox& b : boxes)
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
  // A box's underside is a ceiling only to ground below it: under a floor slab, or a box standing
  // on one, there is none, and its cells (half the floor's) need not be rasterised at all.
  std::vector<float> bounds(6 * boxes.size());
  for (size_t i = 0; i < boxes.size(); ++i) {
    float* b = &bounds[6 * i];
    const float* v = &verts[24 * i];
    for (int k = 0; k < 3; ++k) b[k] = b[3 + k] = v[k];
    for (int c = 1; c < 8; ++c)
      for (int k = 0; k < 3; ++k) {
        b[k] = std::min(b[k], v[3 * c + k]);
        b[3 + k] = std::max(b[3 + k], v[3 * c + k]);
      }
  }
  auto groundBelow = [&](size_t i) {
    const float* a = &bounds[6 * i];
    const float reach = 2 * s.cellSize;
    for (size_t j = 0; j < boxes.size(); ++j) {
      const float* o = &bounds[6 * j];
      if (j != i && o[4] < a[1] - s.cellHeight && o[0] <= a[3] + reach && o[3] >= a[0] - reach &&
          o[2] <= a[5] + reach && o[5] >= a[2] - reach)
        return true;
    }
    return false;
  };
  for (size_t i = 0; i < boxes.size(); ++i) {
    const NavBox& b = boxes[i];
    const int base = static_cast<int>(8 * i);
    const bool underside = groundBelow(i);
    for (auto& f : kFaces) {
      // Recast's walkable test wants the normal (v1 - v0) x (v2 - v0) pointing out of the box.
      Vec3 p0 = vec(&verts[3 * (base + f[0])]), p1 = vec(&verts[3 * (base + f[1])]),
           p2 = vec(&verts[3 * (base + f[2])]);
      Vec3 n = Vec3::cross(p1 - p0, p2 - p0);
      Vec3 out = (p0 + p2) * 0.5f - b.center;
      bool flip = Vec3::dot(n, out) < 0;
      if (flip) n = -n;
      const float up = n.normalized().y;
      if (up < 0 && !underside) continue;
      unsigned char area = up >= slopeCos ? RC_WALKABLE_AREA : RC_NULL_AREA;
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
  if (!std::isfinite(bmax[1] - bmin[1])) {
    log.error("navigation: a collider's height is not a finite number; no navigation mesh is baked");
    return false;
  }
  for (int k : {0, 2})
    if (!(bmax[k] - bmin[k] <= kMaxNavGridCells * s.cellSize)) {
      log.error("navigation: the colliders span more than " +
                std::to_string(static_cast<int>(kMaxNavGridCells * s.cellSize)) +
                " m; no navigation mesh is baked");
      return false;
    }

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
  // A tile sees this many cells of its neighbours' ground on every side, so that what it keeps
  // of its own (eroded by the agent's radius, its regions and contours) is what one grid over
  // everything would keep, and the polygons on either side of a seam meet edge to edge.
  cfg.borderSize = cfg.walkableRadius + 3;
  int width = 0, height = 0;
  rcCalcGridSize(bmin, bmax, cfg.cs, &width, &height);

  const int rows = std::max(s.tileRows, 16);
  std::vector<TileMesh> tiles(static_cast<size_t>((height + rows - 1) / rows));
  Triangles input{verts, tris, areas, {}, {}, width, height};
  rcVcopy(input.bmin, bmin);
  rcVcopy(input.bmax, bmax);
  for (size_t i = 0; i < tiles.size(); ++i) {
    tiles[i].cfg = cfg;
    tiles[i].row0 = static_cast<int>(i) * rows;
    tiles[i].cfg.height = std::min(rows, height - tiles[i].row0);
  }
  // The tiles are baked side by side on a few threads; each owns its Recast state, and the result
  // does not depend on which thread baked which tile.
  std::atomic<size_t> next{0};
  std::atomic<bool> failed{false};
  auto work = [&] {
    for (size_t i; (i = next.fetch_add(1)) < tiles.size();)
      if (!bakeTile(input, tiles[i])) failed = true;
  };
  const size_t threads =
      std::min<size_t>({tiles.size(), std::max(1u, std::thread::hardware_concurrency()), kMaxBakeThreads});
  std::vector<std::thread> helpers;
  helpers.reserve(threads);
  for (size_t t = 1; t < threads; ++t) {
    // A thread the system will not give leaves its tiles to the others, this one among them.
    try {
      helpers.emplace_back(work);
    } catch (const std::system_error&) {
      break;
    }
  }
  work();
  for (auto& t : helpers) t.join();
  if (failed) return false;

  std::vector<rcPolyMesh*> meshes;
  std::vector<rcPolyMeshDetail*> details;
  for (TileMesh& t : tiles)
    if (t.pmesh && t.pmesh->npolys > 0) {
      meshes.push_back(t.pmesh);
      details.push_back(t.dmesh);
    }
  if (meshes.empty()) return false;
  rcContext ctx(false);
  struct Free {
    rcPolyMesh* pmesh = rcAllocPolyMesh();
    rcPolyMeshDetail* dmesh = rcAllocPolyMeshDetail();
    ~Free() {
      rcFreePolyMesh(pmesh);
      rcFreePolyMeshDetail(dmesh);
    }
  } r;
  if (!r.pmesh || !r.dmesh ||
      !rcMergePolyMeshes(&ctx, meshes.data(), static_cast<int>(meshes.size()), *r.pmesh) ||
      !rcMergePolyMeshDetails(&ctx, details.data(), static_cast<int>(details.size()), *r.dmesh))
    return false;
  const int nvp = r.pmesh->nvp;
  for (int i = 0; i < r.pmesh->npolys; ++i) {
    r.pmesh->flags[i] = r.pmesh->areas[i] == RC_WALKABLE_AREA ? kNavWalkable : 0;
    // An edge on the grid's outer border keeps the portal mark of its tile; there is no tile
    // beyond it, and to Detour it must be a wall.
    unsigned short* neighbours = &r.pmesh->polys[i * 2 * nvp + nvp];
    for (int j = 0; j < nvp; ++j)
      if (neighbours[j] != RC_MESH_NULL_IDX && (neighbours[j] & 0x8000)) neighbours[j] = RC_MESH_NULL_IDX;
  }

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
