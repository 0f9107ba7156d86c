#include "app/terminal/map_view.h"

#include <algorithm>
#include <cmath>

#include "platform/fps_kit.h"
#include "platform/minimap.h"

namespace hush {

namespace {
constexpr float kUnderFoot = 0.05f;  // a box whose top is this low is floor
constexpr float kOverHead = 1.9f;    // a box whose bottom is this high is walked under
constexpr float kCeiling = 2.4f;     // a box reaching this high may be wall
constexpr float kWallLength = 1.5f;  // ... when it is at least this long
constexpr float kScreenThickness = 0.5f;
constexpr float kEdge = 1e-4f;
constexpr int kMaxSightHops = 8;  // triggers and the viewer's body passed through on a sight ray

bool hasClassHere(const GameObject& o, std::string_view cls) {
  for (const GameObject* p = &o; p; p = p->parent()) {
    if (p->componentOfClass(cls)) return true;
    if (p != &o) break;
  }
  return false;
}

float yawOf(const GameObject& o) {
  Vec3 f = o.forward();
  return std::atan2(f.x, f.z) * 57.29578f;
}

// One of eight arrows for a direction on the screen (right, down in cells).
char arrowFor(float dx, float dy) {
  static const char kArrows[8] = {'>', '\\', 'v', '/', '<', '\\', '^', '/'};
  float a = std::atan2(dy, dx);  // 0 = right, pi/2 = down
  int i = static_cast<int>(std::floor(a / (3.14159265f / 4) + 0.5f));
  return kArrows[(i % 8 + 8) % 8];
}
}  // namespace

BoxKind classifyBox(const BoxCollider& box, float bottom, float top) {
  const GameObject& o = box.gameObject();
  if (box.isTrigger) {
    if (hasClassHere(o, "PLayerHiding")) return BoxKind::Hiding;
    if (o.compareTag("destination") || o.componentOfClass("DestinationReached")) return BoxKind::Destination;
    return BoxKind::Ignored;  // door triggers, signs and the like: nothing to see
  }
  if (box.isDoor) return BoxKind::Door;
  if (top <= kUnderFoot) return BoxKind::Floor;
  if (bottom >= kOverHead) return BoxKind::Doorway;
  // Walls run long: a block up to the ceiling, or a long thin screen (a fence), of any height
  // a person cannot step over. A tall but narrow thing (a tree, a lamp) is furniture.
  float longSide = std::max(box.size.x, box.size.z), shortSide = std::min(box.size.x, box.size.z);
  bool named = o.name().rfind("Wall", 0) == 0 || o.name().find("Fence") != std::string::npos;
  if (named || (top >= kCeiling && longSide >= kWallLength) ||
      (longSide >= 2 * kWallLength && shortSide <= kScreenThickness && top - bottom >= 1))
    return BoxKind::Wall;
  return BoxKind::Furniture;
}

Footprint footprintOf(const BoxCollider& box) {
  GameObject& o = box.gameObject();
  Footprint f;
  f.rotation = o.rotation();
  f.centre = o.position() + f.rotation * box.center;
  f.half = box.size * 0.5f;
  Vec3 ax = f.rotation * Vec3{f.half.x, 0, 0}, ay = f.rotation * Vec3{0, f.half.y, 0},
       az = f.rotation * Vec3{0, 0, f.half.z};
  float ex = std::fabs(ax.x) + std::fabs(ay.x) + std::fabs(az.x);
  float ey = std::fabs(ax.y) + std::fabs(ay.y) + std::fabs(az.y);
  float ez = std::fabs(ax.z) + std::fabs(ay.z) + std::fabs(az.z);
  f.minX = f.centre.x - ex;
  f.maxX = f.centre.x + ex;
  f.minZ = f.centre.z - ez;
  f.maxZ = f.centre.z + ez;
  f.bottom = f.centre.y - ey;
  f.top = f.centre.y + ey;
  f.kind = classifyBox(box, f.bottom, f.top);
  f.object = &box.gameObject();
  if (f.kind == BoxKind::Door) f.hinge = &box.doorHinge();
  return f;
}

bool canSee(World& world, Vec3 from, const GameObject& viewer, const GameObject& target, Vec3 targetPoint) {
  Vec3 d = targetPoint - from;
  float left = d.length();
  if (left < 1e-4f) return true;
  Vec3 dir = d / left;
  Vec3 at = from;
  for (int hop = 0; hop < kMaxSightHops; ++hop) {
    RaycastHit hit;
    if (!world.physics().raycast(at, dir, left, &hit)) return true;
    GameObject* o = hit.object;
    if (o && (o == &target || o->isDescendantOf(target))) return true;
    bool passable =
        (hit.collider && hit.collider->isTrigger) || (o && (o == &viewer || o->isDescendantOf(viewer)));
    if (!passable) return false;
    float step = hit.distance + 0.05f;
    at = at + dir * step;
    left -= step;
    if (left <= 0) return true;
  }
  return false;
}

bool MapView::doorOpen(GameObject& door) {
  // Doors swing about their own up axis: one turned away from the pose it had when first seen
  // stands open. Closed doors are what scenes start with.
  float yaw = yawOf(door);
  for (auto it = doors_.begin(); it != doors_.end();) {
    if (!it->door) {
      it = doors_.erase(it);
      continue;
    }
    if (it->door.get() == &door) {
      float delta = std::fabs(std::remainder(yaw - it->yaw, 360.0f));
      return delta > 10;
    }
    ++it;
  }
  doors_.push_back({Ref<GameObject>(&door), yaw});
  return false;
}

void MapView::drawBox(const Footprint& f, const MapFrame& frame, Screen& screen, char ch, Style style) {
  int c0 = std::max(frame.x, frame.col(f.minX) - 1),
      c1 = std::min(frame.x + frame.w - 1, frame.col(f.maxX) + 1);
  int r0 = std::max(frame.y, frame.row(f.maxZ) - 1),
      r1 = std::min(frame.y + frame.h - 1, frame.row(f.minZ) + 1);
  if (c0 > c1 || r0 > r1) return;
  // A thin box must not slip between cell centres: each of its sides is widened to at least half
  // a cell along the screen axis it runs across. Long sides keep their length, so that a doorway
  // between two walls stays open on the map.
  Quat inv = f.rotation.inverse();
  Vec3 lx = f.rotation * Vec3::right(), lz = f.rotation * Vec3::forward();
  auto widen = [](float half, Vec3 axis) {
    float cellX = 0.5f / MapFrame::kColsPerMetre, cellZ = 0.5f / MapFrame::kRowsPerMetre;
    float need = std::fabs(axis.x) >= std::fabs(axis.z) ? cellX : cellZ;
    return std::max(half, need);
  };
  float hx = widen(f.half.x, lx), hz = widen(f.half.z, lz);
  // Edges count as inside, so that floors laid edge to edge on a cell centre leave no gap; a side
  // widened to exactly a cell takes its far edge out, so a thin wall shows one cell thick.
  auto in = [](float v, float widened, float half) {
    return widened > half ? (v >= -widened && v < widened) : std::fabs(v) <= half + kEdge;
  };
  // The box's frame seen from above: a cell's offset in X and Z maps linearly to its own X and Z.
  Vec3 ux = inv * Vec3::right(), uz = inv * Vec3::forward();
  for (int r = r0; r <= r1; ++r) {
    float dz = frame.worldZ(r) - f.centre.z;
    for (int c = c0; c <= c1; ++c) {
      float dx = frame.worldX(c) - f.centre.x;
      float lxv = dx * ux.x + dz * uz.x, lzv = dx * ux.z + dz * uz.z;
      if (in(lxv, hx, f.half.x) && in(lzv, hz, f.half.z)) screen.at(c, r) = {ch, style};
    }
  }
}

void MapView::playerCell(const MapFrame& frame, const Screen& screen, const GameObject& player, int* col,
                         int* row) {
  Vec3 p = player.position();
  *col = frame.col(p.x);
  *row = frame.row(p.z);
  // The cell of his middle, unless a wall marks it: a wall cell is drawn a little larger than the
  // wall, and his body keeps clear of the wall itself, so he stands in a cell beside it that his
  // body reaches into.
  auto solid = [&](int c, int r) {
    if (!frame.contains(c, r)) return false;
    char ch = screen.at(c, r).ch;
    return ch == '#' || ch == '=' || ch == '+';
  };
  if (!solid(*col, *row)) return;
  float radius = 0.4f;
  if (auto* walker = player.component<FpsBodyWalker>()) radius = walker->bodyRadius;
  const float halfW = 0.5f / MapFrame::kColsPerMetre, halfH = 0.5f / MapFrame::kRowsPerMetre;
  float best = INFINITY;
  int bestC = *col, bestR = *row;
  for (int dr = -1; dr <= 1; ++dr)
    for (int dc = -1; dc <= 1; ++dc) {
      int c = *col + dc, r = *row + dr;
      if ((dc == 0 && dr == 0) || solid(c, r)) continue;
      // The nearest point of the cell to his middle: within his body, he is partly in it.
      float nx = std::clamp(p.x, frame.worldX(c) - halfW, frame.worldX(c) + halfW);
      float nz = std::clamp(p.z, frame.worldZ(r) - halfH, frame.worldZ(r) + halfH);
      float d = std::hypot(nx - p.x, nz - p.z);
      if (d <= radius && d < best) {
        best = d;
        bestC = c;
        bestR = r;
      }
    }
  *col = bestC;
  *row = bestR;
}

void MapView::drawHeading(const MapFrame& frame, Screen& screen, Vec3 at, Vec3 forward, Style style) {
  float dx = forward.x * MapFrame::kColsPerMetre, dy = -forward.z * MapFrame::kRowsPerMetre;
  float len = std::hypot(dx, dy);
  if (len < 1e-4f) return;
  // One cell beyond the figure, in the nearest of eight directions.
  int c = frame.col(at.x), r = frame.row(at.z);
  float a = std::atan2(dy, dx);
  int i = static_cast<int>(std::floor(a / (3.14159265f / 4) + 0.5f));
  static const int kDx[8] = {1, 1, 0, -1, -1, -1, 0, 1}, kDy[8] = {0, 1, 1, 1, 0, -1, -1, -1};
  int k = (i % 8 + 8) % 8;
  int hc = c + kDx[k], hr = r + kDy[k];
  if (frame.contains(hc, hr)) screen.at(hc, hr) = {arrowFor(dx, dy), style};
}

void MapView::draw(World& world, const MapFrame& frame, Screen& screen, bool blink, GameObject* player) {
  screen.fill(frame.x, frame.y, frame.w, frame.h, ' ', Style::Plain);
  boxes_.clear();
  for (Component* c : world.componentsOfClass("BoxCollider")) {
    auto* box = static_cast<BoxCollider*>(c);
    if (!box->isActiveAndEnabled()) continue;
    Footprint f = footprintOf(*box);
    if (f.kind == BoxKind::Ignored) continue;
    if (f.maxX < frame.worldX(frame.x - 1) || f.minX > frame.worldX(frame.x + frame.w) ||
        f.maxZ < frame.worldZ(frame.y + frame.h) || f.minZ > frame.worldZ(frame.y - 1))
      continue;
    boxes_.push_back(f);
  }
  std::stable_sort(boxes_.begin(), boxes_.end(),
                   [](const Footprint& a, const Footprint& b) { return a.kind < b.kind; });
  for (const Footprint& f : boxes_) {
    switch (f.kind) {
      case BoxKind::Floor:
        drawBox(f, frame, screen, '.', Style::Floor);
        break;
      case BoxKind::Doorway:
        drawBox(f, frame, screen, ':', Style::Doorway);
        break;
      case BoxKind::Hiding:
        drawBox(f, frame, screen, 'h', Style::Hiding);
        break;
      case BoxKind::Destination:
        drawBox(f, frame, screen, '*', blink ? Style::Destination : Style::Dim);
        break;
      case BoxKind::Furniture:
        drawBox(f, frame, screen, '=', Style::Furniture);
        break;
      case BoxKind::Wall:
        drawBox(f, frame, screen, '#', Style::Wall);
        break;
      case BoxKind::Door: {
        bool open = doorOpen(*f.hinge);
        drawBox(f, frame, screen, open ? '/' : '+', open ? Style::DoorOpen : Style::DoorShut);
        break;
      }
      case BoxKind::Ignored:
        break;
    }
  }

  // Hiding spots without a volume of their own still show where they are.
  for (Component* c : world.componentsOfClass("PLayerHiding")) {
    GameObject& o = c->gameObject();
    if (!o.activeInHierarchy()) continue;
    screen.put(frame.col(o.position().x), frame.row(o.position().z), 'H', Style::Hiding);
  }

  GameObject* neighbour = findTagged(world, "Chacha");

  // Destination markers, with their labels where there is room.
  for (Component* c : world.componentsOfClass("MinimapMarker")) {
    auto* m = static_cast<MinimapMarker*>(c);
    GameObject& o = m->gameObject();
    if (!m->shown() || &o == neighbour || o.compareTag("Chacha")) continue;
    int col = frame.col(o.position().x), row = frame.row(o.position().z);
    if (!frame.contains(col, row)) continue;
    screen.at(col, row) = {'*', Style::Destination};
    if (!m->label.empty()) {
      int room = frame.x + frame.w - (col + 2);
      if (room > 0)
        screen.text(col + 2, row, m->label.substr(0, static_cast<size_t>(room)), Style::Destination);
    }
  }

  neighbourVisible_ = false;
  if (neighbour && player) {
    Vec3 eye = player->position() + Vec3{0, 1.6f, 0};
    if (GameObject* cam = player->child("Main Camera")) eye = cam->position();
    if (!player->compareTag("Player")) eye = player->position();  // a cutscene's camera
    Vec3 head = neighbour->position() + Vec3{0, 1.5f, 0};
    if (GameObject* h = neighbour->child("Head")) head = h->position();
    neighbourVisible_ = canSee(world, eye, *player, *neighbour, head);
  } else if (neighbour) {
    neighbourVisible_ = true;
  }
  if (neighbour && neighbourVisible_) {
    Vec3 p = neighbour->position();
    int col = frame.col(p.x), row = frame.row(p.z);
    if (frame.contains(col, row)) {
      screen.at(col, row) = {'N', Style::Neighbour};
      drawHeading(frame, screen, p, neighbour->forward(), Style::Neighbour);
    }
  }
  if (player) {
    Vec3 p = player->position();
    int col = 0, row = 0;
    playerCell(frame, screen, *player, &col, &row);
    if (frame.contains(col, row)) screen.at(col, row) = {'@', Style::Player};
    drawHeading(frame, screen, p, player->forward(), Style::Player);
  }
}

std::string MapView::legend(int width) {
  // The main map keeps north up; the minimap turns with the player's heading.
  std::string full =
      "north up, 1 row = 1 m, 2 columns = 1 m   @ you (> heading)  N neighbour  # wall  = furniture  "
      "+ door  / open door  : doorway  * goal  H hiding spot   the small map turns with you";
  if (static_cast<int>(full.size()) <= width) return full;
  std::string mid =
      "N up 1 row=1m 2 cols=1m  @you N neighbour #wall =furniture +door /open :doorway *goal H hide";
  if (static_cast<int>(mid.size()) <= width) return mid;
  return "N up row=1m 2col=1m @you N nbr #wall =furn +door /open :way *goal H hide";
}

}  // namespace hush
