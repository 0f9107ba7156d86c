/*
 * Sorts a world's solid box colliders into a plan of floors, walls, openings, furniture and doors,
 * and adds the places of one level when a level is asked for. readPlan first gathers the boxes and
 * learns which objects are rooms, and only then classifies them, because a room is known by a
 * floor that may come after its walls. Storey heights come from the floors, and lintels and
 * windows from those heights, so the passes must keep their order. Game components are read by
 * class and field name, and an absent field gives a fallback rather than a failure.
 */
#include "app/map/map_plan.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <set>

#include "platform/physics.h"

namespace hush {

namespace {

// ---- reading fields by name, whatever class carries them

const FieldInfo* fieldOf(const Component& c, std::string_view name, FieldType type, bool array) {
  // The type and array check is what lets the callers cast the raw member pointer; a field of the
  // same name but another type counts as absent.
  const FieldInfo* f = c.classInfo().field(name);
  return f && f->type == type && f->array == array ? f : nullptr;
}

std::optional<float> floatField(Component& c, std::string_view name) {
  if (auto* f = fieldOf(c, name, FieldType::Float, false)) return *static_cast<float*>(f->member(c));
  return std::nullopt;
}

bool boolField(Component& c, std::string_view name) {
  auto* f = fieldOf(c, name, FieldType::Bool, false);
  return f && *static_cast<bool*>(f->member(c));
}

int intField(Component& c, std::string_view name, int fallback) {
  if (auto* f = fieldOf(c, name, FieldType::Int, false)) return *static_cast<int32_t*>(f->member(c));
  return fallback;
}

GameObject* objectField(Component& c, std::string_view name) {
  if (auto* f = fieldOf(c, name, FieldType::Object, false))
    return static_cast<Ref<GameObject>*>(f->member(c))->get();
  return nullptr;
}

// Empty references stay in the list as null, so that an entry's index still matches its level
// number; the caller has to test an entry before using it.
std::vector<GameObject*> objectsField(Component& c, std::string_view name) {
  std::vector<GameObject*> out;
  if (auto* f = fieldOf(c, name, FieldType::Object, true)) {
    void* vec = f->member(c);
    for (size_t i = 0, n = f->size(vec); i < n; ++i)
      out.push_back(static_cast<Ref<GameObject>*>(f->at(vec, i))->get());
  }
  return out;
}

Component* firstOfClass(World& world, std::string_view className) {
  auto all = world.componentsOfClass(className);
  return all.empty() ? nullptr : all.front();
}

// ---- geometry

float yawOf(const GameObject& o) {
  // Degrees from +Z towards +X: a forward of (0, 0, 1) gives 0 and (1, 0, 0) gives 90.
  Vec3 f = o.forward();
  return std::atan2(f.x, f.z) * 180 / 3.14159265f;
}

// Counter-clockwise hull of a few points (x, z).
std::vector<std::array<float, 2>> hull(std::vector<std::array<float, 2>> p) {
  // Both passes below need the points ordered by x, then z; the sort also brings equal points
  // together for unique. An upright box's eight corners come down to four points here.
  std::sort(p.begin(), p.end());
  p.erase(std::unique(p.begin(), p.end(),
                      [](auto& a, auto& b) {
                        return std::fabs(a[0] - b[0]) < 1e-5f && std::fabs(a[1] - b[1]) < 1e-5f;
                      }),
          p.end());
  if (p.size() < 3) return p;
  // Positive when o, a, b turn left, negative when they turn right, zero when they lie on one
  // line.
  auto cross = [](auto& o, auto& a, auto& b) {
    return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0]);
  };
  std::vector<std::array<float, 2>> h(2 * p.size());
  size_t k = 0;
  // Lower chain, left to right: a point that makes no left turn is dropped, so points along an
  // edge go too. For a unit square, (0, 1) is dropped when (1, 0) arrives, which leaves (0, 0),
  // (1, 0), (1, 1).
  for (size_t i = 0; i < p.size(); ++i) {
    while (k >= 2 && cross(h[k - 2], h[k - 1], p[i]) <= 0) --k;
    h[k++] = p[i];
  }
  // Upper chain, back from the rightmost point; t keeps the finished lower chain from being
  // popped.
  for (size_t i = p.size() - 1, t = k + 1; i > 0; --i) {
    while (k >= t && cross(h[k - 2], h[k - 1], p[i - 1]) <= 0) --k;
    h[k++] = p[i - 1];
  }
  // The upper chain ends on the starting point again, so the last entry is cut.
  h.resize(k - 1);
  return h;
}

