// A frame of a whole level, the same work another engine runs from the same file: the side-by-side
// level of ../shared/bench/peer-level.json built as a Hush world (floor, walls, doors that swing
// for the neighbour, the neighbour walking his waypoints and chasing a player who walks back and
// forth), stepped 20,000 frames of 1/60 s as fast as the machine allows after 120 warm-up frames.
//
// It prints the per-frame wall time (mean, median, 99th percentile), the neighbour's share of it,
// the heap allocations per frame, and what happened: walking, pausing and chasing frames, chase
// starts, door openings and catches. Those counts are the proof that the work is the same as the
// peer's; when they stray from the level's README by more than a few percent the run fails (exit
// status 1), since its time would then be the time of other work. Targets are printed, never
// enforced here.
//
//   level_bench [--frames N] [--json FILE]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/pref_file.h"
#if __has_include("house/rotator_movement.h")
#include "house/rotator_movement.h"
#define HUSH_BENCH_OWN_DOOR 0
#else
#define HUSH_BENCH_OWN_DOOR 1
#endif
#include "level/script_manager.h"
#include "neighbour/neighbour_controller.h"
#include "platform/app.h"
#include "platform/fps_kit.h"
#include "platform/navigation.h"
#include "platform/object.h"
#include "platform/physics.h"
#include "platform/routine.h"
#include "platform/world.h"

// ---------------------------------------------------------------------------------------------
// Counting allocator: every operator new, and (outside sanitizer builds) every C heap call, which
// is how Bullet allocates.

