// The navigation mesh and its agents.
//
// The bake is one Recast tile over the whole scene: every static solid box becomes twelve
// triangles, whose upward faces are floor. An agent drives a Detour path corridor itself (no
// crowd: one agent's crowd update costs several times a corridor's, and the neighbour walks
// alone). A chase renews its destination every frame; the corridor moves its target along the
// mesh instead of searching again, and a full search runs only when the corridor cannot follow:
// a new mesh, an agent put somewhere else, or a destination the corridor's target cannot walk to
// that has also moved away from where the last search aimed.
#include "engine/navigation.h"

#include <DetourCommon.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <DetourPathCorridor.h>
#include <Recast.h>

#include <unistd.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/world_impl.h"
#include "platform/physics.h"
#include "platform/world.h"

namespace hush {

namespace {

constexpr int kMaxPath = 256;        // polygons in a path or corridor
constexpr int kMaxGridCells = 8192;  // cells a side of the baking grid: 819 m, a house fits 20 times
constexpr int kMaxNodes = 2048;      // search nodes of a query: the whole house fits
constexpr uint16_t kWalkable = 1;    // the one polygon flag
// A corridor whose target came this close (across the floor) to the destination follows it.
constexpr float kOnTarget = 0.05f;
// A destination the corridor cannot walk to is searched for afresh once it has moved this far from
// where the last search aimed: an unreachable or off-mesh destination costs a search per step of
// this length, not one a frame.
constexpr float kResearchDistance = 0.3f;
// A destination that moved further than this since the last frame is a new one, not a moving one:
// the corridor would reach it by way of the old, so it is searched for.
constexpr float kFollowReach = 1;
// A corridor that grew by this many polygons while following is tidied (a short local search).
constexpr int kTidyGrowth = 8;

struct Box {
  Vec3 center;
  Vec3 axis[3];
  Vec3 half;
};

float dist2D(Vec3 a, Vec3 b) { return std::hypot(a.x - b.x, a.z - b.z); }
Vec3 vec(const float* p) { return {p[0], p[1], p[2]}; }
// Recast rasterises a flat floor's surface one cell above the floor: the mesh is that much higher
// than the world it stands for.
constexpr float kLift = NavigationMesh::kCellHeight;
Vec3 fromMesh(const float* p) { return {p[0], p[1] - kLift, p[2]}; }
struct MeshPoint {
  float v[3];
  explicit MeshPoint(Vec3 p) : v{p.x, p.y + kLift, p.z} {}
};

// The faces of a box, as corner indices counter-clockwise seen from outside.
constexpr int kFaces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                              {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};

}  // namespace

struct NavigationMesh::Detour {
  dtNavMesh* mesh = nullptr;
  dtNavMeshQuery* query = nullptr;
  dtQueryFilter filter;
  dtPolyRef path[kMaxPath];  // scratch for searches
  float straight[3 * kMaxPath];

  Detour() {
    filter.setIncludeFlags(kWalkable);
    filter.setExcludeFlags(0);
  }
  ~Detour() { release(); }
  void release() {
    dtFreeNavMeshQuery(query);
    dtFreeNavMesh(mesh);
    query = nullptr;
    mesh = nullptr;
  }

  // The nearest polygon to `p` within `maxDistance`, looking ever wider: most points are on or
  // just above the mesh, and a narrow look is the cheap one.
  bool nearest(Vec3 p, float maxDistance, dtPolyRef* ref, float* at) const {
    if (!query) return false;
    const MeshPoint c(p);
    for (float reach : {0.5f, 2.0f, 8.0f, 32.0f, 128.0f, 1e6f}) {
      float r = std::min(reach, maxDistance);
      const float half[3] = {r, std::max(r, 2.0f), r};
      *ref = 0;
      if (dtStatusSucceed(query->findNearestPoly(c.v, half, &filter, ref, at)) && *ref &&
          Vec3::distance(fromMesh(at), p) <= maxDistance)
        return true;
      if (r >= maxDistance) break;
    }
    return false;
  }