PlanBox boxOf(const GameObject& o, const BoxCollider& c) {
  PlanBox b;
  b.path = o.path();
  b.rotation = o.rotation();
  b.center = o.transformPoint(c.center);
  b.half = c.size * 0.5f;
  b.yMin = INFINITY;
  b.yMax = -INFINITY;
  std::vector<std::array<float, 2>> corners;
  // The three bits of i choose the corner's signs: i = 5 is +x, -y, +z. A tilted box can owe its
  // height range and footprint to any corner, so all eight are turned into world space.
  for (int i = 0; i < 8; ++i) {
    Vec3 local{(i & 1 ? 1 : -1) * b.half.x, (i & 2 ? 1 : -1) * b.half.y, (i & 4 ? 1 : -1) * b.half.z};
    Vec3 w = b.center + b.rotation * local;
    b.yMin = std::min(b.yMin, w.y);
    b.yMax = std::max(b.yMax, w.y);
    corners.push_back({w.x, w.z});
  }
  b.outline = hull(std::move(corners));
  return b;
}

bool isFloorName(std::string_view n) {
  return n == "Floor" || n == "Landing" || n == "Lawn" || n == "Road" || n == "Ground" || n == "Ramp";
}

}  // namespace

bool PlanBox::containsXZ(float x, float z, float margin) const {
  // Inside the footprint, grown by `margin`: every edge keeps the point on its left, less margin.
  size_t n = outline.size();
  // A footprint that collapsed to a line or a point contains nothing.
  if (n < 3) return false;
  for (size_t i = 0; i < n; ++i) {
    auto& a = outline[i];
    auto& b = outline[(i + 1) % n];
    float ex = b[0] - a[0], ez = b[1] - a[1];
    float len = std::sqrt(ex * ex + ez * ez);
    if (len < 1e-6f) continue;
    // The cross product over the edge's length is the signed distance from the edge's line,
    // positive inside. With margin 0.01 a point 5 mm outside still counts and one 20 mm outside
    // does not.
    if ((ex * (z - a[1]) - ez * (x - a[0])) / len < -margin) return false;
  }
  return true;
}

float HousePlan::storeyOf(float y) const {
  // Walls are sunk 0.3 m below the floor they stand on; the slack takes them in, with room for
  // the rounding of their bottom, or a wall would count as the lintel of the storey below.
  for (float s : storeys)
    if (y >= s - 0.35f) return s;
  // A height below all storeys goes to the lowest one. With storeys 3 and 0, a height of 2.7
  // belongs to 3 (2.7 >= 2.65) and 2.6 belongs to 0.
  return storeys.empty() ? 0 : storeys.back();
}

bool HousePlan::onStorey(const PlanBox& b, float storey) {
  if (b.kind == PlanBox::Kind::Floor) return std::fabs(b.yMax - storey) < 0.05f;
  // A ramp shows on every storey it joins, its top one included.
  if (b.kind == PlanBox::Kind::Ramp) return b.yMax > storey - 0.05f && b.yMin < storey + 2.0f;
  // The band runs from 5 cm to 2 m above the floor: a lintel starting at 2.1 m is left out, and so
  // is a slab whose top is level with the floor.
  return b.yMax > storey + 0.05f && b.yMin < storey + 2.0f;
}

