// The top-down map of the terminal game: the house from its box colliders, the places that matter
// in the level, the player and, when he can be seen, the neighbour.
#pragma once

#include <string>
#include <vector>

#include "app/terminal/screen.h"
#include "app/terminal/view_common.h"
#include "platform/physics.h"

namespace hush {

// What kind of thing a box collider stands for on the map, in drawing order: later kinds cover
// earlier ones where they overlap.
enum class BoxKind { Floor, Doorway, Hiding, Destination, Furniture, Wall, Door, Ignored };

struct Footprint {
  BoxKind kind = BoxKind::Ignored;
  GameObject* object = nullptr;
  GameObject* hinge = nullptr;  // a door's: what its leaf swings with
  Vec3 centre;
  Quat rotation;
  Vec3 half;
  float minX = 0, maxX = 0, minZ = 0, maxZ = 0;  // world bounds seen from above
  float bottom = 0, top = 0;
};

// Sorts a box into its kind by what its object is and, failing that, by its shape: a slab under
// the feet is floor, a block above head height is the lintel of a doorway, a block up to the
// ceiling is wall, anything lower that stands in the way is furniture.
BoxKind classifyBox(const BoxCollider& box, float bottom, float top);
Footprint footprintOf(const BoxCollider& box);

// Whether an eye at `from` sees `target` (a ray that passes through trigger volumes and the
// viewer's own body, and stops at the first solid thing).
bool canSee(World& world, Vec3 from, const GameObject& viewer, const GameObject& target, Vec3 targetPoint);

class MapView {
 public:
  // Draws the map into `frame`'s area, `player` (the player, or the camera of a cutscene that has
  // him switched off; may be null) as the figure; `blink` alternates a few times a second.
  void draw(World& world, const MapFrame& frame, Screen& screen, bool blink, GameObject* player);
  // Forgets what it learnt about the last scene (the doors' closed poses).
  void reset() { doors_.clear(); }

  bool neighbourVisible() const { return neighbourVisible_; }
  // Whether the last frame had any of the house to show (menus have none).
  bool drewAnything() const { return !boxes_.empty(); }
  // The legend for a line of `width` columns.
  static std::string legend(int width);

 private:
  bool doorOpen(GameObject& door);
  void drawBox(const Footprint& f, const MapFrame& frame, Screen& screen, char ch, Style style);
  // Where the player is drawn: the cell of his middle, or one his body reaches into when that
  // cell is drawn as a wall.
  static void playerCell(const MapFrame& frame, const Screen& screen, const GameObject& player, int* col,
                         int* row);
  void drawHeading(const MapFrame& frame, Screen& screen, Vec3 at, Vec3 forward, Style style);

  struct DoorPose {
    Ref<GameObject> door;
    float yaw;
  };
  std::vector<DoorPose> doors_;
  std::vector<Footprint> boxes_;  // reused from frame to frame
  bool neighbourVisible_ = false;
};

}  // namespace hush