  // A full search from the polygon under `from` (within 2 m) toward the one nearest `to`: the
  // polygons in `path`, their count returned, `end` where the path ends (on the last polygon
  // when `to` is out of reach). 0 when `from` is off the mesh.
  int search(Vec3 from, Vec3 to, dtPolyRef* startRef, float* start, float* end) {
    dtPolyRef endRef;
    if (!nearest(from, 2, startRef, start) || !nearest(to, 1e6f, &endRef, end)) return 0;
    int n = 0;
    query->findPath(*startRef, endRef, start, end, &filter, path, &n, kMaxPath);
    if (n > 0 && path[n - 1] != endRef) query->closestPointOnPoly(path[n - 1], end, end, nullptr);
    return n;
  }
};

NavigationMesh::NavigationMesh(World& world) : world_(world), detour_(std::make_unique<Detour>()) {}
NavigationMesh::~NavigationMesh() = default;

NavigationMesh& navigationOf(World& world) { return *world.impl().navigation; }

bool NavigationMesh::hasMesh() const { return detour_->mesh != nullptr; }

int NavigationMesh::polygonCount() const {
  if (!detour_->mesh) return 0;
  const dtNavMesh& m = *detour_->mesh;
  int n = 0;
  for (int i = 0; i < m.getMaxTiles(); ++i)
    if (const dtMeshTile* t = m.getTile(i); t && t->header) n += t->header->polyCount;
  return n;
}

namespace {
// Whether nothing on the object or above it makes its colliders movers: a door's name, a
// RotatorMovement, a rigid body.
bool staysPut(const GameObject& object) {
  for (const GameObject* o = &object; o; o = o->parent()) {
    if (o->name().starts_with("Door")) return false;
    for (auto& c : o->allComponents())
      if (c->classInfo().name == "RotatorMovement" || dynamic_cast<const Rigidbody*>(c.get())) return false;
  }
  return true;
}
}  // namespace

bool NavigationMesh::bakesFrom(const Collider& collider) {
  if (collider.isTrigger || !dynamic_cast<const BoxCollider*>(&collider)) return false;
  return staysPut(collider.gameObject());
}

bool NavigationMesh::mayBakeFrom(const GameObject& object) {
  // An open-addressed table kept at most half full, emptied (not freed) when the world's structure
  // changes: a door first swinging late in a level takes a slot, not a heap node.
  uint64_t epoch = world_.impl().structureEpoch;
  if (epoch != cacheEpoch_ || mayBake_.empty()) {
    if (mayBake_.empty()) mayBake_.resize(64);
    std::fill(mayBake_.begin(), mayBake_.end(), CachedObject{});
    cacheUsed_ = 0;
    cacheEpoch_ = epoch;
  }
  for (;;) {
    size_t mask = mayBake_.size() - 1;
    size_t i = (reinterpret_cast<uintptr_t>(&object) >> 4) * 0x9E3779B97F4A7C15ull >> 20 & mask;
    for (; mayBake_[i].object; i = (i + 1) & mask)
      if (mayBake_[i].object == &object) return mayBake_[i].mayBake;
    if (2 * (cacheUsed_ + 1) <= mayBake_.size()) {
      bool box = false;
      for (auto& c : object.allComponents()) box = box || dynamic_cast<const BoxCollider*>(c.get());
      mayBake_[i] = {&object, box && staysPut(object)};
      ++cacheUsed_;
      return mayBake_[i].mayBake;
    }
    // Full enough: start again twice as large.
    mayBake_.assign(2 * mayBake_.size(), CachedObject{});
    cacheUsed_ = 0;
  }
}

void NavigationMesh::colliderChanged(const Collider& collider) {
  if (!dirty_ && bakesFrom(collider)) dirty_ = true;
}

void NavigationMesh::objectMoved(const GameObject& object) {
  // The walkers and doors that move every frame are answered from the cache; a box that may be
  // baked from is looked at afresh, as its trigger flag and enabled state can change any time.
  if (dirty_ || !mayBakeFrom(object)) return;
  for (auto& c : object.allComponents())
    if (auto* collider = dynamic_cast<const Collider*>(c.get());
        collider && collider->enabled() && bakesFrom(*collider)) {
      dirty_ = true;
      return;
    }
}

void NavigationMesh::update() {
  if (!dirty_) return;
  dirty_ = false;
  bool agents = false;
  for (auto& o : world_.impl().objects) {
    for (auto& c : o->allComponents())
      if (dynamic_cast<const NavMeshAgent*>(c.get())) agents = true;
    if (agents) break;
  }
  if (bake() || !agents || reported_) return;
  reported_ = true;
  const std::string& scene = world_.scenes().activeScene();
  world_.log().error("navigation: scene " + (scene.empty() ? std::string("(none)") : scene) +
                     ": no walkable floor to bake a navigation mesh for its agents");
}

bool NavigationMesh::bake() {
  ++generation_;
  detour_->release();

  std::vector<Box> boxes;
  float radius = 0;
  for (auto& o : world_.impl().objects) {
    for (auto& c : o->allComponents()) {
      if (auto* agent = dynamic_cast<const NavMeshAgent*>(c.get())) radius = std::max(radius, agent->radius);
      auto* box = dynamic_cast<const BoxCollider*>(c.get());
      if (!box || !box->enabled() || !o->activeInHierarchy() || !bakesFrom(*box)) continue;
      Quat q = o->rotation();
      Box b;
      b.center = o->position() + q * box->center;
      b.axis[0] = q * Vec3::right();
      b.axis[1] = q * Vec3::up();
      b.axis[2] = q * Vec3::forward();
      b.half = {std::fabs(box->size.x) / 2, std::fabs(box->size.y) / 2, std::fabs(box->size.z) / 2};
      boxes.push_back(b);
    }
  }
  if (radius <= 0) radius = kDefaultRadius;
  if (boxes.empty()) return false;

  // What the mesh is made from, for the cache: the settings and every baked box, exactly.
  std::string inputs;
  if (!cacheDir_.empty()) {
    auto put = [&](const void* p, size_t n) { inputs.append(static_cast<const char*>(p), n); };
    const float settings[] = {kCellSize, kCellHeight, kAgentHeight, kMaxClimb, radius, 45, 12,
                              1.3f,      8,           20,           6,         6};
    const int version[] = {kCacheVersion, DT_NAVMESH_VERSION, static_cast<int>(boxes.size())};
    put(version, sizeof version);
    put(settings, sizeof settings);
    put(boxes.data(), boxes.size() * sizeof(Box));
    if (loadCached(inputs)) return true;
  }
  bakedFromCache_ = false;

  // Twelve triangles a box; a face is floor when it looks up (within the walkable slope).
  std::vector<float> verts;
  std::vector<int> tris;
  std::vector<unsigned char> areas;
  verts.reserve(boxes.size() * 24);
  tris.reserve(boxes.size() * 36);
  areas.reserve(boxes.size() * 12);
  float bmin[3] = {1e30f, 1e30f, 1e30f}, bmax[3] = {-1e30f, -1e30f, -1e30f};
  const float slopeCos = std::cos(45.0f * 3.14159265f / 180);
  for (const Box& b : boxes) {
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
    bmin[k] -= radius + 2 * kCellSize;
    bmax[k] += radius + 2 * kCellSize;
  }
  bmin[1] -= 1;
  bmax[1] += kAgentHeight;
  // Recast keeps a mesh's vertices in 16-bit cell counts and allocates the whole grid: colliders
  // spread wider than this (a wall put 100 km off by a typo) would overflow them (an assertion
  // in Recast ends the process) and take gigabytes first. Found by fuzzing the scene reader.
  for (int k : {0, 2})
    if (!(bmax[k] - bmin[k] <= kMaxGridCells * kCellSize)) {
      world_.log().error("navigation: the colliders span more than " +
                         std::to_string(static_cast<int>(kMaxGridCells * kCellSize)) +
                         " m; no navigation mesh is baked");
      return false;
    }

  rcContext ctx(false);
  rcConfig cfg{};
  cfg.cs = kCellSize;
  cfg.ch = kCellHeight;
  cfg.walkableSlopeAngle = 45;
  cfg.walkableHeight = static_cast<int>(std::ceil(kAgentHeight / cfg.ch));
  cfg.walkableClimb = static_cast<int>(std::floor(kMaxClimb / cfg.ch));
  cfg.walkableRadius = static_cast<int>(std::ceil(radius / cfg.cs));
  cfg.maxEdgeLen = static_cast<int>(12 / cfg.cs);
  cfg.maxSimplificationError = 1.3f;
  cfg.minRegionArea = 8 * 8;  // islands smaller than 0.64 m² (a table top) go
  cfg.mergeRegionArea = 20 * 20;
  cfg.maxVertsPerPoly = 6;
  cfg.detailSampleDist = cfg.cs * 6;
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
    r.pmesh->flags[i] = r.pmesh->areas[i] == RC_WALKABLE_AREA ? kWalkable : 0;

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
  params.walkableHeight = kAgentHeight;
  params.walkableRadius = radius;
  params.walkableClimb = kMaxClimb;
  rcVcopy(params.bmin, r.pmesh->bmin);
  rcVcopy(params.bmax, r.pmesh->bmax);
  params.cs = cfg.cs;
  params.ch = cfg.ch;
  params.buildBvTree = true;
  unsigned char* data = nullptr;
  int size = 0;
  if (!dtCreateNavMeshData(&params, &data, &size)) return false;
  if (!inputs.empty()) storeCached(inputs, data, size);
  return useMeshData(data, size);
}

bool NavigationMesh::useMeshData(unsigned char* data, int size) {
  dtNavMesh* mesh = dtAllocNavMesh();
  if (!mesh || dtStatusFailed(mesh->init(data, size, DT_TILE_FREE_DATA))) {
    if (mesh)
      dtFreeNavMesh(mesh);
    else
      dtFree(data);
    return false;
  }
  dtNavMeshQuery* query = dtAllocNavMeshQuery();
  if (!query || dtStatusFailed(query->init(mesh, kMaxNodes))) {
    dtFreeNavMeshQuery(query);
    dtFreeNavMesh(mesh);
    return false;
  }
  detour_->mesh = mesh;
  detour_->query = query;
  return true;
}

namespace {
uint64_t fnv1a(const std::string& bytes) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
  return h;
}
constexpr char kCacheMagic[8] = {'H', 'u', 's', 'h', 'N', 'a', 'v', '1'};
}  // namespace

