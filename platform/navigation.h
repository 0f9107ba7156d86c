// Navigation: agents that walk a navigation mesh baked from the scene's static solid colliders
// (walls, floors, furniture; trigger volumes and door leaves left out, so that a doorway stays
// walkable whether its door is open or shut).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/object.h"

namespace hush {

// The scene's navigation mesh, as agents and checks query it.
class Navigation {
 public:
  virtual ~Navigation() = default;
  // The nearest point of the mesh within `maxDistance` of `p`; false when there is none.
  virtual bool samplePosition(Vec3 p, float maxDistance, Vec3* onMesh) const = 0;
  // The corners of a path on the mesh from `from` to `to`, both ends included; `to` off the mesh
  // goes to the nearest point on it, and an unreachable `to` gives the path to the reachable place
  // the search found nearest to it. False when `from` is not on the mesh (within 2 m of it).
  virtual bool findPath(Vec3 from, Vec3 to, std::vector<Vec3>* corners) const = 0;
  // Full path searches run so far, by agents and by findPath (a chase that follows its corridor
  // runs none); for tests and benchmarks.
  virtual uint64_t pathQueries() const { return 0; }
  // Whether a mesh is baked (the scene has walkable floor).
  virtual bool hasMesh() const { return true; }
};

// Moves its object along the path corners on the mesh, in game time. The game drives it with the
// four calls the neighbour needs: speed, destination, stop and resume.
class NavMeshAgent : public Component {
  HUSH_COMPONENT(NavMeshAgent)
 public:
  static constexpr int kExecutionOrder = 1000;  // after the components that steer it

  float speed = 3.5f;          // world units per second
  float stoppingDistance = 0;  // stops this far from the destination
  float acceleration = 8;      // world units per second squared
  float angularSpeed = 360;    // turning speed, degrees per second
  float radius = 0.4f;         // kept clear of walls when the mesh is baked
  bool updateRotation = true;  // turns the object toward where it walks
  float baseOffset = 0;        // height of the object's origin above the mesh it walks on

  NavMeshAgent();
  ~NavMeshAgent() override;

  // Sets a new destination; the path is planned (or the corridor moved) before the next move. A
  // destination off the mesh means the nearest point on it; one out of reach, the end of the
  // path that comes nearest.
  void setDestination(Vec3 target);
  Vec3 destination() const { return destination_; }
  bool hasPath() const { return !corners_.empty(); }
  // Stop keeps the destination and the path; resume walks on.
  void stop() { stopped_ = true; }
  void resume() { stopped_ = false; }
  bool isStopped() const { return stopped_; }
  // Distance left along the path corners (the corners beyond the few looked ahead at counted
  // as one straight line to the path's end).
  float remainingDistance() const;
  Vec3 velocity() const { return velocity_; }
  // The corners still ahead, the object's own position not included.
  const std::vector<Vec3>& pathCorners() const { return corners_; }

  void update() override;

  // How many corners ahead an agent looks.
  static constexpr int kMaxCorners = 6;

 private:
  struct Corridor;  // the engine's path corridor
  bool plan(Vec3 feet);
  void follow(Vec3 feet);
  void readCorners();
  void halt();

  Vec3 destination_;
  bool hasDestination_ = false;
  bool destinationMoved_ = false;
  bool stopped_ = false;
  float currentSpeed_ = 0;
  Vec3 velocity_;
  Vec3 placed_;  // where the agent last put its object; anywhere else means it was moved
  Vec3 pathEnd_;
  std::vector<Vec3> corners_;
  std::unique_ptr<Corridor> corridor_;
};

}  // namespace hush
