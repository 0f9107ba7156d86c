// The cache of baked meshes: the key, the file's form and its checks, and the files read and
// written whole.
#include "engine/nav_cache.h"

#include <DetourAlloc.h>
#include <DetourCommon.h>
#include <DetourNavMesh.h>

#include <unistd.h>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <type_traits>

#include "engine/regular_file.h"
#include "platform/log.h"

namespace hush {

namespace {

uint64_t fnv1a(const char* bytes, size_t n, uint64_t h = 1469598103934665603ull) {
  for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<unsigned char>(bytes[i])) * 1099511628211ull;
  return h;
}
uint64_t fnv1a(const std::string& bytes) { return fnv1a(bytes.data(), bytes.size()); }

// The file: the magic, a checksum of every byte after it, the key, the mesh data's size and the
// mesh data. The first form had a hash of the key where the checksum is; its files are not
// read (their magic differs) and are baked over.
constexpr char kMagic[8] = {'H', 'u', 's', 'h', 'N', 'a', 'v', '2'};
constexpr size_t kHead = sizeof kMagic + sizeof(uint64_t);

// The key holds the settings and the boxes as their bytes: no padding may sit between fields.
static_assert(std::is_trivially_copyable_v<NavSettings> && std::is_trivially_copyable_v<NavBox>);
static_assert(sizeof(NavSettings) == 8 * sizeof(float) + 5 * sizeof(int));
static_assert(sizeof(NavBox) == 5 * sizeof(Vec3) && sizeof(Vec3) == 3 * sizeof(float));

// The table's entries from the bytes at `at` (which Detour aligns for them only in its own memory).
template <class T>
void copyOut(std::vector<T>& table, const unsigned char* at) {
  if (!table.empty()) std::memcpy(table.data(), at, sizeof(T) * table.size());
}

bool finite(const float* v, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

// A house is metres across: far-out coordinates would square to infinity in Detour's distances.
bool within(const float* v, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (!(std::fabs(v[i]) <= 1e6f)) return false;
  return true;
}

}  // namespace

std::string NavMeshCache::key(const std::vector<NavBox>& boxes, const NavSettings& settings) {
  std::string key;
  auto put = [&](const void* p, size_t n) { key.append(static_cast<const char*>(p), n); };
  const int versions[] = {kVersion, DT_NAVMESH_VERSION, static_cast<int>(boxes.size())};
  put(versions, sizeof versions);
  put(&settings, sizeof settings);
  put(boxes.data(), boxes.size() * sizeof(NavBox));
  return key;
}

std::string NavMeshCache::path(const std::string& key) const {
  char name[32];
  std::snprintf(name, sizeof name, "%016llx.navmesh", static_cast<unsigned long long>(fnv1a(key)));
  return (std::filesystem::path(dir_) / name).string();
}

// The layout is Detour's own (dtNavMesh::addTile): the header, then each table aligned to four
// bytes, in this order. addTile takes the counts as they are, so a count out of step with the
// size, or an index past its table, would have it read or write outside the data.
bool NavMeshCache::tileIsSound(const unsigned char* data, int size, std::string* why) {
  auto no = [&](const char* what) {
    *why = what;
    return false;
  };
  if (size < static_cast<int>(sizeof(dtMeshHeader))) return no("the mesh data is shorter than its header");
  dtMeshHeader h;
  std::memcpy(&h, data, sizeof h);
  if (h.magic != DT_NAVMESH_MAGIC || h.version != DT_NAVMESH_VERSION) return no("not Detour's mesh data");
  if (h.x != 0 || h.y != 0 || h.layer != 0) return no("the mesh is not one tile");
  constexpr int kMaxCount = 1 << 22;
  for (int n : {h.polyCount, h.vertCount, h.maxLinkCount, h.detailMeshCount, h.detailVertCount,
                h.detailTriCount, h.bvNodeCount})
    if (n < 0 || n > kMaxCount) return no("a count in the mesh header is out of range");
  // The bake makes no off-mesh connections; Detour puts their base after the polygons.
  if (h.offMeshConCount != 0 || h.offMeshBase != h.polyCount) return no("the mesh has off-mesh connections");
  if (h.polyCount == 0 || h.vertCount < 3) return no("the mesh is empty");
  if (h.detailMeshCount != h.polyCount) return no("the detail mesh does not match the polygons");
  if (!finite(h.bmin, 3) || !finite(h.bmax, 3) || !(h.bmin[0] < h.bmax[0]) || !(h.bmin[2] < h.bmax[2]) ||
      !(h.bmin[1] <= h.bmax[1]) || !std::isfinite(h.bvQuantFactor) || !(h.bvQuantFactor > 0) ||
      !std::isfinite(h.walkableHeight) || !std::isfinite(h.walkableRadius) || !std::isfinite(h.walkableClimb))
    return no("the mesh bounds are not finite");
  if (!within(h.bmin, 3) || !within(h.bmax, 3)) return no("the mesh bounds are too far out");

  auto a4 = [](uint64_t n) { return (n + 3) & ~uint64_t{3}; };
  const uint64_t headerSize = a4(sizeof(dtMeshHeader));
  const uint64_t vertsSize = a4(sizeof(float) * 3 * uint64_t(h.vertCount));
  const uint64_t polysSize = a4(sizeof(dtPoly) * uint64_t(h.polyCount));
  const uint64_t linksSize = a4(sizeof(dtLink) * uint64_t(h.maxLinkCount));
  const uint64_t detailMeshesSize = a4(sizeof(dtPolyDetail) * uint64_t(h.detailMeshCount));
  const uint64_t detailVertsSize = a4(sizeof(float) * 3 * uint64_t(h.detailVertCount));
  const uint64_t detailTrisSize = a4(4 * uint64_t(h.detailTriCount));
  const uint64_t bvtreeSize = a4(sizeof(dtBVNode) * uint64_t(h.bvNodeCount));
  if (headerSize + vertsSize + polysSize + linksSize + detailMeshesSize + detailVertsSize + detailTrisSize +
          bvtreeSize !=
      static_cast<uint64_t>(size))
    return no("the mesh data's size does not match its header");

  const unsigned char* at = data + headerSize;
  std::vector<float> verts(3 * size_t(h.vertCount));
  copyOut(verts, at);
  at += vertsSize;
  if (!finite(verts.data(), verts.size())) return no("a mesh vertex is not finite");
  if (!within(verts.data(), verts.size())) return no("a mesh vertex is too far out");
  std::vector<dtPoly> polys(h.polyCount);
  copyOut(polys, at);
  at += polysSize + linksSize;
  std::vector<dtPolyDetail> details(h.detailMeshCount);
  copyOut(details, at);
  at += detailMeshesSize;
  std::vector<float> detailVerts(3 * size_t(h.detailVertCount));
  copyOut(detailVerts, at);
  at += detailVertsSize;
  if (!finite(detailVerts.data(), detailVerts.size())) return no("a detail vertex is not finite");
  if (!within(detailVerts.data(), detailVerts.size())) return no("a detail vertex is too far out");
  const unsigned char* tris = at;
  at += detailTrisSize;
  std::vector<dtBVNode> nodes(h.bvNodeCount);
  copyOut(nodes, at);

  for (size_t p = 0; p < polys.size(); ++p) {
    const dtPoly& poly = polys[p];
    if (poly.getType() != DT_POLYTYPE_GROUND || poly.vertCount < 3 || poly.vertCount > DT_VERTS_PER_POLYGON)
      return no("a polygon is malformed");
    for (int j = 0; j < poly.vertCount; ++j) {
      if (poly.verts[j] >= h.vertCount) return no("a polygon names a vertex past the table");
      // One tile: no links to others, and inner ones name a polygon of this tile (one-based).
      unsigned short nei = poly.neis[j];
      if ((nei & DT_EXT_LINK) || nei > h.polyCount) return no("a polygon names a neighbour past the table");
    }
    const dtPolyDetail& d = details[p];
    if (uint64_t(d.vertBase) + d.vertCount > uint64_t(h.detailVertCount) ||
        uint64_t(d.triBase) + d.triCount > uint64_t(h.detailTriCount))
      return no("a detail mesh runs past its table");
    // Detour's nearest-point search assumes at least one triangle a polygon.
    if (d.triCount == 0) return no("a polygon has no detail triangle");
    // Detour's nearest point on a polygon walks its triangles' outline edges and reads the closest
    // one it found: a polygon whose triangles flag no outline edge leaves it reading nothing.
    bool outline = false;
    for (unsigned t = 0; t < d.triCount; ++t) {
      const unsigned char* tri = tris + 4 * (size_t(d.triBase) + t);
      for (int k = 0; k < 3; ++k)
        if (tri[k] >= poly.vertCount + d.vertCount)
          return no("a detail triangle names a vertex past the table");
      for (int e = 0; e < 3; ++e)
        if ((tri[3] >> (e * 2)) & 0x3 & DT_DETAIL_EDGE_BOUNDARY) outline = true;
    }
    if (!outline) return no("a polygon's detail triangles have no outline edge");
  }
  for (const dtBVNode& n : nodes) {
    // A leaf names a polygon; any other node the number of nodes to skip, which Detour bounds.
    if (n.i >= h.polyCount) return no("a bounding-volume node names a polygon past the table");
    // Detour skips by the negated index without a check, so a skip past the tree, or one that
    // cannot be negated, would walk it outside its table.
    if (n.i < -h.bvNodeCount) return no("a bounding-volume node skips past the tree");
  }
  return true;
}

std::string NavMeshCache::encode(const std::string& key, const unsigned char* data, int size) {
  std::string body = key;
  int32_t n = size;
  body.append(reinterpret_cast<const char*>(&n), sizeof n);
  body.append(reinterpret_cast<const char*>(data), static_cast<size_t>(size));
  uint64_t sum = fnv1a(body);
  std::string file(kMagic, sizeof kMagic);
  file.append(reinterpret_cast<const char*>(&sum), sizeof sum);
  return file + body;
}

bool NavMeshCache::decode(const std::string& key, const std::string& file, unsigned char** data, int* size,
                          std::string* why) {
  auto no = [&](const char* what) {
    *why = what;
    return false;
  };
  if (file.size() < kHead + key.size() + sizeof(int32_t)) return no("shorter than its header");
  if (std::memcmp(file.data(), kMagic, sizeof kMagic) != 0) return no("not a kept mesh of this version");
  if (file.compare(kHead, key.size(), key) != 0) return no("kept for other colliders or settings");
  uint64_t sum = 0;
  std::memcpy(&sum, file.data() + sizeof kMagic, sizeof sum);
  if (fnv1a(file.data() + kHead, file.size() - kHead) != sum) return no("its checksum does not match");
  int32_t n = 0;
  std::memcpy(&n, file.data() + kHead + key.size(), sizeof n);
  size_t at = kHead + key.size() + sizeof n;
  if (n <= 0 || n > kMaxMeshBytes || file.size() - at != static_cast<size_t>(n))
    return no("its size does not match its header");
  // Detour reads its structures in place: the copy goes to memory of Detour's, aligned for them.
  auto* bytes = static_cast<unsigned char*>(dtAlloc(n, DT_ALLOC_PERM));
  if (!bytes) return no("out of memory");
  std::memcpy(bytes, file.data() + at, static_cast<size_t>(n));
  if (!tileIsSound(bytes, n, why)) {
    dtFree(bytes);
    return false;
  }
  *data = bytes;
  *size = n;
  return true;
}

bool NavMeshCache::load(const std::string& key, unsigned char** data, int* size, Log* log) const {
  if (!enabled()) return false;
  std::string file = path(key), contents, why;
  FileRead r = readRegularFile(file, kHead + key.size() + sizeof(int32_t) + kMaxMeshBytes, &contents, &why);
  if (r == FileRead::Read && decode(key, contents, data, size, &why)) return true;
  if (r != FileRead::Missing && log)
    log->write("navigation: kept mesh " + file + " not used (" + why + "); baking afresh");
  return false;
}

bool NavMeshCache::recall(const std::string& key, unsigned char** data, int* size) {
  auto it = std::find_if(recent_.begin(), recent_.end(), [&](const Recent& r) { return r.key == key; });
  if (it == recent_.end()) return false;
  auto* copy = static_cast<unsigned char*>(dtAlloc(static_cast<int>(it->mesh.size()), DT_ALLOC_PERM));
  if (!copy) return false;
  std::memcpy(copy, it->mesh.data(), it->mesh.size());
  *data = copy;
  *size = static_cast<int>(it->mesh.size());
  std::rotate(it, it + 1, recent_.end());
  return true;
}

void NavMeshCache::remember(const std::string& key, const unsigned char* data, int size) {
  if (recent_.size() >= kRecentMeshes) recent_.erase(recent_.begin());
  recent_.push_back({key, std::vector<unsigned char>(data, data + size)});
}

// Written whole under a name of its own and then renamed, so that a reader (another run baking
// the same house) sees the old file or the new one, never half of one.
void NavMeshCache::store(const std::string& key, const unsigned char* data, int size) const {
  if (!enabled()) return;
  std::error_code ec;
  std::filesystem::create_directories(dir_, ec);
  std::string file = path(key);
  std::string tmp = file + "." + std::to_string(::getpid()) + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return;
    std::string bytes = encode(key, data, size);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      out.close();
      std::filesystem::remove(tmp, ec);
      return;
    }
  }
  // A directory or another odd file at the name stays as it is: the rename would fail on it, or
  // replace a device node.
  if (std::filesystem::exists(file, ec) && !std::filesystem::is_regular_file(file, ec)) {
    std::filesystem::remove(tmp, ec);
    return;
  }
  std::filesystem::rename(tmp, file, ec);
  if (ec) std::filesystem::remove(tmp, ec);
}

}  // namespace hush