std::string NavigationMesh::cachePath(const std::string& inputs) const {
  char name[32];
  std::snprintf(name, sizeof name, "%016llx.navmesh", static_cast<unsigned long long>(fnv1a(inputs)));
  return (std::filesystem::path(cacheDir_) / name).string();
}

// A cached mesh is used only when what it was baked from is byte for byte what is baked now; a
// file that is short, foreign or damaged is baked over.
bool NavigationMesh::loadCached(const std::string& inputs) {
  std::ifstream in(cachePath(inputs), std::ios::binary);
  if (!in) return false;
  std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t head = sizeof kCacheMagic + sizeof(uint64_t);
  if (file.size() < head + inputs.size() + sizeof(int32_t) ||
      std::memcmp(file.data(), kCacheMagic, sizeof kCacheMagic) != 0 ||
      file.compare(head, inputs.size(), inputs) != 0)
    return false;
  int32_t size = 0;
  std::memcpy(&size, file.data() + head + inputs.size(), sizeof size);
  size_t at = head + inputs.size() + sizeof size;
  if (size <= 0 || file.size() - at != static_cast<size_t>(size)) return false;
  auto* data = static_cast<unsigned char*>(dtAlloc(size, DT_ALLOC_PERM));
  if (!data) return false;
  std::memcpy(data, file.data() + at, size);
  if (!useMeshData(data, size)) return false;
  bakedFromCache_ = true;
  return true;
}

