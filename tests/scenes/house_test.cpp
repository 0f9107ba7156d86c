// Checks of the house as data, on the plan `hush map` draws (app/map/map_plan.h): every level's places
// stand on a floor and clear of walls and furniture, every doorway lets a body through, trigger
// volumes do not block sight, every destination is switched on by the scene or handed on to, and
// a body of the agent's radius walks from each level's start to each of its destinations (and the
// neighbour from his start to each of his waypoints) with the doors open, both on a body grid of
// our own and on the navigation mesh the engine bakes from the scene.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <map>

#include "app/host/host.h"
#include "app/map/map_plan.h"
#include "engine/pref_file.h"
#include "engine/refs.h"
#include "engine/scene_file.h"
#include "platform/navigation.h"
#include "platform/physics.h"
#include "support/stage.h"

namespace hush {
namespace {

// BodyGrid grows each obstacle by this radius and then moves the body as a point, so a cell is
// free only where the whole capsule fits.
constexpr float kAgentRadius = 0.4f;  // the player's capsule and the neighbour's agent
constexpr float kBodyHeight = 1.8f;   // a standing man
constexpr float kStepHeight = 0.45f;  // what the walker climbs
// A body is 0.8 m across, so an opening this wide leaves its centre a strip of 0.4 m, about four
// cells of the body grid.
constexpr float kMinDoorway = 1.2f;   // where a door hangs
constexpr float kCell = 0.1f;

// Floors and ramps are left out because bodies stand on them; BodyGrid::fill() treats ramps as
// obstacles separately, by their slope. Doors count here, so a caller that wants them open must
// skip them itself.
bool solid(const PlanBox& b) {
  using K = PlanBox::Kind;
  return b.kind == K::Wall || b.kind == K::Window || b.kind == K::LowWall || b.kind == K::Lintel ||
         b.kind == K::Furniture || b.kind == K::Door;
}

// The height of a ramp's top face above a point.
float rampTop(const PlanBox& ramp, float x, float z) {
  // The box's own up axis, turned into the world, is the normal of the top face. It must not be
  // horizontal, since the height below is divided by its y.
  Vec3 n = ramp.rotation * Vec3::up();
  Vec3 p = ramp.center + n * ramp.half.y;
  // Solves the face's plane for y. With a normal of (-0.6, 0.8, 0), a point 1 m further along x
  // lies 0.6 / 0.8 = 0.75 m higher.
  return p.y - (n.x * (x - p.x) + n.z * (z - p.z)) / n.y;
}

// The scene built once for all checks.
class HouseData : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    scene_ = new Scene;
    SceneFiles files(Host::defaultScenesDir());
    std::string error;
    auto data = files.read("MainGame", &error);
    ASSERT_TRUE(data) << error;
    files.build(scene_->world, *data);
    // The plan read as number 0 supplies levelCount, the bound of the loop below, so it has to be
    // read first. Afterwards levels[i] holds level i + 1.
    ASSERT_TRUE(readPlan(scene_->world, 0, &scene_->building, &error)) << error;
    for (int level = 1; level <= scene_->building.levelCount; ++level) {
      HousePlan plan;
      ASSERT_TRUE(readPlan(scene_->world, level, &plan, &error)) << error;
      scene_->levels.push_back(std::move(plan));
    }
  }
  static void TearDownTestSuite() {
    delete scene_;
    scene_ = nullptr;
  }

  struct Scene {
    MemoryPrefs prefs;
    RecordingAppServices app;
    // The world is given the addresses of prefs and app. Members are destroyed in reverse order,
    // so those two must stay declared above it to outlive it.
    World world{World::Services{&prefs, &app, nullptr}};
    HousePlan building;
    std::vector<HousePlan> levels;
  };
  static Scene* scene_;
};
HouseData::Scene* HouseData::scene_ = nullptr;

// What a place is, for messages.
struct Named {
  std::string what;
  Vec3 at;
  float radius;  // of the body that must fit there
};

