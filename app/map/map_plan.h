// The house seen from above: the solid boxes of a built scene sorted into floors, walls, windows,
// furniture and doors, its rooms and storeys, and for one level the places the level object and
// the neighbour, hiding-spot and tip components give. `hush map` draws it; the house checks in
// the tests read it.
//
// The sorting goes by the door flag and the names docs/house.md gives: a box flagged `isDoor` is a
// door; "Floor", "Landing", "Lawn", "Road", "Ground" and "Ramp" are floors; "Wall..." and names
// holding "Fence" are walls; every other solid box is furniture. Game components are read
// through the class registry and their field tables, by class and field name, so the plan shows
// them whichever of them the build has.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "platform/world.h"

namespace hush {

struct PlanBox {
  enum class Kind { Floor, Ramp, Wall, Window, LowWall, Lintel, Furniture, Door };
  Kind kind = Kind::Furniture;
  std::string room;  // the room or plot area holding it ("" when none)
  std::string path;  // of its object
  Vec3 center;       // world
  Vec3 half;         // half sizes along its own axes
  Quat rotation;     // world
  float yMin = 0, yMax = 0;
  std::vector<std::array<float, 2>> outline;  // (x, z) of its footprint, counter-clockwise
  Vec3 hinge;                                 // a door's: its pivot object's position

  bool containsXZ(float x, float z, float margin = 0) const;
};

struct PlanRoom {
  std::string name;
  float x0 = 0, x1 = 0, z0 = 0, z1 = 0;  // the union of its floors' footprints
  float floorY = 0;                      // the top of its highest floor
  bool outdoors = false;                 // a lawn, ground or road rather than a room's floor
  bool hasFloor = false;
};

struct PlanPlace {
  std::string path;
  Vec3 position;
  float yaw = 0;       // degrees, 0 facing +Z
  std::string label;   // a destination's order number, a tip's counter
  bool final = false;  // a destination that completes the level
};

struct PlanLevel {
  int number = 0;
  std::optional<PlanPlace> start, neighbourStart;
  std::vector<PlanPlace> destinations;  // in hand-on order
  std::vector<PlanPlace> waypoints;     // the neighbour's, in child order
  bool hasNeighbour = false;
  float minFollowRange = 0, maxFollowRange = 0, caughtRange = 0;
  std::vector<PlanPlace> hidingSpots, tips;
};

struct HousePlan {
  std::vector<PlanBox> boxes;
  std::vector<PlanBox> triggers;  // trigger volumes of the places below, drawn as outlines
  std::vector<PlanRoom> rooms;
  std::vector<float> storeys;  // floor heights, highest first (0 for the ground floor)
  std::optional<PlanLevel> level;
  int levelCount = 0;  // entries of the level manager's levels

  // The storey a height belongs to: the highest whose floor is not above it (with a little slack).
  float storeyOf(float y) const;
  // Whether a box reaches into the person-high band above a storey's floor.
  static bool onStorey(const PlanBox& b, float storey);
};

// The most a plan may hold: storeys (each a panel of the picture), and how far from the origin a
// box may reach, in metres.
inline constexpr size_t kMaxStoreys = 16;
inline constexpr float kMaxReach = 100'000;

// Reads the plan of a built (not yet stepped) world; `level` 0 for the building alone. False with
// one line in `error` when the level does not exist, or the plan is nothing to draw (no floor, a
// box beyond kMaxReach, more than kMaxStoreys storeys).
bool readPlan(World& world, int level, HousePlan* out, std::string* error);

}  // namespace hush