// Written whole under a name of its own and then renamed, so that a reader (another run baking
// the same house) sees the old file or the new one, never half of one. A cache that cannot be
// written costs the next run a bake, nothing else.
void NavigationMesh::storeCached(const std::string& inputs, const unsigned char* data, int size) const {
  std::error_code ec;
  std::filesystem::create_directories(cacheDir_, ec);
  std::string path = cachePath(inputs);
  std::string tmp = path + "." + std::to_string(::getpid()) + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return;
    uint64_t key = fnv1a(inputs);
    int32_t n = size;
    out.write(kCacheMagic, sizeof kCacheMagic);
    out.write(reinterpret_cast<const char*>(&key), sizeof key);
    out.write(inputs.data(), static_cast<std::streamsize>(inputs.size()));
    out.write(reinterpret_cast<const char*>(&n), sizeof n);
    out.write(reinterpret_cast<const char*>(data), size);
    if (!out) {
      out.close();
      std::filesystem::remove(tmp, ec);
      return;
    }
  }
  std::filesystem::rename(tmp, path, ec);
  if (ec) std::filesystem::remove(tmp, ec);
}

bool NavigationMesh::samplePosition(Vec3 p, float maxDistance, Vec3* onMesh) const {
  dtPolyRef ref;
  float at[3];
  if (maxDistance < 0 || !detour_->nearest(p, maxDistance, &ref, at)) return false;
  if (onMesh) *onMesh = fromMesh(at);
  return true;
}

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