// Missing start points are skipped here, and the test that calls this reports them itself. A
// radius of 0 asks only that the point itself lie outside solid boxes, while the starts and
// waypoints need room for a whole body. The plan's level must be set.
std::vector<Named> placesOf(const HousePlan& plan) {
  std::vector<Named> out;
  const PlanLevel& L = *plan.level;
  std::string level = "level " + std::to_string(L.number) + " ";
  if (L.start) out.push_back({level + "start " + L.start->path, L.start->position, kAgentRadius});
  if (L.neighbourStart)
    out.push_back(
        {level + "neighbour start " + L.neighbourStart->path, L.neighbourStart->position, kAgentRadius});
  for (auto& d : L.destinations) out.push_back({level + "destination " + d.path, d.position, 0});
  for (auto& w : L.waypoints) out.push_back({level + "waypoint " + w.path, w.position, kAgentRadius});
  for (auto& h : L.hidingSpots) out.push_back({level + "hiding spot " + h.path, h.position, 0.2f});
  for (auto& t : L.tips) out.push_back({level + "tip " + t.path, t.position, 0});
  return out;
}

TEST_F(HouseData, EveryLevelsPlacesStandOnAFloorClearOfWallsAndFurniture) {
  // The loops below would pass on a short or empty list, so the count is pinned first.
  ASSERT_EQ(scene_->levels.size(), 10u);
  for (auto& plan : scene_->levels) {
    const PlanLevel& L = *plan.level;
    EXPECT_TRUE(L.start) << "level " << L.number << " has no start point";
    EXPECT_TRUE(L.neighbourStart) << "level " << L.number << " has no neighbour start point";
    EXPECT_FALSE(L.destinations.empty()) << "level " << L.number << " has no destination";
    for (auto& place : placesOf(plan)) {
      for (auto& b : plan.boxes) {
        // A box is in the way only if it overlaps the body's height. For feet at 0, a lintel from
        // 2.1 to 2.5 is above the head and a slab up to 0.05 is underfoot, but a table top from
        // 0.7 to 0.8 counts.
        if (solid(b) && b.yMax > place.at.y + 0.05f && b.yMin < place.at.y + kBodyHeight) {
          EXPECT_FALSE(b.containsXZ(place.at.x, place.at.z, place.radius))
              << place.what << " is inside " << b.path;
        }
      }
      // Only the point itself has to lie over a floor, not the full radius. A floor is compared by
      // its flat top; a ramp's height changes from point to point, so it is worked out at this
      // place and given twice the tolerance.
      bool onFloor = std::any_of(plan.boxes.begin(), plan.boxes.end(), [&](const PlanBox& b) {
        if (!b.containsXZ(place.at.x, place.at.z)) return false;
        if (b.kind == PlanBox::Kind::Floor) return std::fabs(b.yMax - place.at.y) < 0.05f;
        return b.kind == PlanBox::Kind::Ramp &&
               std::fabs(rampTop(b, place.at.x, place.at.z) - place.at.y) < 0.1f;
      });
      EXPECT_TRUE(onFloor) << place.what << " at " << place.at.x << ", " << place.at.y << ", " << place.at.z
                           << " stands on no floor";
    }
  }
}

