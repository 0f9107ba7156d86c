// The physics' calls to the game: trigger enter/exit and collision enter. They are collected
// while the physics steps and delivered after it, so that a call may change the world freely;
// each call re-checks that both colliders are still in the world and the receiving object still
// active. Trigger calls come from the change in the overlapping trigger pairs since the last
// step, collision calls from solid pairs that touch now and did not before. Engine-internal.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/physics_tables.h"

namespace hush {

class QueryTree;

class PhysicsEvents {
 public:
  explicit PhysicsEvents(PhysicsTables& tables);

  // The enters and exits since the last look at the query tree's trigger pairs.
  void collectTriggers(QueryTree& tree);

  // The solid pairs touching during one dynamics step (which may be several sub-steps): a pair
  // not touching in the step before makes a collision call, with each side's velocity.
  void beginTouches();
  void touch(int a, int b, Vec3 velocityA, Vec3 velocityB);
  void endTouches();

  // A collider leaving the world: its pairs go without an exit call.
  void forget(int h);

  // Makes the calls collected, exits before enters before collisions.
  void deliver();

 private:
  enum class Kind : uint8_t { TriggerExit, TriggerEnter, Collision };
  struct Event {
    Kind kind;
    int a, b;
    uint32_t serialA, serialB;
    Vec3 velocityA, velocityB;
  };

  void pushTrigger(Kind kind, uint64_t key);
  template <class Call>
  void send(GameObject* to, const Event& ev, Call call);
  void deliverTrigger(const Event& ev);
  void deliverCollision(const Event& ev);

  PhysicsTables& tables_;
  std::vector<uint64_t> pairsNow_, pairsBefore_;            // overlapping trigger pairs, of the pair search
  std::vector<uint64_t> solidPairsNow_, solidPairsBefore_;  // and of bodies' triggers with static solids
  std::vector<std::pair<uint64_t, bool>> movingChanges_, restingChanges_;  // pair key, entered
  std::vector<uint64_t> touchesNow_, touchesBefore_;                       // touching solid pairs
  std::vector<Event> events_, collisionEvents_;
};

}  // namespace hush