// ---------------------------------------------------------------------------------------------
// The agent

HUSH_CLASS(NavMeshAgent, NavMeshAgent::kExecutionOrder) {
  HUSH_FIELD(NavMeshAgent, speed);
  HUSH_FIELD(NavMeshAgent, stoppingDistance);
  HUSH_FIELD(NavMeshAgent, acceleration);
  HUSH_FIELD(NavMeshAgent, angularSpeed);
  HUSH_FIELD(NavMeshAgent, radius);
  HUSH_FIELD(NavMeshAgent, updateRotation);
  HUSH_FIELD(NavMeshAgent, baseOffset);
  HUSH_OP(NavMeshAgent, stop);
  HUSH_OP(NavMeshAgent, resume);
}

struct NavMeshAgent::Corridor {
  dtPathCorridor path;
  bool valid = false;
  uint32_t generation = 0;
  Vec3 aimed;     // the destination the last full search was for
  Vec3 followed;  // the destination the target last walked after
  int tidyCount = 0;
  float corners[kMaxCorners * 3];
  unsigned char flags[kMaxCorners];
  dtPolyRef polys[kMaxCorners];
  int cornerCount = 0;
  // The corners were read from the corridor as it stands. Walking straight at the first corner
  // keeps them: the string pulled from a point on the string is the rest of it. They are read
  // again when the corridor changes, a corner is passed, or the mesh turned the step aside.
  bool cornersRead = false;

  Corridor() { path.init(kMaxPath); }
};

NavMeshAgent::NavMeshAgent() { corners_.reserve(kMaxCorners); }
NavMeshAgent::~NavMeshAgent() = default;

void NavMeshAgent::setDestination(Vec3 target) {
  if (hasDestination_ && target == destination_) return;
  destination_ = target;
  hasDestination_ = true;
  destinationMoved_ = true;
}

float NavMeshAgent::remainingDistance() const {
  float d = 0;
  Vec3 at = gameObject().position();
  for (Vec3 c : corners_) {
    d += Vec3::distance(at, c);
    at = c;
  }
  if (!corners_.empty() && corners_.back() != pathEnd_) d += Vec3::distance(at, pathEnd_);
  return d;
}

void NavMeshAgent::halt() {
  currentSpeed_ = 0;
  velocity_ = {};
}

// A full search from the agent's feet to the destination (or the nearest point of the mesh to
// it, or, out of reach, the nearest point that can be reached).
bool NavMeshAgent::plan(Vec3 feet) {
  NavigationMesh& nav = navigationOf(world());
  NavigationMesh::Detour& d = nav.detour();
  Corridor& c = *corridor_;
  c.valid = false;
  c.cornersRead = false;
  c.aimed = destination_;
  dtPolyRef startRef;
  float start[3], end[3];
  nav.countPathQuery();
  int n = d.search(feet, destination_, &startRef, start, end);
  if (n == 0) return false;
  c.path.reset(startRef, start);
  c.path.setCorridor(end, d.path, n);
  c.valid = true;
  c.followed = destination_;
  c.generation = nav.generation();
  c.tidyCount = n;
  return true;
}

// A destination that moved: the corridor's target walks after it along the mesh.
void NavMeshAgent::follow(Vec3 feet) {
  NavigationMesh& nav = navigationOf(world());
  NavigationMesh::Detour& d = nav.detour();
  Corridor& c = *corridor_;
  const MeshPoint to(destination_);
  c.cornersRead = false;
  bool jumped = Vec3::distance(destination_, c.followed) > kFollowReach;
  c.followed = destination_;
  if (jumped || !c.path.moveTargetPosition(to.v, d.query, &d.filter) ||
      c.path.getPathCount() >= kMaxPath - 1) {
    plan(feet);
    return;
  }
  if (dist2D(fromMesh(c.path.getTarget()), destination_) > kOnTarget &&
      dist2D(destination_, c.aimed) > kResearchDistance) {
    plan(feet);
    return;
  }
  if (c.path.getPathCount() > c.tidyCount + kTidyGrowth) {
    c.path.optimizePathTopology(d.query, &d.filter);
    c.tidyCount = c.path.getPathCount();
  }
}