bool readPlan(World& world, int level, HousePlan* out, std::string* error) {
  HousePlan& plan = *out;
  plan = HousePlan{};

  // The level objects, from the level manager. Places under the other levels are left out.
  std::vector<GameObject*> levels;
  if (Component* manager = firstOfClass(world, "ScriptManager")) levels = objectsField(*manager, "levels");
  plan.levelCount = static_cast<int>(levels.size());
  if (level != 0 && (level < 1 || level > plan.levelCount)) {
    *error = plan.levelCount == 0 ? "the scene has no levels"
                                  : "no level " + std::to_string(level) + " (the scene has levels 1 to " +
                                        std::to_string(plan.levelCount) + ")";
    return false;
  }
  GameObject* levelObject = level ? levels[level - 1] : nullptr;
  auto levelOf = [&](const GameObject& o) -> GameObject* {
    for (const GameObject* a = &o; a; a = a->parent())
      for (GameObject* l : levels)
        if (l == a) return l;
    return nullptr;
  };
  // Shown: what is on in the scene, and the asked level as if it were on.
  auto shown = [&](const GameObject& o) {
    // With level 0 levelObject is null, so whatever lies under a level is left out. Below the
    // asked level an object counts even when it is itself switched off.
    GameObject* l = levelOf(o);
    if (l) return l == levelObject;
    return o.activeInHierarchy();
  };

  // Every solid box; rooms are the parents of floors.
  std::vector<std::pair<const GameObject*, const BoxCollider*>> solids;
  std::set<const GameObject*> roomObjects;
  std::function<void(GameObject&)> walk = [&](GameObject& o) {
    for (auto* c : o.components<BoxCollider>())
      if (!c->isTrigger && shown(o)) {
        solids.emplace_back(&o, c);
        if (isFloorName(o.name()) && o.parent()) roomObjects.insert(o.parent());
      }
    for (auto* child : o.children()) walk(*child);
  };
  for (auto* r : world.roots()) walk(*r);

  std::map<const GameObject*, size_t> roomIndex;
  for (auto& [o, c] : solids) {
    PlanBox b = boxOf(*o, *c);
    // The search starts at the object itself and takes the nearest room upwards, so where rooms
    // are nested the inner one gets the box.
    const GameObject* room = nullptr;
    for (const GameObject* a = o; a && !room; a = a->parent())
      if (roomObjects.count(a)) room = a;
    if (room) b.room = room->name();
    const std::string& n = o->name();
    // The door flag goes before the name, so a door called "Wall..." is still a door. A
    // floor-named box whose up axis leans more than about 2.6 degrees (cosine below 0.999) becomes
    // a ramp, whichever of the floor names it has.
    if (c->isDoor) {
      b.kind = PlanBox::Kind::Door;
      b.hinge = c->doorHinge().position();
    } else if (isFloorName(n))
      b.kind = std::fabs((b.rotation * Vec3::up()).y) < 0.999f ? PlanBox::Kind::Ramp : PlanBox::Kind::Floor;
    else if (n.rfind("Wall", 0) == 0 || n.find("Fence") != std::string::npos)
      b.kind = PlanBox::Kind::Wall;
    else
      b.kind = PlanBox::Kind::Furniture;
    plan.boxes.push_back(std::move(b));
    if (room) {
      // An index is kept rather than a pointer because plan.rooms grows and may move its elements;
      // r is taken only after the push for the same reason.
      auto [it, fresh] = roomIndex.emplace(room, plan.rooms.size());
      if (fresh) plan.rooms.push_back({room->name(), INFINITY, -INFINITY, INFINITY, -INFINITY, -INFINITY});
      PlanRoom& r = plan.rooms[it->second];
      // A room's extent is its floor's; one without a floor (a stairwell) takes all it holds.
      const PlanBox& added = plan.boxes.back();
      // Walls met before the first floor have already widened the extent, so that floor resets it
      // and later walls no longer count. A wall reaching x = 5.2 followed by a floor ending at x =
      // 5 leaves x1 at 5.
      bool isFloor = added.kind == PlanBox::Kind::Floor || added.kind == PlanBox::Kind::Ramp;
      if (isFloor && !r.hasFloor) r = PlanRoom{r.name, INFINITY, -INFINITY, INFINITY, -INFINITY, r.floorY};
      if (isFloor || !r.hasFloor)
        for (auto& p : added.outline) {
          r.x0 = std::min(r.x0, p[0]);
          r.x1 = std::max(r.x1, p[0]);
          r.z0 = std::min(r.z0, p[1]);
          r.z1 = std::max(r.z1, p[1]);
        }
      r.hasFloor = r.hasFloor || isFloor;
      // A ramp gives the room its extent but no height; a room with ramps alone keeps -INFINITY
      // here and is set to 0 after the loop.
      if (added.kind == PlanBox::Kind::Floor) {
        r.floorY = std::max(r.floorY, added.yMax);
        std::string_view n = o->name();
        r.outdoors = n == "Lawn" || n == "Road" || n == "Ground";
      }
    }
  }
  for (auto& r : plan.rooms)
    if (!std::isfinite(r.floorY)) r.floorY = 0;

  // Storeys: the heights of the floors, a storey per distinct height.
  for (auto& b : plan.boxes)
    if (b.kind == PlanBox::Kind::Floor && std::none_of(plan.storeys.begin(), plan.storeys.end(),
                                                       [&](float s) { return std::fabs(s - b.yMax) < 0.5f; }))
      plan.storeys.push_back(b.yMax);
  // Sorting the reversed range puts the highest first, which storeyOf relies on when it stops at
  // the first match.
  std::sort(plan.storeys.rbegin(), plan.storeys.rend());
  if (plan.storeys.empty()) plan.storeys.push_back(0);

  // Wall pieces: above an opening (a lintel), below a window (its sill), or a low wall.
  for (auto& b : plan.boxes) {
    if (b.kind != PlanBox::Kind::Wall) continue;
    // With storeys 3 and 0, a piece starting at 2.1 m belongs to 0 and lies above 1.5, so it is a
    // lintel; one starting at 2.7 m belongs to 3 and stays a wall. This loop has to finish before
    // the next one looks for lintels.
    float floor = plan.storeyOf(b.yMin);
    if (b.yMin > floor + 1.5f) b.kind = PlanBox::Kind::Lintel;
  }
  for (auto& b : plan.boxes) {
    if (b.kind != PlanBox::Kind::Wall || b.yMax - b.yMin >= 2.0f) continue;
    // The lintel must have the same object path and cover the piece's centre seen from above; a
    // short piece without one is a low wall.
    bool underLintel = std::any_of(plan.boxes.begin(), plan.boxes.end(), [&](const PlanBox& l) {
      return l.kind == PlanBox::Kind::Lintel && l.path == b.path &&
             l.containsXZ(b.center.x, b.center.z, 0.01f);
    });
    b.kind = underLintel ? PlanBox::Kind::Window : PlanBox::Kind::LowWall;
  }

  if (!levelObject) return true;

  // ---- the level's places
  PlanLevel L;
  L.number = level;
  // Also adds the object's trigger boxes to plan.triggers, so calling it twice for one object
  // would list them twice.
  auto placeOf = [&](GameObject& o) {
    PlanPlace p;
    p.path = o.path();
    p.position = o.position();
    p.yaw = yawOf(o);
    for (auto* c : o.components<BoxCollider>())
      if (c->isTrigger) plan.triggers.push_back(boxOf(o, *c));
    return p;
  };
  std::vector<GameObject*> destinations;
  for (auto* child : levelObject->children()) {
    if (child->tag() == "destination")
      destinations.push_back(child);
    else if (child->tag() == "StartPoint")
      L.start = placeOf(*child);  // the last one wins, as the level manager has it
    else if (child->tag() == "NeighbourStartPoint")
      L.neighbourStart = placeOf(*child);
  }

  // Hand-on order: from each destination switched on in the scene along what it switches on next.
  auto next = [&](GameObject& d) -> GameObject* {
    if (auto* reached = d.componentOfClass("DestinationReached"))
      if (GameObject* n = objectField(*reached, "nextTask")) return n;
    if (auto* story = d.componentOfClass("UserButtonInteraction")) return objectField(*story, "nextDest");
    return nullptr;
  };
  // With children A, B, C, only A switched on and A handing on to C, the order is A, C, B. seen
  // stops a chain that loops or joins an earlier one, isDestination stops one that leaves this
  // level's destinations, and the leftovers follow in child order so that they get a number too.
  std::vector<GameObject*> ordered;
  auto seen = [&](GameObject* d) { return std::find(ordered.begin(), ordered.end(), d) != ordered.end(); };
  auto isDestination = [&](GameObject* d) {
    return std::find(destinations.begin(), destinations.end(), d) != destinations.end();
  };
  for (auto* d : destinations)
    if (d->activeSelf())
      for (GameObject* at = d; at && isDestination(at) && !seen(at); at = next(*at)) ordered.push_back(at);
  for (auto* d : destinations)
    if (!seen(d)) ordered.push_back(d);
  for (size_t i = 0; i < ordered.size(); ++i) {
    PlanPlace p = placeOf(*ordered[i]);
    p.label = std::to_string(i + 1);
    if (auto* reached = ordered[i]->componentOfClass("DestinationReached"))
      p.final = boolField(*reached, "isFinalTask");
    L.destinations.push_back(std::move(p));
  }

  // The neighbour: his waypoints for this level and his noticing ranges, when the level has him.
  if (Component* n = firstOfClass(world, "NeighbourController"); n && L.neighbourStart) {
    L.hasNeighbour = true;
    L.minFollowRange = floatField(*n, "minFollowRange").value_or(0);
    L.maxFollowRange = floatField(*n, "maxFollowRange").value_or(0);
    L.caughtRange = floatField(*n, "caughtRange").value_or(0);
    if (level >= 10) {  // as StartLevel tunes him for the last level
      L.minFollowRange = 11;
      L.maxFollowRange = 25;
    }
    // Indexed by level number less one; a list that is too short or an empty entry leaves the
    // level without waypoints.
    auto parents = objectsField(*n, "wayPointsMainObject");
    if (level <= static_cast<int>(parents.size()) && parents[level - 1])
      for (auto* wp : parents[level - 1]->children()) {
        PlanPlace p = placeOf(*wp);
        p.label = wp->name();
        L.waypoints.push_back(std::move(p));
      }
  }

  // Hiding spots and tips of the whole house, and of this level.
  auto here = [&](const GameObject& o) {
    GameObject* l = levelOf(o);
    return l ? l == levelObject : true;
  };
  for (Component* c : world.componentsOfClass("PLayerHiding"))
    if (here(c->gameObject())) {
      PlanPlace p = placeOf(c->gameObject());
      // Only the position moves to the spot; path and yaw stay those of the component's object.
      if (GameObject* spot = objectField(*c, "hidingSpot")) p.position = spot->position();
      L.hidingSpots.push_back(std::move(p));
    }
  for (Component* c : world.componentsOfClass("UserIndication"))
    if (here(c->gameObject())) {
      PlanPlace p = placeOf(c->gameObject());
      p.label = std::to_string(intField(*c, "counter", 0));
      L.tips.push_back(std::move(p));
    }
  plan.level = std::move(L);
  return true;
}

}  // namespace hush
