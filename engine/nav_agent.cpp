// The agent: a Detour path corridor driven by the agent itself (no crowd: one agent's crowd update
// costs several times a corridor's, and the neighbour walks alone). A chase renews its destination
// every frame; the corridor moves its target along the mesh instead of searching again, and a
// full search runs only when the corridor cannot follow: a new mesh, an agent put somewhere else,
// or a destination the corridor's target cannot walk to that has also moved away from where the
// last search aimed.
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>
#include <DetourPathCorridor.h>

#include <algorithm>
#include <cmath>

#include "engine/nav_detour.h"
#include "platform/world.h"

namespace hush {

using nav::fromMesh;
using nav::kMaxPath;
using nav::MeshPoint;

namespace {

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

float dist2D(Vec3 a, Vec3 b) { return std::hypot(a.x - b.x, a.z - b.z); }

bool sloping(const dtNavMesh& mesh, dtPolyRef ref) {
  const dtMeshTile* tile = nullptr;
  const dtPoly* poly = nullptr;
  if (dtStatusFailed(mesh.getTileAndPolyByRef(ref, &tile, &poly))) return false;
  float lo = tile->verts[poly->verts[0] * 3 + 1], hi = lo;
  for (int i = 1; i < poly->vertCount; ++i) {
    float y = tile->verts[poly->verts[i] * 3 + 1];
    lo = std::min(lo, y);
    hi = std::max(hi, y);
  }
  return hi - lo > 0.05f;
}

}  // namespace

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
  // The way is measured across the floor: the height follows the mesh. Measured in 3D, a corner
  // that stands a little above the feet (where a ramp's side meets the floor at its foot) took a
  // frame's whole step upward, and the next frame put the feet back on the floor below it, so
  // the agent stood there for good.
  for (int i = 0; i < c.cornerCount && budget > 0; ++i) {
    Vec3 next = fromMesh(&c.corners[3 * i]);
    float step = dist2D(at, next);
    if (step <= budget) {
      at = next;
      budget -= step;
      ++passed;
    } else {
      // Part of the way to the corner, the height in proportion.
      at = at + (next - at) * (budget / step);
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
  // The corridor keeps its old height where Detour finds no detail triangle under the new
  // position (along the stairs' ramp, every frame), so on a sloping polygon the height is read
  // from the polygon here; a flat one needs no look.
  float onPoly[3] = {c.path.getPos()[0], c.path.getPos()[1], c.path.getPos()[2]};
  const dtNavMeshQuery& query = *nav.detour().query;
  if (sloping(*query.getAttachedNavMesh(), c.path.getFirstPoly())) {
    float closest[3];
    bool over = false;
    if (dtStatusSucceed(query.closestPointOnPoly(c.path.getFirstPoly(), onPoly, closest, &over)))
      onPoly[1] = closest[1];
  }
  Vec3 moved = fromMesh(onPoly) + Vec3::up() * baseOffset;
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