void NavMeshAgent::readCorners() {
  NavigationMesh::Detour& d = navigationOf(world()).detour();
  Corridor& c = *corridor_;
  c.cornerCount = c.path.findCorners(c.corners, c.flags, c.polys, kMaxCorners, d.query, &d.filter);
  c.cornersRead = true;
  corners_.clear();
  for (int i = 0; i < c.cornerCount; ++i)
    corners_.push_back(fromMesh(&c.corners[3 * i]) + Vec3::up() * baseOffset);
  pathEnd_ = fromMesh(c.path.getTarget()) + Vec3::up() * baseOffset;
  // The target as the corridor holds it is not lifted onto the mesh: the last corner is.
  if (c.cornerCount > 0 && (c.flags[c.cornerCount - 1] & DT_STRAIGHTPATH_END)) pathEnd_ = corners_.back();
}

void NavMeshAgent::update() {
  NavigationMesh& nav = navigationOf(world());
  if (!hasDestination_ || !nav.hasMesh()) {
    corners_.clear();
    halt();
    return;
  }
  if (!corridor_) corridor_ = std::make_unique<Corridor>();
  Corridor& c = *corridor_;
  GameObject& self = gameObject();
  Vec3 pos = self.position();
  Vec3 feet = pos - Vec3::up() * baseOffset;
  if (c.valid && (c.generation != nav.generation() || pos != placed_)) c.valid = false;
  if (!c.valid) {
    destinationMoved_ = false;
    if (!plan(feet)) {
      corners_.clear();
      halt();
      placed_ = pos;
      return;
    }
  } else if (destinationMoved_) {
    destinationMoved_ = false;
    follow(feet);
    if (!c.valid) {
      corners_.clear();
      halt();
      return;
    }
  }
  if (!c.cornersRead) readCorners();
  placed_ = pos;
  float dt = world().clock().deltaTime();
  float left = remainingDistance();
  if (stopped_ || corners_.empty() || left <= stoppingDistance) {
    halt();
    return;
  }
  if (dt <= 0) return;

  // Speed up to `speed`; brake for the end of the path so as to stop on it.
  if (acceleration > 0) {
    currentSpeed_ = std::min(speed, currentSpeed_ + acceleration * dt);
    bool endAhead = c.cornerCount > 0 && (c.flags[c.cornerCount - 1] & DT_STRAIGHTPATH_END);
    if (endAhead)
      currentSpeed_ = std::min(currentSpeed_, std::sqrt(2 * acceleration * (left - stoppingDistance)));
  } else {
    currentSpeed_ = speed;
  }
  float budget = std::min(currentSpeed_ * dt, left - stoppingDistance);
  Vec3 at = feet;
  int passed = 0;
  for (int i = 0; i < c.cornerCount && budget > 0; ++i) {
    Vec3 next = fromMesh(&c.corners[3 * i]);
    float step = Vec3::distance(at, next);
    if (step <= budget) {
      at = next;
      budget -= step;
      ++passed;
    } else {
      at = Vec3::moveTowards(at, next, budget);
      budget = 0;
    }
  }
  const MeshPoint want(at);
  if (!c.path.movePosition(want.v, nav.detour().query, &nav.detour().filter)) {
    c.valid = false;
    halt();
    return;
  }
  corners_.erase(corners_.begin(), corners_.begin() + passed);
  if (passed > 0 || dist2D(fromMesh(c.path.getPos()), at) > 1e-4f) c.cornersRead = false;
  Vec3 moved = fromMesh(c.path.getPos()) + Vec3::up() * baseOffset;
  self.setPosition(moved);
  placed_ = self.position();
  velocity_ = (moved - pos) / dt;
  Vec3 flat{velocity_.x, 0, velocity_.z};
  if (updateRotation && flat.length() > 1e-4f) {
    Quat aim = Quat::lookRotation(flat.normalized());
    Quat now = self.rotation();
    float angle = Quat::angle(now, aim);
    float turn = angularSpeed * dt;
    self.setRotation(angle <= turn ? aim : Quat::slerp(now, aim, turn / angle));
  }
}

}  // namespace hush