TEST_F(HouseData, EveryDoorwayLetsTheAgentThroughAndEveryDoorHangsInOne) {
  // Per wall, the pieces at waist height along the wall's length; a gap between them is an opening.
  std::map<std::string, std::vector<const PlanBox*>> walls;
  // Pieces with the same path belong to one wall. Windows and low walls are grouped with it so
  // that a stretch they fill at waist height is not taken for a doorway.
  for (auto& b : scene_->building.boxes)
    if (b.kind == PlanBox::Kind::Wall || b.kind == PlanBox::Kind::Window || b.kind == PlanBox::Kind::LowWall)
      walls[b.path].push_back(&b);
  struct Opening {
    std::string wall;
    bool alongX;
    float line, a0, a1;  // the wall's middle line, and the opening's extent along it
  };
  std::vector<Opening> openings;
  for (auto& [path, pieces] : walls) {
    float x0 = INFINITY, x1 = -INFINITY, z0 = INFINITY, z1 = -INFINITY;
    for (auto* p : pieces)
      for (auto& pt : p->outline)
        x0 = std::min(x0, pt[0]), x1 = std::max(x1, pt[0]), z0 = std::min(z0, pt[1]),
        z1 = std::max(z1, pt[1]);
    // The wall runs along the longer side of its bounds, and the middle of the shorter side
    // becomes the line that doors are matched against.
    bool alongX = x1 - x0 >= z1 - z0;
    std::vector<std::pair<float, float>> spans;
    for (auto* p : pieces) {
      // Waist height is taken from the storey the piece stands on, so upstairs walls are cut at
      // their own level. A piece wholly above or below that height fills nothing there and is
      // dropped.
      float waist = scene_->building.storeyOf(p->yMin) + 1.0f;
      if (p->yMin > waist || p->yMax < waist) continue;
      float lo = INFINITY, hi = -INFINITY;
      for (auto& pt : p->outline)
        lo = std::min(lo, pt[alongX ? 0 : 1]), hi = std::max(hi, pt[alongX ? 0 : 1]);
      spans.emplace_back(lo, hi);
    }
    std::sort(spans.begin(), spans.end());
    for (size_t i = 1; i < spans.size(); ++i) {
      float end = spans[i - 1].second;
      // Sorting orders the spans by their start only, so a long early span can reach past later
      // ones. With 0 to 5, 1 to 2 and 6.2 to 8, the last gap must be measured from 5, giving 1.2
      // m, and not from 2.
      for (size_t k = 0; k < i; ++k) end = std::max(end, spans[k].second);
      // Gaps up to 1 cm are seams between adjoining pieces, not openings.
      if (spans[i].first - end > 0.01f)
        openings.push_back({path, alongX, alongX ? (z0 + z1) / 2 : (x0 + x1) / 2, end, spans[i].first});
    }
  }
  ASSERT_FALSE(openings.empty());
  for (auto& o : openings) {
    EXPECT_GE(o.a1 - o.a0, kMinDoorway - 1e-3f)
        << "an opening of " << o.wall << " is " << o.a1 - o.a0 << " m wide";
    EXPECT_GT(o.a1 - o.a0, 2 * kAgentRadius) << o.wall;
  }
  int doors = 0;
  for (auto& b : scene_->building.boxes) {
    if (b.kind != PlanBox::Kind::Door) continue;
    ++doors;
    // The half sizes are in the door's own axes, so the larger horizontal one gives the leaf's
    // width however the door is turned.
    float leaf = 2 * std::max(b.half.x, b.half.z);
    EXPECT_GE(leaf, kMinDoorway - 1e-3f) << b.path;
    bool hung = std::any_of(openings.begin(), openings.end(), [&](const Opening& o) {
      // Swaps the axes to suit the wall, so that one test serves walls running along x and along
      // z.
      float across = o.alongX ? b.center.z : b.center.x, along = o.alongX ? b.center.x : b.center.z;
      return std::fabs(across - o.line) < 0.2f && along > o.a0 && along < o.a1 && o.a1 - o.a0 >= leaf;
    });
    EXPECT_TRUE(hung) << b.path << " hangs in no doorway as wide as its leaf";
  }
  // Keeps the loop above from passing on a plan in which no doors were recognised.
  EXPECT_GE(doors, 7);
}

// The door flag is all that navigation and the maps know a door by: every solid box that swings
// with a door carries it, and every box that carries it swings about a door's hinge.
TEST_F(HouseData, TheSolidBoxesOfEveryDoorAndOnlyTheyAreFlaggedDoors) {
  int leaves = 0;
  // Whether an object swings is inherited: once a parent has the rotator, everything below it
  // moves with the door. The lambda is a std::function because it calls itself.
  std::function<void(GameObject&, bool)> walk = [&](GameObject& o, bool swings) {
    swings = swings || o.componentOfClass("RotatorMovement");
    for (auto* c : o.components<Collider>()) {
      if (c->isTrigger) continue;
      // Compares both ways, so a swinging collider without the flag fails just as a fixed one with
      // it does. The hinge is asked for only once the flag is known to be set.
      EXPECT_EQ(c->isDoor, swings) << o.path() << (swings ? " swings with a door" : " swings with no door");
      if (!c->isDoor) continue;
      ++leaves;
      EXPECT_TRUE(c->doorHinge().componentOfClass("RotatorMovement")) << o.path() << " hangs from no hinge";
    }
    for (auto* child : o.children()) walk(*child, swings);
  };
  for (auto* r : scene_->world.roots()) walk(*r, false);
  EXPECT_GE(leaves, 7);
}

