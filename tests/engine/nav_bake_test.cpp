// The bake in bands of rows: however high the bands, the ground they share is joined at every
// seam, and a walk through a house is the walk one band over everything gives.
#include <DetourAlloc.h>
#include <DetourCommon.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>
#include <gtest/gtest.h>

#include <vector>

#include "engine/nav_bake.h"
#include "platform/log.h"

namespace hush {
namespace {

NavBox box(Vec3 center, Vec3 size) {
  NavBox b;
  b.center = center;
  b.axis[0] = Vec3::right();
  b.axis[1] = Vec3::up();
  b.axis[2] = Vec3::forward();
  b.half = size * 0.5f;
  return b;
}

// A corridor 3 m wide and 30 m long along z, cut every 2.5 m by a wall (its faces on round
// coordinates, so on the grid's cell boundaries) with a doorway of 1.4 m at alternate ends: one
// way through, a zigzag that crosses every seam between bands.
std::vector<NavBox> zigzag() {
  std::vector<NavBox> boxes = {box({0, -0.5f, 0}, {3.4f, 1, 30.4f}),
                               box({-1.6f, 1.25f, 0}, {0.2f, 2.5f, 30.4f}),
                               box({1.6f, 1.25f, 0}, {0.2f, 2.5f, 30.4f})};
  for (int k = 0; k <= 10; ++k) {
    const float side = k % 2 ? 1.0f : -1.0f;
    boxes.push_back(box({side * 0.7f, 1.25f, -12.5f + 2.5f * static_cast<float>(k)}, {1.6f, 2.5f, 0.2f}));
  }
  return boxes;
}

// The length of the walk from `from` to `to` on a mesh baked in bands of `rows`; -1 when it ends
// short of `to`.
float walk(const std::vector<NavBox>& boxes, int rows, Vec3 from, Vec3 to) {
  NavSettings settings;
  settings.tileRows = rows;
  Log log;
  unsigned char* data = nullptr;
  int size = 0;
  if (!bakeNavMesh(boxes, settings, log, &data, &size)) return -1;
  dtNavMesh* mesh = dtAllocNavMesh();
  dtNavMeshQuery* query = dtAllocNavMeshQuery();
  float length = -1;
  if (dtStatusSucceed(mesh->init(data, size, DT_TILE_FREE_DATA)) &&
      dtStatusSucceed(query->init(mesh, 2048))) {
    dtQueryFilter filter;
    const float a[3] = {from.x, from.y, from.z}, b[3] = {to.x, to.y, to.z}, half[3] = {0.5f, 2, 0.5f};
    dtPolyRef start = 0, end = 0, path[256];
    float onA[3], onB[3], corners[3 * 256];
    int polys = 0, count = 0;
    query->findNearestPoly(a, half, &filter, &start, onA);
    query->findNearestPoly(b, half, &filter, &end, onB);
    if (start && end && dtStatusSucceed(query->findPath(start, end, onA, onB, &filter, path, &polys, 256)) &&
        dtStatusSucceed(
            query->findStraightPath(onA, onB, path, polys, corners, nullptr, nullptr, &count, 256)) &&
        count > 0 && dtVdist2D(&corners[3 * (count - 1)], b) < 0.1f) {
      length = 0;
      for (int i = 1; i < count; ++i) length += dtVdist2D(&corners[3 * (i - 1)], &corners[3 * i]);
    }
  }
  dtFreeNavMeshQuery(query);
  dtFreeNavMesh(mesh);
  return length;
}

TEST(NavBake, BandsOfAnyHeightJoinAtEverySeam) {
  const std::vector<NavBox> boxes = zigzag();
  const Vec3 from{0, 0, -14}, to{0, 0, 14};
  const float whole = walk(boxes, 100000, from, to);
  ASSERT_GT(whole, 28.0f) << "one band over everything walks the corridor";
  for (int rows : {16, 23, 40, 64}) {
    SCOPED_TRACE("bands of " + std::to_string(rows) + " rows");
    // The polygons differ (cut at the seams), the doorways a walk turns at do not.
    EXPECT_NEAR(walk(boxes, rows, from, to), whole, 0.25f);
  }
}

}  // namespace
}  // namespace hush
