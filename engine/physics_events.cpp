/*
 * Turns the difference between two steps' pair lists into calls on components. Each list of pair
 * keys has a twin from the step before, and a key found on one side alone becomes an event stamped
 * with both colliders' serials. Collecting only fills the queues; deliver() empties them later and
 * compares the serials again before each component is called, since an earlier call may have
 * removed a collider. Touches must be reported between beginTouches() and endTouches(), which
 * prepares the list that the next step searches.
 */
#include "engine/physics_events.h"

#include <algorithm>
#include <utility>

#include "engine/query_tree.h"

namespace hush {

PhysicsEvents::PhysicsEvents(PhysicsTables& tables) : tables_(tables) {
  // Clearing and swapping keep a vector's capacity, so these reserves go on serving later steps.
  pairsNow_.reserve(64);
  pairsBefore_.reserve(64);
  solidPairsNow_.reserve(64);
  solidPairsBefore_.reserve(64);
  movingChanges_.reserve(64);
  restingChanges_.reserve(64);
  touchesNow_.reserve(16);
  touchesBefore_.reserve(16);
  events_.reserve(64);
  collisionEvents_.reserve(16);
}

namespace {

// The exits and the enters between two sorted lists of pairs, in the lists' order.
void diff(const std::vector<uint64_t>& before, const std::vector<uint64_t>& now,
          std::vector<std::pair<uint64_t, bool>>* changes) {
  size_t i = 0, j = 0;
  while (i < before.size() || j < now.size()) {
    // Both lists must be ascending. Before {3, 7} and now {3, 9}: 3 is in both and is skipped, 7 <
    // 9 gives an exit for 7, then 9 is left over and gives an enter.
    if (j == now.size() || (i < before.size() && before[i] < now[j])) {
      changes->push_back({before[i++], false});
    } else if (i == before.size() || now[j] < before[i]) {
      changes->push_back({now[j++], true});
    } else {
      ++i, ++j;
    }
  }
}

}  // namespace

void PhysicsEvents::collectTriggers(QueryTree& tree) {
  const bool solidsChanged = tree.overlappingPairs(&pairsNow_, &solidPairsNow_);
  movingChanges_.clear();
  diff(pairsBefore_, pairsNow_, &movingChanges_);
  std::swap(pairsNow_, pairsBefore_);
  restingChanges_.clear();
  // When the search reports no change, solidPairsNow_ is not read and the earlier list stays the
  // one to compare with.
  if (solidsChanged) {
    diff(solidPairsBefore_, solidPairsNow_, &restingChanges_);
    std::swap(solidPairsNow_, solidPairsBefore_);
  }
  // The two kinds of pair never share a key: the calls go in the order of the keys, as if from
  // one list.
  size_t i = 0, j = 0;
  while (i < movingChanges_.size() || j < restingChanges_.size()) {
    // The test for the end of restingChanges_ comes first, so its element j is never read past the
    // end. Moving keys 2 and 8 with resting key 5 go out as 2, 5, 8.
    const auto& c = j == restingChanges_.size() ||
                            (i < movingChanges_.size() && movingChanges_[i].first < restingChanges_[j].first)
                        ? movingChanges_[i++]
                        : restingChanges_[j++];
    pushTrigger(c.second ? Kind::TriggerEnter : Kind::TriggerExit, c.first);
  }
}

void PhysicsEvents::pushTrigger(Kind kind, uint64_t key) {
  int a = keyFirst(key), b = keySecond(key);
  // A handle can be freed and taken by another collider before delivery; the serial tells the two
  // apart.
  events_.push_back({kind, a, b, tables_.entries[a].serial, tables_.entries[b].serial, {}, {}});
}

void PhysicsEvents::beginTouches() { touchesNow_.clear(); }

void PhysicsEvents::touch(int a, int b, Vec3 velocityA, Vec3 velocityB) {
  uint64_t key = pairKey(a, b);
  // Several sub-steps can report the same pair; the first report and its velocities count. The
  // search is linear because this list stays unsorted until endTouches().
  if (std::find(touchesNow_.begin(), touchesNow_.end(), key) != touchesNow_.end()) return;
  touchesNow_.push_back(key);
  // The key is already recorded above, so a lasting contact stays known to the next step and makes
  // no second call.
  if (std::binary_search(touchesBefore_.begin(), touchesBefore_.end(), key)) return;
  collisionEvents_.push_back(
      {Kind::Collision, a, b, tables_.entries[a].serial, tables_.entries[b].serial, velocityA, velocityB});
}

void PhysicsEvents::endTouches() {
  // The binary search in touch() needs this order.
  std::sort(touchesNow_.begin(), touchesNow_.end());
  std::swap(touchesNow_, touchesBefore_);
}

// Handles are reused, so a key left behind would hide the first contact of the next collider in
// this slot, or give it an exit it never earned. Erasing keeps the lists sorted. Events already
// queued are stopped by their serials.
void PhysicsEvents::forget(int h) {
  std::erase_if(pairsBefore_, [h](uint64_t k) { return keyFirst(k) == h || keySecond(k) == h; });
  std::erase_if(solidPairsBefore_, [h](uint64_t k) { return keyFirst(k) == h || keySecond(k) == h; });
  std::erase_if(touchesBefore_, [h](uint64_t k) { return keyFirst(k) == h || keySecond(k) == h; });
}

// Calls every component of the object, while both colliders stay in the world and the object
// stays active. Index loop: a call may add components.
template <class Call>
void PhysicsEvents::send(GameObject* to, const Event& ev, Call call) {
  const auto& comps = to->allComponents();
  for (size_t k = 0; k < comps.size(); ++k) {
    if (!tables_.alive(ev.a, ev.serialA) || !tables_.alive(ev.b, ev.serialB) || !to->activeInHierarchy())
      return;
    if (Component* c = comps[k].get()) {
      c->wakeUp();
      call(*c);
    }
  }
}

void PhysicsEvents::deliverTrigger(const Event& ev) {
  const auto& entries = tables_.entries;
  for (int side = 0; side < 2; ++side) {
    // Checked before the entries are read: a removed collider's entry holds null pointers, and the
    // first side's call may have removed one.
    if (!tables_.alive(ev.a, ev.serialA) || !tables_.alive(ev.b, ev.serialB)) return;
    int self = side == 0 ? ev.a : ev.b, other = side == 0 ? ev.b : ev.a;
    // A trigger's own object gets the call even when the trigger belongs to a body; a solid
    // collider passes it to its body's object.
    GameObject* to = entries[self].trigger ? entries[self].object : tables_.bodyObjectOf(self);
    Collider* otherCollider = entries[other].collider;
    if (ev.kind == Kind::TriggerEnter)
      send(to, ev, [&](Component& c) { c.onTriggerEnter(*otherCollider); });
    else
      send(to, ev, [&](Component& c) { c.onTriggerExit(*otherCollider); });
  }
}

void PhysicsEvents::deliverCollision(const Event& ev) {
  for (int side = 0; side < 2; ++side) {
    if (!tables_.alive(ev.a, ev.serialA) || !tables_.alive(ev.b, ev.serialB)) return;
    int self = side == 0 ? ev.a : ev.b, other = side == 0 ? ev.b : ev.a;
    Collision collision;
    collision.gameObject = tables_.bodyObjectOf(other);
    collision.collider = tables_.entries[other].collider;
    // The receiver's velocity minus the other's: if A moves at 3 along x and B rests, A is told 3
    // and B is told -3.
    collision.relativeVelocity = side == 0 ? ev.velocityA - ev.velocityB : ev.velocityB - ev.velocityA;
    send(tables_.bodyObjectOf(self), ev, [&](Component& c) { c.onCollisionEnter(collision); });
  }
}

void PhysicsEvents::deliver() {
  // Exits before enters, so a walk from one volume into the next leaves the first one first.
  for (size_t i = 0; i < events_.size(); ++i) deliverTrigger(events_[i]);
  for (size_t i = 0; i < collisionEvents_.size(); ++i) deliverCollision(collisionEvents_[i]);
  // Each call works on a reference into these lists, so they are emptied only after the last one.
  events_.clear();
  collisionEvents_.clear();
}

}  // namespace hush