TEST_F(HouseData, TriggerVolumesAreOnTheLayerSightRaysIgnore) {
  std::function<void(GameObject&)> walk = [&](GameObject& o) {
    for (auto* c : o.components<Collider>()) {
      if (c->isTrigger) {
        EXPECT_EQ(o.layer(), kIgnoreRaycastLayer) << o.path() << " would block the neighbour's sight";
      }
    }
    for (auto* child : o.children()) walk(*child);
  };
  for (auto* r : scene_->world.roots()) walk(*r);
}

TEST_F(HouseData, EveryDestinationIsSwitchedOnByTheSceneOrHandedOnTo) {
  // A path that does not resolve is recorded as a failure without ending the test, and null is
  // returned, so each caller has to check the result.
  auto objectAt = [&](const std::string& path) {
    std::string error;
    GameObject* o = resolveObject(scene_->world, path, &error);
    EXPECT_TRUE(o) << error;
    return o;
  };
  // What a destination switches on next: its own hand-on, or its story's after the page closes.
  auto next = [](GameObject& from) {
    // The field is found by name, and the cast below is unchecked, so the type and array tests
    // must come before it. A null in the list does no harm, since it is compared only with
    // destinations that were found.
    std::vector<GameObject*> out;
    for (auto [cls, field] :
         {std::pair{"DestinationReached", "nextTask"}, std::pair{"UserButtonInteraction", "nextDest"}})
      if (Component* c = from.componentOfClass(cls))
        if (const FieldInfo* f = c->classInfo().field(field); f && f->type == FieldType::Object && !f->array)
          out.push_back(static_cast<Ref<GameObject>*>(f->member(*c))->get());
    return out;
  };
  for (auto& plan : scene_->levels) {
    const PlanLevel& L = *plan.level;
    // All hand-ons are gathered before any destination is judged, because one may be switched on
    // by another that stands later in the list.
    std::vector<GameObject*> handedOn;
    for (auto& d : L.destinations)
      if (GameObject* o = objectAt(d.path))
        for (GameObject* n : next(*o)) handedOn.push_back(n);
    int switchedOn = 0;
    for (auto& d : L.destinations) {
      GameObject* o = objectAt(d.path);
      if (!o) continue;
      switchedOn += o->activeSelf();
      bool reached = o->activeSelf() || std::find(handedOn.begin(), handedOn.end(), o) != handedOn.end();
      EXPECT_TRUE(reached) << d.path << " is never switched on";
    }
    EXPECT_GE(switchedOn, 1) << "level " << L.number << " has no destination switched on";
  }
}

// Where a body of the agent's radius can stand, on a 10 cm grid per storey and per ramp, and
// where it can walk from a start with every door open.
class BodyGrid {
 public:
  // The grid keeps a reference to the plan, and its ramp layers point at the plan's boxes, so the
  // plan must outlive the grid. The bounds come from floors and ramps alone, so the plan needs at
  // least one of them.
  explicit BodyGrid(const HousePlan& plan) : plan_(plan) {
    x0_ = z0_ = INFINITY;
    float x1 = -INFINITY, z1 = -INFINITY;
    for (auto& b : plan.boxes)
      if (b.kind == PlanBox::Kind::Floor || b.kind == PlanBox::Kind::Ramp)
        for (auto& p : b.outline)
          x0_ = std::min(x0_, p[0]), x1 = std::max(x1, p[0]), z0_ = std::min(z0_, p[1]),
          z1 = std::max(z1, p[1]);
    // The extra cell covers the remainder that the cast cuts off: 12.34 m gives 123 + 1 = 124
    // cells.
    nx_ = static_cast<int>((x1 - x0_) / kCell) + 1;
    nz_ = static_cast<int>((z1 - z0_) / kCell) + 1;
    // Storey layers come before ramp layers, and layerOf() takes the first match, so where a ramp
    // meets a floor at the same height the floor wins.
    for (float s : plan.storeys) layers_.push_back(Layer{s, nullptr, {}, {}, {}});
    for (auto& b : plan.boxes)
      if (b.kind == PlanBox::Kind::Ramp) layers_.push_back(Layer{0, &b, {}, {}, {}});
    for (auto& layer : layers_) fill(layer);
  }