namespace {
std::atomic<uint64_t> newCalls{0};
std::atomic<uint64_t> mallocCalls{0};

void* countedNew(std::size_t size) {
  newCalls.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* countedAlignedNew(std::size_t size, std::align_val_t align) {
  newCalls.fetch_add(1, std::memory_order_relaxed);
  void* p = nullptr;
  std::size_t a = std::max(static_cast<std::size_t>(align), sizeof(void*));
  if (posix_memalign(&p, a, size ? size : 1) != 0) throw std::bad_alloc();
  return p;
}
}  // namespace

void* operator new(std::size_t size) { return countedNew(size); }
void* operator new[](std::size_t size) { return countedNew(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return countedNew(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void* operator new(std::size_t size, std::align_val_t align) { return countedAlignedNew(size, align); }
void* operator new[](std::size_t size, std::align_val_t align) { return countedAlignedNew(size, align); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
#define HUSH_BENCH_COUNTS_MALLOC 1
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void __libc_free(void* p);
void* malloc(std::size_t size) noexcept {
  mallocCalls.fetch_add(1, std::memory_order_relaxed);
  return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) noexcept {
  mallocCalls.fetch_add(1, std::memory_order_relaxed);
  return __libc_calloc(count, size);
}
void* realloc(void* p, std::size_t size) noexcept {
  mallocCalls.fetch_add(1, std::memory_order_relaxed);
  return __libc_realloc(p, size);
}
void free(void* p) noexcept { __libc_free(p); }
}
#else
#define HUSH_BENCH_COUNTS_MALLOC 0
#endif

namespace hush {
namespace {

constexpr double kFrame = 1.0 / 60;
constexpr int kWarmUpFrames = 120;
constexpr int kDefaultFrames = 20000;

using BenchClock = std::chrono::steady_clock;

double nanosBetween(BenchClock::time_point a, BenchClock::time_point b) {
  return std::chrono::duration<double, std::nano>(b - a).count();
}

// ---------------------------------------------------------------------------------------------
// The bench's own pieces of the level.

// The player as the level describes him: his transform set directly, from one loop point to the
// next and back, at a constant speed.
class LoopWalker : public Component {
  HUSH_COMPONENT(LoopWalker)
 public:
  std::vector<Vec3> loop;
  float speed = 5;

  void update() override {
    if (loop.size() < 2) return;
    float step = speed * world().clock().deltaTime();
    Vec3 at = gameObject().position();
    while (step > 0) {
      Vec3 goal = loop[next_];
      float d = Vec3::distance(at, goal);
      if (d > step) {
        at = Vec3::moveTowards(at, goal, step);
        break;
      }
      at = goal;
      step -= d;
      if (next_ + 1 >= loop.size()) back_ = true;
      if (next_ == 0) back_ = false;
      next_ = back_ ? next_ - 1 : next_ + 1;
    }
    gameObject().setPosition(at);
  }

 private:
  size_t next_ = 1;
  bool back_ = false;
};
HUSH_CLASS(LoopWalker, 0) {
  HUSH_FIELD(LoopWalker, loop);
  HUSH_FIELD(LoopWalker, speed);
}

#if HUSH_BENCH_OWN_DOOR
// Until the house's door lands, the bench swings its doors with this one, which follows the same
// rules: the neighbour's entry starts a cycle unless one runs; the swing turns a whole frame's step
// while swing time is left; 7 s after the opening the door swings back, and takes openers again
// timeForRotation s later. Sound and the player's unlock button are left out (none in this level).
class RotatorMovement : public Component {
  HUSH_COMPONENT(RotatorMovement)
 public:
  float speed = 2;
  float timeForRotation = 1;
  float currentTime = 1;
  bool canRotate = false;
  int32_t direction = 1;
  Ref<GameObject> GM;
  bool isClosing = false;

  void update() override {
    if (currentTime > 0 && canRotate) {
      float step = world().clock().deltaTime();
      gameObject().rotate({0, speed * static_cast<float>(direction) * step, 0});
      currentTime -= step;
    } else {
      canRotate = false;
    }
  }
  void onTriggerEnter(Collider& other) override {
    GameObject& who = other.gameObject();
    if (!who.compareTag("Chacha") || isClosing) return;
    float heading = who.localEulerAngles().y;
    direction = heading >= 90 && heading <= 300 ? 1 : -1;
    canRotate = true;
    isClosing = true;
    currentTime = timeForRotation;
    startRoutine(WaitForDoorClosed());
  }

 private:
  Routine WaitForDoorClosed() {
    co_await seconds(7);
    canRotate = true;
    currentTime = timeForRotation;
    direction = -direction;
    co_await seconds(timeForRotation);
    isClosing = false;
  }
};
HUSH_CLASS(RotatorMovement, 0) {
  HUSH_FIELD(RotatorMovement, speed);
  HUSH_FIELD(RotatorMovement, timeForRotation);
  HUSH_FIELD(RotatorMovement, currentTime);
  HUSH_FIELD(RotatorMovement, canRotate);
  HUSH_FIELD(RotatorMovement, direction);
  HUSH_FIELD(RotatorMovement, GM);
  HUSH_FIELD(RotatorMovement, isClosing);
}
#endif

Vec3 vec3(const nlohmann::json& j) {
  return {j.at(0).get<float>(), j.at(1).get<float>(), j.at(2).get<float>()};
}

// Until the engine bakes its own mesh from the walls, the bench walks the level's own navigation
// polygons: convex, counter-clockwise seen from above, neighbours sharing an edge. A path is an
// A* search over the polygons (edge midpoints as nodes), pulled tight through the shared edges
// (the "simple stupid funnel"). Every buffer is sized once, so a re-plan allocates nothing.
class PolygonMesh {
 public:
  bool load(const nlohmann::json& navmesh) {
    for (const auto& v : navmesh.at("vertices")) verts_.push_back(vec3(v));
    for (const auto& p : navmesh.at("polygons")) {
      Poly poly;
      for (const auto& i : p) {
        int k = i.get<int>();
        if (k < 0 || k >= static_cast<int>(verts_.size())) return false;
        poly.v.push_back(k);
      }
      if (poly.v.size() < 3) return false;
      poly.next.assign(poly.v.size(), -1);
      polys_.push_back(std::move(poly));
    }
    // Neighbours: the polygon on the other side of each edge, matched by its vertex pair.
    std::vector<std::pair<std::pair<int, int>, std::pair<int, int>>> edges;  // (a<b) -> (poly, edge)
    for (int i = 0; i < static_cast<int>(polys_.size()); ++i)
      for (int e = 0; e < static_cast<int>(polys_[i].v.size()); ++e) {
        int a = polys_[i].v[e], b = polys_[i].v[(e + 1) % polys_[i].v.size()];
        edges.push_back({{std::min(a, b), std::max(a, b)}, {i, e}});
      }
    std::sort(edges.begin(), edges.end());
    for (size_t k = 0; k + 1 < edges.size(); ++k)
      if (edges[k].first == edges[k + 1].first) {
        auto [p0, e0] = edges[k].second;
        auto [p1, e1] = edges[k + 1].second;
        polys_[p0].next[e0] = p1;
        polys_[p1].next[e1] = p0;
      }
    size_t n = polys_.size();
    cost_.resize(n);
    from_.resize(n);
    entry_.resize(n);
    open_.reserve(4 * n);
    chain_.reserve(n);
    portals_.reserve(2 * n + 2);
    return !polys_.empty();
  }

  // The corners from `from` to `to`, `from` excluded, `to` included (moved onto the mesh).
  void findPath(Vec3 from, Vec3 to, std::vector<Vec3>* corners) {
    corners->clear();
    int start = locate(&from), goal = locate(&to);
    if (start < 0 || goal < 0) return;
    if (!search(start, goal, from, to)) return;
    funnel(from, to, corners);
  }

 private:
  struct Poly {
    std::vector<int> v;
    std::vector<int> next;
  };

  static float cross(Vec3 a, Vec3 b, Vec3 c) { return (b.x - a.x) * (c.z - a.z) - (b.z - a.z) * (c.x - a.x); }

  bool inside(const Poly& p, Vec3 q) const {
    for (size_t e = 0; e < p.v.size(); ++e)
      if (cross(verts_[p.v[e]], verts_[p.v[(e + 1) % p.v.size()]], q) < -1e-5f) return false;
    return true;
  }

  // The polygon holding `*p`; off the mesh, `*p` moves to the nearest point of the nearest one.
  int locate(Vec3* p) const {
    int best = -1;
    float bestD = 1e30f;
    Vec3 bestQ;
    for (int i = 0; i < static_cast<int>(polys_.size()); ++i) {
      const Poly& poly = polys_[i];
      if (inside(poly, *p)) return i;
      for (size_t e = 0; e < poly.v.size(); ++e) {
        Vec3 a = verts_[poly.v[e]], b = verts_[poly.v[(e + 1) % poly.v.size()]];
        Vec3 ab = b - a, ap = *p - a;
        float len2 = ab.x * ab.x + ab.z * ab.z;
        float t = len2 > 0 ? std::clamp((ap.x * ab.x + ap.z * ab.z) / len2, 0.0f, 1.0f) : 0;
        Vec3 q = a + ab * t;
        float d = (q.x - p->x) * (q.x - p->x) + (q.z - p->z) * (q.z - p->z);
        if (d < bestD) bestD = d, best = i, bestQ = q;
      }
    }
    if (best >= 0) *p = {bestQ.x, p->y, bestQ.z};
    return best;
  }

  Vec3 mid(int poly, int edge) const {
    const Poly& p = polys_[poly];
    return (verts_[p.v[edge]] + verts_[p.v[(edge + 1) % p.v.size()]]) * 0.5f;
  }

  bool search(int start, int goal, Vec3 from, Vec3 to) {
    std::fill(cost_.begin(), cost_.end(), 1e30f);
    std::fill(from_.begin(), from_.end(), -1);
    open_.clear();
    auto flat = [](Vec3 a, Vec3 b) { return std::hypot(a.x - b.x, a.z - b.z); };
    cost_[start] = 0;
    entry_[start] = from;
    open_.push_back({flat(from, to), 0, start});
    auto later = [](const Node& a, const Node& b) { return a.f > b.f; };
    while (!open_.empty()) {
      std::pop_heap(open_.begin(), open_.end(), later);
      Node n = open_.back();
      open_.pop_back();
      if (n.poly == goal) break;
      if (n.g > cost_[n.poly]) continue;  // reached more cheaply since
      const Poly& p = polys_[n.poly];
      for (size_t e = 0; e < p.v.size(); ++e) {
        int q = p.next[e];
        if (q < 0) continue;
        Vec3 m = mid(n.poly, static_cast<int>(e));
        float c = cost_[n.poly] + flat(entry_[n.poly], m);
        if (q == goal) c += flat(m, to);
        if (c >= cost_[q]) continue;
        cost_[q] = c;
        from_[q] = n.poly;
        entry_[q] = m;
        open_.push_back({c + (q == goal ? 0 : flat(m, to)), c, q});
        std::push_heap(open_.begin(), open_.end(), later);
      }
    }
    if (start != goal && from_[goal] < 0) return false;
    chain_.clear();
    for (int p = goal; p != -1; p = p == start ? -1 : from_[p]) chain_.push_back(p);
    std::reverse(chain_.begin(), chain_.end());
    return true;
  }

  // Portals along the chain as (left, right) seen walking forward, then the funnel.
  void funnel(Vec3 from, Vec3 to, std::vector<Vec3>* corners) {
    portals_.clear();
    portals_.push_back({from, from});
    for (size_t k = 0; k + 1 < chain_.size(); ++k) {
      const Poly& p = polys_[chain_[k]];
      for (size_t e = 0; e < p.v.size(); ++e)
        if (p.next[e] == chain_[k + 1]) {
          // Counter-clockwise polygons: the edge's first vertex is on the right going out.
          Vec3 a = verts_[p.v[e]], b = verts_[p.v[(e + 1) % p.v.size()]];
          portals_.push_back({b, a});
          break;
        }
    }
    portals_.push_back({to, to});
    Vec3 apex = from, left = from, right = from;
    size_t apexAt = 0, leftAt = 0, rightAt = 0;
    for (size_t i = 1; i < portals_.size(); ++i) {
      Vec3 l = portals_[i].first, r = portals_[i].second;
      // The right side narrows the funnel, or crosses the left one: then the left is a corner.
      if (cross(apex, right, r) >= 0) {
        if (apex == right || cross(apex, left, r) < 0) {
          right = r;
          rightAt = i;
        } else {
          corners->push_back(left);
          apex = right = left;
          apexAt = rightAt = leftAt;
          i = apexAt;
          continue;
        }
      }
      if (cross(apex, left, l) <= 0) {
        if (apex == left || cross(apex, right, l) > 0) {
          left = l;
          leftAt = i;
        } else {
          corners->push_back(right);
          apex = left = right;
          apexAt = leftAt = rightAt;
          i = apexAt;
          continue;
        }
      }
    }
    if (corners->empty() || !(corners->back() == to)) corners->push_back(to);
  }

  struct Node {
    float f, g;
    int poly;
  };
  std::vector<Vec3> verts_;
  std::vector<Poly> polys_;
  std::vector<float> cost_;
  std::vector<int> from_;
  std::vector<Vec3> entry_;
  std::vector<Node> open_;
  std::vector<int> chain_;
  std::vector<std::pair<Vec3, Vec3>> portals_;
};

// The neighbour's agent on those polygons: constant speed, no acceleration, facing where he
// walks; a path search only when the destination changes (every chase frame, as on the peer).
class PolygonAgent : public NavMeshAgent {
  HUSH_COMPONENT(PolygonAgent)
 public:
  PolygonMesh* mesh = nullptr;

  void update() override {
    if (!mesh) return;
    if (!planned_ || !(destination() == plannedFor_)) {
      plannedFor_ = destination();
      planned_ = true;
      mesh->findPath(gameObject().position(), plannedFor_, &corners_);
      next_ = 0;
    }
    float dt = world().clock().deltaTime();
    if (isStopped() || next_ >= corners_.size() || dt <= 0) return;
    float budget = speed * dt;
    Vec3 at = gameObject().position(), start = at;
    while (budget > 0 && next_ < corners_.size()) {
      Vec3 goal{corners_[next_].x, at.y, corners_[next_].z};
      float d = Vec3::distance(at, goal);
      if (d <= budget) {
        at = goal;
        budget -= d;
        ++next_;
      } else {
        at = Vec3::moveTowards(at, goal, budget);
        budget = 0;
      }
    }
    gameObject().setPosition(at);
    Vec3 flat{at.x - start.x, 0, at.z - start.z};
    if (flat.length() > 1e-5f) gameObject().setRotation(Quat::lookRotation(flat.normalized()));
  }

 private:
  bool planned_ = false;
  Vec3 plannedFor_;
  std::vector<Vec3> corners_ = std::vector<Vec3>(64);
  size_t next_ = 0;
};
HUSH_CLASS(PolygonAgent, NavMeshAgent::kExecutionOrder) { c.inherit<NavMeshAgent>(); }

// The neighbour's share: the same classes with a stopwatch around their frame's work, used only
// in the second pass (a clock read costs about as much as a tenth of the whole frame).
std::atomic<uint64_t> neighbourNanos{0};

template <class Base>
void timed(Base& self) {
  auto t0 = BenchClock::now();
  self.Base::update();
  neighbourNanos.fetch_add(static_cast<uint64_t>(nanosBetween(t0, BenchClock::now())),
                           std::memory_order_relaxed);
}

class TimedNeighbour : public NeighbourController {
  HUSH_COMPONENT(TimedNeighbour)
 public:
  void update() override { timed<NeighbourController>(*this); }
};
HUSH_CLASS(TimedNeighbour, 0) { c.inherit<NeighbourController>(); }

class TimedAgent : public PolygonAgent {
  HUSH_COMPONENT(TimedAgent)
 public:
  void update() override { timed<PolygonAgent>(*this); }
};
HUSH_CLASS(TimedAgent, NavMeshAgent::kExecutionOrder) { c.inherit<PolygonAgent>(); }

// ---------------------------------------------------------------------------------------------
// The level, from the file.

struct Level {
  PolygonMesh mesh;
  NeighbourController* neighbour = nullptr;
  std::vector<RotatorMovement*> doors;
};

struct Layers {
  int world = 1, triggers = kIgnoreRaycastLayer, player = 4, neighbour = 8;
};

GameObject& box(World& world, const std::string& name, Vec3 center, Vec3 size, int layer) {
  GameObject& o = world.createObject(name);
  o.setPosition(center);
  o.setLayer(layer);
  o.addComponent<BoxCollider>()->size = size;
  return o;
}

GameObject& capsuleBody(World& world, const std::string& name, const std::string& tag, int layer,
                        const nlohmann::json& capsule) {
  GameObject& o = world.createObject(name);
  o.setTag(tag);
  o.setLayer(layer);
  auto* body = o.addComponent<Rigidbody>();
  body->isKinematic = true;
  body->useGravity = false;
  auto* shape = o.addComponent<CapsuleCollider>();
  shape->radius = capsule.at("radius").get<float>();
  shape->height = capsule.at("total_height").get<float>();
  shape->center = {0, shape->height / 2, 0};  // the origin is at the feet
  return o;
}

// Builds the level into `world`; false with the reason when the file is missing or malformed.
bool buildLevel(World& world, bool timedNeighbour, Level* level, std::string* error) {
  // Beside the repository, or beside the folder of worktrees that holds it.
  std::string path = HUSH_SOURCE_DIR "/../shared/bench/peer-level.json";
  if (!std::ifstream(path)) path = HUSH_SOURCE_DIR "/../../shared/bench/peer-level.json";
  std::ifstream in(path);
  if (!in) {
    *error = "level file not found: " + path;
    return false;
  }
  try {
    const nlohmann::json file = nlohmann::json::parse(in);
    const auto& logic = file.at("logic");
    Layers layers;
    if (logic.contains("collision_layers")) {
      const auto& l = logic.at("collision_layers");
      layers.world = l.value("world", layers.world);
      layers.triggers = l.value("ignore_ray (triggers)", layers.triggers);
      layers.player = l.value("player", layers.player);
      layers.neighbour = l.value("neighbour", layers.neighbour);
    }

    // The level manager the neighbour and the doors read the level from (level 1: no tuning).
    GameObject& gm = world.createObject("GameManager");
    gm.addComponent<ScriptManager>();

    const auto& floor = file.at("floor");
    box(world, "Floor", vec3(floor.at("center")), vec3(floor.at("extents")) * 2, layers.world);
    for (const auto& wall : file.at("walls"))
      box(world, "Wall", vec3(wall.at("center")), vec3(wall.at("extents")) * 2, layers.world);

    // A door turns about its hinge at the gap's lower end; the hinge object carries the trigger
    // (reaching across the wall both ways, on the layer rays ignore) and the swing, the leaf is
    // its child, so leaf and trigger swing together.
    const auto& panel = file.at("door_panel");
    const float width = panel.at("width").get<float>(), height = panel.at("height").get<float>();
    const float thickness = panel.at("thickness").get<float>();
    const float reach = file.value("door_trigger_extents_across_wall", 1.0f);
    const float triggerHeight = file.value("trigger_height", 2.0f);
    const auto& doorLogic = logic.at("door");
    for (const auto& door : file.at("doors")) {
      const Vec3 gap = vec3(door.at("gap_center"));
      const bool alongX = door.at("wall_along_x").get<bool>();
      const Vec3 along = alongX ? Vec3{1, 0, 0} : Vec3{0, 0, 1};
      GameObject& hinge = world.createObject("Door");
      hinge.setPosition(gap - along * (width / 2));
      hinge.setLayer(layers.triggers);
      auto* zone = hinge.addComponent<BoxCollider>();
      zone->isTrigger = true;
      zone->center = along * (width / 2) + Vec3{0, triggerHeight / 2, 0};
      zone->size = alongX ? Vec3{width, triggerHeight, 2 * reach} : Vec3{2 * reach, triggerHeight, width};
      auto* swing = hinge.addComponent<RotatorMovement>();
      swing->speed = doorLogic.at("speed_deg_per_s").get<float>();
      swing->timeForRotation = doorLogic.at("time_for_rotation").get<float>();
      swing->currentTime = 0;
      swing->GM = &gm;
      GameObject& leaf = world.createObject("Leaf");
      leaf.setParent(&hinge);
      leaf.setLayer(layers.world);
      leaf.setLocalPosition(along * (width / 2) + Vec3{0, height / 2, 0});
      leaf.addComponent<BoxCollider>()->size =
          alongX ? Vec3{width, height, thickness} : Vec3{thickness, height, width};
      level->doors.push_back(swing);
    }

    // The player.
    const auto& capsule = file.at("capsule");
    GameObject& player = capsuleBody(world, "Player", "Player", layers.player, capsule);
    player.addComponent<FpsBodyWalker>();  // the neighbour reads its crouched flag
    auto* walker = player.addComponent<LoopWalker>();
    for (const auto& p : file.at("player_loop")) walker->loop.push_back(vec3(p));
    walker->speed = file.at("player_speed").get<float>();
    if (walker->loop.size() < 2) throw std::runtime_error("player_loop has fewer than two points");
    player.setPosition(walker->loop.front());
    GameObject& cam = world.createObject("Cam");
    cam.setParent(&player);
    cam.setLocalPosition({0, 1.6f, 0});

    // The waypoints, one set for level 1.
    GameObject& waypoints = world.createObject("Waypoints");
    GameObject& set = world.createObject("Level1");
    set.setParent(&waypoints);
    int n = 0;
    for (const auto& p : file.at("waypoints")) {
      GameObject& w = world.createObject("Waypoint " + std::to_string(n++));
      w.setParent(&set);
      w.setPosition(vec3(p));
    }
    if (n == 0) throw std::runtime_error("no waypoints");

    // The neighbour: constant speed, no acceleration, facing where he walks.
    const auto& nl = logic.at("neighbour");
    GameObject& body = capsuleBody(world, "Neighbour", "Chacha", layers.neighbour, capsule);
    NeighbourController* nc =
        timedNeighbour ? body.addComponent<TimedNeighbour>() : body.addComponent<NeighbourController>();
    if (!level->mesh.load(file.at("navmesh"))) throw std::runtime_error("navmesh: bad polygons");
    PolygonAgent* agent =
        timedNeighbour ? body.addComponent<TimedAgent>() : body.addComponent<PolygonAgent>();
    agent->mesh = &level->mesh;
    agent->radius = file.value("agent_radius", agent->radius);
    GameObject& head = world.createObject("Head");
    head.setParent(&body);
    head.setLocalPosition({0, file.value("ray_origin_height", 1.6f), 0});
    nc->target = &player;
    nc->GM = &gm;
    nc->cam = &cam;
    nc->rayOrigin = &head;
    nc->wayPointsMainObject = {&set};
    nc->walkSpeed = nl.at("walk_speed").get<float>();
    nc->runSpeed = nl.at("run_speed").get<float>();
    nc->minFollowRange = nl.at("min_follow_range").get<float>();
    nc->maxFollowRange = nl.at("max_follow_range").get<float>();
    nc->followRange = nc->minFollowRange;
    nc->caughtRange = nl.at("caught_range").get<float>();
    level->neighbour = nc;
  } catch (const std::exception& e) {
    *error = "level file " + path + ": " + e.what();
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// One run.

struct Counts {
  int64_t walking = 0, pausing = 0, chasing = 0, chaseStarts = 0, chaseResumes = 0, doorOpenings = 0,
          catches = 0;
};

// What the level's README says a run of 20,000 frames shows.
struct Expected {
  const char* name;
  int64_t Counts::*count;
  double value;
  double tolerance;  // relative, or absolute for small counts (see within)
};
constexpr Expected kExpected[] = {
    {"walking frames", &Counts::walking, 18400, 0.03},   {"pausing frames", &Counts::pausing, 1270, 0.05},
    {"chasing frames", &Counts::chasing, 320, 0.10},     {"chase starts", &Counts::chaseStarts, 16, 0.15},
    {"door openings", &Counts::doorOpenings, 140, 0.05}, {"catches", &Counts::catches, 0, 0},
};

bool within(const Expected& e, double measured, double frames) {
  double want = e.value * frames / kDefaultFrames;
  return std::fabs(measured - want) <= std::max(e.tolerance * want, e.value == 0 ? 0.0 : 1.0);
}

struct Run {
  std::vector<double> frameNanos;
  Counts counts;
  uint64_t news = 0, mallocs = 0;
  double neighbourNanos = 0;
  std::string error;
};

// Looks at the level after a frame; outside the timed stretch.
class Watcher {
 public:
  explicit Watcher(const Level& level) : level_(level), wasClosing_(level.doors.size(), false) {}
  void look(Counts& c) {
    const NeighbourController& n = *level_.neighbour;
    if (n.caught) {
      if (!wasCaught_) ++c.catches;
      wasCaught_ = true;
    } else if (!n.canPatrol) {
      ++c.chasing;
      // A chase starts with the shout; one that picks up again after a glimpse lost within range
      // does not shout, and is the same chase.
      if (!wasChasing_) ++(n.isSoundPlayed && !wasShouted_ ? c.chaseStarts : c.chaseResumes);
    } else if (n.startWait) {
      ++c.pausing;
    } else {
      ++c.walking;
    }
    wasChasing_ = !n.canPatrol && !n.caught;
    wasShouted_ = n.isSoundPlayed;
    for (size_t i = 0; i < level_.doors.size(); ++i) {
      bool closing = level_.doors[i]->isClosing;
      if (closing && !wasClosing_[i]) ++c.doorOpenings;
      wasClosing_[i] = closing;
    }
  }

 private:
  const Level& level_;
  std::vector<bool> wasClosing_;
  bool wasChasing_ = false, wasShouted_ = false, wasCaught_ = false;
};

Run runLevel(int frames, bool timedNeighbour) {
  Run run;
  MemoryPrefs prefs;
  RecordingAppServices app;
  World world{World::Services{&prefs, &app, nullptr}};
  Level level;
  if (!buildLevel(world, timedNeighbour, &level, &run.error)) return run;
  Watcher watcher(level);
  Counts warm;
  for (int i = 0; i < kWarmUpFrames; ++i) {
    world.step(kFrame);
    watcher.look(warm);
  }
  if (!world.log().errors().empty()) {
    run.error = "the world logged an error: " + world.log().errors().front();
    return run;
  }
  if (!level.neighbour->ready()) {
    run.error = "the neighbour did not set himself up";
    return run;
  }
  run.frameNanos.resize(static_cast<size_t>(frames));
  neighbourNanos = 0;
  uint64_t new0 = newCalls.load(), malloc0 = mallocCalls.load();
  for (int i = 0; i < frames; ++i) {
    auto t0 = BenchClock::now();
    world.step(kFrame);
    auto t1 = BenchClock::now();
    run.frameNanos[static_cast<size_t>(i)] = nanosBetween(t0, t1);
    watcher.look(run.counts);
  }
  run.news = newCalls.load() - new0;
  run.mallocs = mallocCalls.load() - malloc0;
  run.neighbourNanos = static_cast<double>(neighbourNanos.load());
  if (!world.log().errors().empty()) run.error = "the world logged an error: " + world.log().errors().front();
  return run;
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t i = static_cast<size_t>(std::ceil(p * static_cast<double>(v.size()))) - 1;
  return v[std::min(i, v.size() - 1)];
}
double mean(const std::vector<double>& v) {
  double s = 0;
  for (double x : v) s += x;
  return v.empty() ? 0 : s / static_cast<double>(v.size());
}

int main(int argc, char** argv) {
  int frames = kDefaultFrames;
  const char* jsonPath = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--frames") && i + 1 < argc) {
      frames = std::atoi(argv[++i]);
    } else if (!std::strcmp(argv[i], "--json") && i + 1 < argc) {
      jsonPath = argv[++i];
    } else {
      std::fprintf(stderr, "usage: level_bench [--frames N] [--json FILE]\n");
      return 2;
    }
  }
  if (frames <= 0) frames = kDefaultFrames;

  // The first pass gives the frame times; the second, with stopwatches in the neighbour and his
  // agent, their share, and checks that the same work happened again.
  Run plain = runLevel(frames, false);
  if (!plain.error.empty()) {
    std::fprintf(stderr, "level_bench: %s\n", plain.error.c_str());
    return 1;
  }
  Run timed = runLevel(frames, true);
  if (!timed.error.empty()) {
    std::fprintf(stderr, "level_bench: %s\n", timed.error.c_str());
    return 1;
  }

  const double n = frames;
  const double meanNs = mean(plain.frameNanos), medianNs = percentile(plain.frameNanos, 0.5);
  const double p99Ns = percentile(plain.frameNanos, 0.99);
  const double share = timed.neighbourNanos / (mean(timed.frameNanos) * n);
  const double allocsPerFrame = static_cast<double>(plain.news) / n;
  const double mallocsPerFrame = static_cast<double>(plain.mallocs) / n;

  std::printf("peer level: %d frames of 1/60 s after %d warm-up frames\n", frames, kWarmUpFrames);
  std::printf("  frame wall time   mean %.0f ns, median %.0f ns, p99 %.0f ns   (target: median <= 1000 ns)\n",
              meanNs, medianNs, p99Ns);
  std::printf("  neighbour's share %.0f%% (his controller and agent, %.0f ns a frame)\n", share * 100,
              timed.neighbourNanos / n);
  std::printf("  heap allocations  %.3f operator new a frame", allocsPerFrame);
  if (HUSH_BENCH_COUNTS_MALLOC) std::printf(", %.3f malloc a frame", mallocsPerFrame);
  std::printf("   (target: 0)\n");

  bool same = true;
  std::printf("  counts (measured / the level's README, scaled to %d frames):\n", frames);
  for (const Expected& e : kExpected) {
    double measured = static_cast<double>(plain.counts.*(e.count));
    bool ok = within(e, measured, n);
    bool repeat = plain.counts.*(e.count) == timed.counts.*(e.count);
    same = same && ok && repeat;
    std::printf("    %-15s %7.0f / %7.0f  %s%s\n", e.name, measured, e.value * n / kDefaultFrames,
                ok ? "ok" : "MISMATCH", repeat ? "" : " (differs between passes)");
  }

  std::printf("    %-15s %7lld   (a chase taken up again, without a shout, after a glimpse lost in range)\n",
              "chase resumes", static_cast<long long>(plain.counts.chaseResumes));

  if (jsonPath) {
    nlohmann::json out = {
        {"frames", frames},
        {"mean_ns", meanNs},
        {"median_ns", medianNs},
        {"p99_ns", p99Ns},
        {"neighbour_share", share},
        {"neighbour_ns", timed.neighbourNanos / n},
        {"allocs_per_frame", allocsPerFrame},
        {"mallocs_per_frame", HUSH_BENCH_COUNTS_MALLOC ? mallocsPerFrame : -1},
        {"counts_match", same},
    };
    for (const Expected& e : kExpected) out["counts"][e.name] = plain.counts.*(e.count);
    out["counts"]["chases picked up again"] = plain.counts.chaseResumes;
    std::ofstream(jsonPath) << out.dump(2) << "\n";
  }
  if (!same) {
    std::fprintf(stderr, "level_bench: the counts do not match the level's: this is not the same work\n");
    return 1;
  }
  return 0;
}

}  // namespace
}  // namespace hush

int main(int argc, char** argv) { return hush::main(argc, argv); }
