#include "engine/navigation.h"

#include <algorithm>
#include <cmath>

#include "platform/world.h"

namespace hush {

namespace {

class OpenFloor final : public Navigation {
 public:
  bool samplePosition(Vec3 p, float, Vec3* onMesh) const override {
    if (onMesh) *onMesh = p;
    return true;
  }
  bool findPath(Vec3 from, Vec3 to, std::vector<Vec3>* corners) const override {
    corners->assign({from, to});
    return true;
  }
};

}  // namespace

std::unique_ptr<Navigation> makeNavigation(World&) { return std::make_unique<OpenFloor>(); }

HUSH_CLASS(NavMeshAgent, NavMeshAgent::kExecutionOrder) {
  HUSH_FIELD(NavMeshAgent, speed);
  HUSH_FIELD(NavMeshAgent, stoppingDistance);
  HUSH_FIELD(NavMeshAgent, acceleration);
  HUSH_FIELD(NavMeshAgent, angularSpeed);
  HUSH_FIELD(NavMeshAgent, radius);
  HUSH_FIELD(NavMeshAgent, updateRotation);
  HUSH_OP(NavMeshAgent, stop);
  HUSH_OP(NavMeshAgent, resume);
}

void NavMeshAgent::setDestination(Vec3 target) {
  if (hasDestination_ && target == destination_) return;
  destination_ = target;
  hasDestination_ = true;
  replan_ = true;
}

float NavMeshAgent::remainingDistance() const {
  float d = 0;
  Vec3 at = gameObject().position();
  for (Vec3 c : corners_) {
    d += Vec3::distance(at, c);
    at = c;
  }
  return d;
}

void NavMeshAgent::plan() {
  replan_ = false;
  std::vector<Vec3> path;
  if (!world().navigation().findPath(gameObject().position(), destination_, &path) || path.empty()) {
    corners_.clear();
    return;
  }
  // The first corner is where the agent stands.
  corners_.assign(path.begin() + 1, path.end());
}

void NavMeshAgent::update() {
  if (replan_) plan();
  float dt = world().clock().deltaTime();
  if (stopped_ || corners_.empty() || dt <= 0) {
    if (stopped_ || corners_.empty()) currentSpeed_ = 0, velocity_ = {};
    return;
  }
  if (remainingDistance() <= stoppingDistance) {
    currentSpeed_ = 0;
    velocity_ = {};
    return;
  }
  currentSpeed_ = std::min(speed, currentSpeed_ + acceleration * dt);
  float budget = currentSpeed_ * dt;
  Vec3 at = gameObject().position();
  Vec3 start = at;
  while (budget > 0 && !corners_.empty()) {
    Vec3 next = corners_.front();
    float d = Vec3::distance(at, next);
    if (d <= budget) {
      at = next;
      budget -= d;
      corners_.erase(corners_.begin());
    } else {
      at = Vec3::moveTowards(at, next, budget);
      budget = 0;
    }
  }
  gameObject().setPosition(at);
  velocity_ = (at - start) / dt;
  Vec3 flat{velocity_.x, 0, velocity_.z};
  if (updateRotation && flat.length() > 1e-4f) {
    Quat want = Quat::lookRotation(flat.normalized());
    Quat now = gameObject().rotation();
    float angle = Quat::angle(now, want);
    float step = angularSpeed * dt;
    gameObject().setRotation(angle <= step ? want : Quat::slerp(now, want, step / angle));
  }
}

}  // namespace hush