  // Floods from a point; then reaches() tells what the body got to.
  void walkFrom(Vec3 at) {
    // Forgets the previous flood, so one grid can serve the player's start and then the
    // neighbour's.
    for (auto& l : layers_) std::fill(l.reached.begin(), l.reached.end(), false);
    std::deque<std::pair<int, int>> open;  // layer, cell
    int layer = layerOf(at);
    int c = cellOf(at.x, at.z);
    // A start off the grid, on no floor or too close to an obstacle reaches nothing, and every
    // later reaches() is false.
    if (layer < 0 || c < 0 || !layers_[layer].free[c]) return;
    layers_[layer].reached[c] = true;
    open.emplace_back(layer, c);
    while (!open.empty()) {
      auto [l, cell] = open.front();
      open.pop_front();
      // Undoes z * nx_ + x: with 124 cells in a row, cell 250 is x 2, z 2.
      int cx = cell % nx_, cz = cell / nx_;
      const int dx[] = {1, -1, 0, 0}, dz[] = {0, 0, 1, -1};
      for (int k = 0; k < 4; ++k) {
        int x = cx + dx[k], z = cz + dz[k];
        if (x < 0 || z < 0 || x >= nx_ || z >= nz_) continue;
        int n = z * nx_ + x;
        for (int m = 0; m < static_cast<int>(layers_.size()); ++m) {
          if (!layers_[m].free[n] || layers_[m].reached[n]) continue;
          // Within a layer the surface is continuous and needs no height check. Changing layers
          // takes a height difference the walker can climb, which joins a ramp to the floors at
          // its ends but not to a storey passing high above it.
          if (m != l && std::fabs(layers_[m].height[n] - layers_[l].height[cell]) > kStepHeight) continue;
          // Cells are marked when queued, not when taken out, so each enters the queue at most
          // once and the flood ends.
          layers_[m].reached[n] = true;
          open.emplace_back(m, n);
        }
      }
    }
  }
  bool reaches(Vec3 at, float within) const {
    // Used only to make sure some floor lies at the target's height; the search below looks
    // through all the layers.
    int layer = layerOf(at);
    if (layer < 0) return false;
    int r = static_cast<int>(within / kCell);
    int cx = static_cast<int>((at.x - x0_) / kCell), cz = static_cast<int>((at.z - z0_) / kCell);
    // Looks through a square of cells, cut to a circle by the distance test. For 0.8 m that is 8
    // cells each way. The height test keeps a body on another storey, right above or below the
    // target, from counting.
    for (int z = std::max(0, cz - r); z <= std::min(nz_ - 1, cz + r); ++z)
      for (int x = std::max(0, cx - r); x <= std::min(nx_ - 1, cx + r); ++x)
        for (auto& l : layers_)
          if (l.reached[z * nx_ + x] && std::fabs(l.height[z * nx_ + x] - at.y) < kStepHeight &&
              std::hypot((x - cx) * kCell, (z - cz) * kCell) <= within)
            return true;
    return false;
  }

 private:
  struct Layer {
    float storey;
    const PlanBox* ramp;
    // A free cell always has a height, because fill() sets the two together.
    std::vector<bool> free, reached;
    std::vector<float> height;  // of the floor under each cell
  };

  int cellOf(float x, float z) const {
    int cx = static_cast<int>((x - x0_) / kCell), cz = static_cast<int>((z - z0_) / kCell);
    return cx < 0 || cz < 0 || cx >= nx_ || cz >= nz_ ? -1 : cz * nx_ + cx;
  }
  int layerOf(Vec3 at) const {
    int c = cellOf(at.x, at.z);
    if (c < 0) return -1;
    // Prefers a layer where a body can stand. The second pass also accepts blocked cells, so a
    // destination close to furniture still finds its floor; walkFrom() then refuses such a cell as
    // a start, while reaches() looks for free ones around it.
    for (size_t i = 0; i < layers_.size(); ++i)
      if (layers_[i].free[c] && std::fabs(layers_[i].height[c] - at.y) < 0.1f) return static_cast<int>(i);
    for (size_t i = 0; i < layers_.size(); ++i)
      if (std::fabs(layers_[i].height[c] - at.y) < 0.1f) return static_cast<int>(i);
    return -1;
  }
  template <class Each>
  void cellsOf(const PlanBox& b, float grow, Each each) const {
    // The outline's bounds, widened by grow and clamped to the grid, only narrow the search. Each
    // cell's centre is then tested against the box itself, which matters for boxes standing at an
    // angle.
    float bx0 = INFINITY, bx1 = -INFINITY, bz0 = INFINITY, bz1 = -INFINITY;
    for (auto& p : b.outline)
      bx0 = std::min(bx0, p[0]), bx1 = std::max(bx1, p[0]), bz0 = std::min(bz0, p[1]),
      bz1 = std::max(bz1, p[1]);
    int cx0 = std::max(0, static_cast<int>((bx0 - grow - x0_) / kCell)),
        cx1 = std::min(nx_ - 1, static_cast<int>((bx1 + grow - x0_) / kCell));
    int cz0 = std::max(0, static_cast<int>((bz0 - grow - z0_) / kCell)),
        cz1 = std::min(nz_ - 1, static_cast<int>((bz1 + grow - z0_) / kCell));
    for (int z = cz0; z <= cz1; ++z)
      for (int x = cx0; x <= cx1; ++x) {
        float px = x0_ + (x + 0.5f) * kCell, pz = z0_ + (z + 0.5f) * kCell;
        if (b.containsXZ(px, pz, grow)) each(z * nx_ + x, px, pz);
      }
  }
  void fill(Layer& l) {
    size_t n = static_cast<size_t>(nx_) * nz_;
    l.free.assign(n, false);
    l.reached.assign(n, false);
    // Any comparison with NaN is false, so a cell without a floor matches no height in layerOf().
    l.height.assign(n, NAN);
    if (l.ramp) {
      cellsOf(*l.ramp, 0,
              [&](int c, float x, float z) { l.free[c] = true, l.height[c] = rampTop(*l.ramp, x, z); });
    } else {
      for (auto& b : plan_.boxes)
        if (b.kind == PlanBox::Kind::Floor && std::fabs(b.yMax - l.storey) < 0.05f)
          cellsOf(b, 0, [&](int c, float, float) { l.free[c] = true, l.height[c] = l.storey; });
    }
    // Doors stand open; everything else solid in the body's height keeps its radius clear.
    for (auto& b : plan_.boxes) {
      bool ramp = b.kind == PlanBox::Kind::Ramp;
      // A ramp must not block its own layer, but it is an obstacle to the storeys and to other
      // ramps.
      if (b.kind == PlanBox::Kind::Door || !(solid(b) || (ramp && &b != l.ramp))) continue;
      cellsOf(b, kAgentRadius, [&](int c, float x, float z) {
        // Besides saving work, this keeps cells without a floor, whose height is NaN, out of the
        // comparisons below.
        if (!l.free[c]) return;
        float feet = l.height[c];
        float top = b.yMax, bottom = b.yMin;
        // The slab's thickness is measured along its normal, so its vertical extent is larger: 0.2
        // m at a normal y of 0.8 is 0.25 m.
        if (ramp) top = rampTop(b, x, z), bottom = top - 2 * b.half.y / (b.rotation * Vec3::up()).y;
        // What can be stepped onto or walked under does not block. Over a floor at 0, a ramp's top
        // at 0.3 leaves the cell free, so the foot of the ramp can be entered; a top at 1.0 with
        // its underside at 0.75 blocks; an underside at 2.05 is overhead.
        if (top > feet + kStepHeight && bottom < feet + kBodyHeight) l.free[c] = false;
      });
    }
  }

  const HousePlan& plan_;
  float x0_, z0_;
  int nx_ = 0, nz_ = 0;
  std::vector<Layer> layers_;
};

TEST_F(HouseData, ABodyWalksFromEachStartToEachDestinationAndTheNeighbourToHisWaypoints) {
  for (auto& plan : scene_->levels) {
    const PlanLevel& L = *plan.level;
    BodyGrid grid(plan);
    if (L.start) {
      grid.walkFrom(L.start->position);
      for (auto& d : L.destinations)
        EXPECT_TRUE(grid.reaches(d.position, 0.8f))
            << "level " << L.number << ": " << d.path << " cannot be walked to from the start";
    }
    if (L.neighbourStart && !L.waypoints.empty()) {
      grid.walkFrom(L.neighbourStart->position);
      for (auto& w : L.waypoints)
        EXPECT_TRUE(grid.reaches(w.position, 0.3f))
            << "level " << L.number << ": waypoint " << w.path << " cannot be walked to from his start";
    }
  }
}

TEST_F(HouseData, EachNeighbourStartLiesOnHisWaypointPath) {
  for (auto& plan : scene_->levels) {
    const PlanLevel& L = *plan.level;
    if (!L.neighbourStart || L.waypoints.empty()) continue;
    Vec3 s = L.neighbourStart->position;
    float best = INFINITY;
    // The second condition lets a single waypoint through once. Its segment then starts and ends
    // at the same point, so the distance is simply that to the waypoint. The path is open: the
    // last waypoint is not joined to the first.
    for (size_t i = 0; i + 1 < L.waypoints.size() || i == 0; ++i) {
      Vec3 a = L.waypoints[i].position, b = L.waypoints[std::min(i + 1, L.waypoints.size() - 1)].position;
      Vec3 ab = b - a;
      // The nearest point of the segment, as a fraction of its length. From (0, 0, 0) to (4, 0, 0)
      // with a start at (1, 0, 0.3), t is 4 / 16 = 0.25 and the distance 0.3 m, which passes. The
      // clamp keeps the point between the two waypoints, and a segment of no length takes 0
      // instead of dividing by it.
      float t = Vec3::dot(ab, ab) > 0 ? std::clamp(Vec3::dot(s - a, ab) / Vec3::dot(ab, ab), 0.f, 1.f) : 0;
      best = std::min(best, Vec3::distance(s, a + ab * t));
      if (i + 1 >= L.waypoints.size()) break;
    }
    EXPECT_LT(best, 0.5f) << "level " << L.number << ": his start is " << best << " m off his path";
  }
}

TEST_F(HouseData, OnTheNavigationMeshEachDestinationIsReachedFromItsStartAndEachWaypointFromHisStart) {
  // The positions come from the suite's shared plans and the mesh from this stage. Both are made
  // from the same scene, so their coordinates agree.
  test::Stage stage;
  stage.load("MainGame");  // the mesh is baked in the frame the scene arrives
  Navigation& mesh = stage.world().navigation();
  ASSERT_TRUE(mesh.hasMesh());
  auto horizontal = [](Vec3 a, Vec3 b) { return std::hypot(a.x - b.x, a.z - b.z); };
  // Gives the last corner of the path found. The callers measure it against the target, because
  // finding a path is not taken as proof of arriving there.
  auto pathEnd = [&](Vec3 from, Vec3 to, Vec3* end) {
    std::vector<Vec3> corners;
    if (!mesh.findPath(from, to, &corners) || corners.empty()) return false;
    *end = corners.back();
    return true;
  };
  for (auto& plan : scene_->levels) {
    const PlanLevel& L = *plan.level;
    Vec3 onMesh;
    if (L.start) {
      EXPECT_TRUE(mesh.samplePosition(L.start->position, 0.5f, &onMesh))
          << "level " << L.number << ": start off the mesh";
      // The player's body (0.4 m) meets a destination's trigger (1.6 m across) from 1.2 m away.
      for (auto& d : L.destinations) {
        Vec3 end;
        // Fatal, because without a path the end point would be compared without having been set.
        ASSERT_TRUE(pathEnd(L.start->position, d.position, &end)) << "level " << L.number;
        EXPECT_LT(horizontal(end, d.position), 1.2f)
            << "level " << L.number << ": " << d.path << " is out of reach; the mesh's path ends at " << end.x
            << ", " << end.y << ", " << end.z;
        // The distance above ignores height, so a path ending on the floor directly below the
        // destination would pass without this check.
        EXPECT_NEAR(end.y, d.position.y, 0.3f)
            << "level " << L.number << ": " << d.path << " reached on another floor";
      }
    }
    if (L.neighbourStart) {
      EXPECT_TRUE(mesh.samplePosition(L.neighbourStart->position, 0.3f, &onMesh))
          << "level " << L.number << ": the neighbour's start is off the mesh";
      for (auto& w : L.waypoints) {
        EXPECT_TRUE(mesh.samplePosition(w.position, 0.3f, &onMesh))
            << "level " << L.number << ": " << w.path << " is off the mesh";
        Vec3 end;
        ASSERT_TRUE(pathEnd(L.neighbourStart->position, w.position, &end)) << "level " << L.number;
        // No trigger widens the neighbour's reach, so the path must end much closer to a waypoint
        // than the player's does to a destination.
        EXPECT_LT(horizontal(end, w.position), 0.3f)
            << "level " << L.number << ": " << w.path << " is out of his reach";
      }
    }
  }
}

}  // namespace
}  // namespace hush
