/*
 * Works out what the neighbour perceives this frame and draws it over the map. Each public reader
 * looks him up afresh through findNeighbour, reads his controller's fields by name and repeats the
 * sight cast, so no state is kept between frames. Rings and lines check the style of a cell before
 * they take it, while single marks are put without that check, his own last. A range that stays
 * negative counts as unknown: it gives no text, no ring and, for the noticing range, no ray.
 */
#include "app/terminal/perception_view.h"

#include <cmath>
#include <cstdio>

#include "platform/debug_draw.h"
#include "platform/fps_kit.h"
#include "platform/navigation.h"
#include "platform/physics.h"

namespace hush {

namespace {
constexpr float kSightLength = 50;  // the controller's sight ray
constexpr float kPointBlank = 3;    // nearer than this he notices without looking

// The cast below fits a single object reference only, so a field that is missing, of another type
// or an array gives null. Callers answer null with a fallback: a tag, a class search or the body's
// own position.
GameObject* objectField(Component& c, std::string_view name) {
  const FieldInfo* f = c.classInfo().field(name);
  if (!f || f->type != FieldType::Object || f->array) return nullptr;
  return static_cast<Ref<GameObject>*>(f->member(c))->get();
}

// A controller implies a self, but not the reverse: self may come from the tag alone. The target
// can be null even with both.
struct Neighbour {
  Component* controller = nullptr;
  GameObject* self = nullptr;
  GameObject* target = nullptr;
};

Neighbour findNeighbour(World& world) {
  Neighbour n;
  for (Component* c : world.componentsOfClass("NeighbourController"))
    if (c->gameObject().activeInHierarchy()) {
      n.controller = c;
      n.self = &c->gameObject();
      break;
    }
  if (!n.self) n.self = findTagged(world, "Chacha");
  if (n.controller) n.target = objectField(*n.controller, "target");
  if (!n.target) n.target = findTagged(world, "Player");
  return n;
}

// Whether the level manager says the level is over, through the controller's own reference.
bool levelOver(World& world, Component& controller) {
  Component* mgr = nullptr;
  if (GameObject* gm = objectField(controller, "GM")) mgr = gm->componentOfClass("ScriptManager");
  // Without a usable reference, a manager is taken only when it is the sole one, since among
  // several nothing tells which rules this level. With none, both flags stay false and the level
  // counts as running.
  if (!mgr) {
    auto all = world.componentsOfClass("ScriptManager");
    if (all.size() == 1) mgr = all[0];
  }
  bool done = false, failed = false;
  if (mgr) {
    readBoolField(*mgr, "levelcomplete", &done);
    readBoolField(*mgr, "levelfailed", &failed);
  }
  return done || failed;
}

void plotRing(const MapFrame& frame, Screen& screen, Vec3 centre, float radius, char ch, Style style) {
  if (radius <= 0) return;
  // 24 points per metre of radius keep them about 0.26 m apart on larger rings: radius 10 gives
  // 240 steps. Below 2 m the floor of 48 applies.
  int steps = std::max(48, static_cast<int>(radius * 24));
  for (int i = 0; i < steps; ++i) {
    float a = 6.2831853f * static_cast<float>(i) / static_cast<float>(steps);
    int c = frame.col(centre.x + radius * std::cos(a)), r = frame.row(centre.z + radius * std::sin(a));
    if (!frame.contains(c, r)) continue;
    Cell& cell = screen.at(c, r);
    // Rings pass under walls and figures, so the house stays readable.
    if (cell.style == Style::Floor || cell.style == Style::Plain || cell.style == Style::Debug)
      cell = {ch, style};
  }
}

void plotLine(const MapFrame& frame, Screen& screen, Vec3 from, Vec3 to, char ch, Style style) {
  // Measured in cells, not metres, so that two samples per cell leave no gaps: 10 columns straight
  // across take 20 steps. At least one step avoids dividing by zero when both ends coincide.
  float len =
      std::hypot((to.x - from.x) * MapFrame::kColsPerMetre, (to.z - from.z) * MapFrame::kRowsPerMetre);
  int steps = std::max(1, static_cast<int>(len * 2));
  for (int i = 0; i <= steps; ++i) {
    Vec3 p = Vec3::lerp(from, to, static_cast<float>(i) / static_cast<float>(steps));
    int c = frame.col(p.x), r = frame.row(p.z);
    if (!frame.contains(c, r)) continue;
    // Lines pass under walls, doors, furniture and the figures: what the ray meets stays in sight.
    Cell& cell = screen.at(c, r);
    if (cell.style == Style::Floor || cell.style == Style::Plain || cell.style == Style::Doorway ||
        cell.style == Style::Debug || cell.style == Style::Hiding || cell.style == Style::Destination)
      cell = {ch, style};
  }
}

struct Ray {
  bool cast = false;
  Vec3 from, to;
  bool hit = false;
  std::string what;
};

// Needs p->followRange to be read already; while it is negative no ray is cast.
Ray sightRay(World& world, const Neighbour& n, Perception* p) {
  Ray ray;
  if (!n.controller || !n.target) return ray;
  float d = Vec3::distance(n.self->position(), n.target->position());
  bool crouched = false;
  if (auto* walker = n.target->component<FpsBodyWalker>()) crouched = walker->crouched;
  float range = p->followRange;
  // With a range of 10 the ray is cast from 3 m up to just under 10 m; at 2.9 or at 10 it is not.
  if (range < 0 || d >= range || crouched || levelOver(world, *n.controller) || d < kPointBlank) return ray;
  // As the controller casts it: from the ray origin, along the line between the two bodies.
  GameObject* origin = objectField(*n.controller, "rayOrigin");
  ray.cast = true;
  ray.from = origin ? origin->position() : n.self->position();
  // The direction comes from the bodies even when the ray starts at the origin object, so an
  // offset origin shifts the ray parallel to the line between them.
  Vec3 dir = (n.target->position() - n.self->position()).normalized();
  RaycastHit hit;
  if (world.physics().raycast(ray.from, dir, kSightLength, &hit)) {
    ray.hit = true;
    ray.to = hit.point;
    ray.what = hit.object ? hit.object->name() : "?";
    // Only the distance goes through the small buffer; the object's name, of any length, stays in
    // the string.
    char at[32];
    std::snprintf(at, sizeof at, " at %.1f m", hit.distance);
    ray.what += at;
  } else {
    // A miss still gets an end point, so the ray can be drawn at full length.
    ray.to = ray.from + dir * kSightLength;
    ray.what = "nothing";
  }
  return ray;
}
}  // namespace

Perception readPerception(World& world) {
  Perception p;
  Neighbour n = findNeighbour(world);
  // The empty state returned here is what describe takes to mean that there is no neighbour.
  if (!n.self) return p;
  p.found = n.controller != nullptr;
  if (n.target) p.distance = Vec3::distance(n.self->position(), n.target->position());
  if (!n.controller) {
    p.state = n.self->activeInHierarchy() ? "no controller" : "not in the level";
    return p;
  }
  readFloatField(*n.controller, "followRange", &p.followRange);
  readFloatField(*n.controller, "caughtRange", &p.caughtRange);
  int32_t cp = -1;
  if (readIntField(*n.controller, "currentPoint", &cp)) p.currentPoint = cp;
  p.waypointCount = static_cast<int>(readObjectsField(*n.controller, "wps").size());
  bool caught = false, canPatrol = true, startWait = false;
  bool hasCaught = readBoolField(*n.controller, "caught", &caught);
  bool hasPatrol = readBoolField(*n.controller, "canPatrol", &canPatrol);
  readBoolField(*n.controller, "startWait", &startWait);
  // The order sets which state wins: caught, then chasing, then pausing. With canPatrol false and
  // startWait true he is chasing. A controller lacking canPatrol never shows as chasing or
  // walking.
  if (hasCaught && caught)
    p.state = "caught";
  else if (hasPatrol && !canPatrol)
    p.state = "chasing";
  else if (startWait)
    p.state = "pausing";
  else
    p.state = hasPatrol ? "walking" : "?";
  Ray ray = sightRay(world, n, &p);
  p.rayCast = ray.cast;
  p.rayHit = ray.cast ? ray.what : "";
  return p;
}

std::string describe(const Perception& p) {
  if (p.state.empty()) return "perception: no neighbour in this scene";
  char buf[256];
  std::string s = "neighbour: " + p.state;
  if (p.distance >= 0) {
    std::snprintf(buf, sizeof buf, "  dist %.1f m", p.distance);
    s += buf;
  }
  if (p.followRange >= 0) {
    std::snprintf(buf, sizeof buf, "  notice %.1f", p.followRange);
    s += buf;
  }
  if (p.caughtRange >= 0) {
    std::snprintf(buf, sizeof buf, "  catch %.1f", p.caughtRange);
    s += buf;
  }
  if (p.currentPoint >= 0)
    s += "  wp " + std::to_string(p.currentPoint) + "/" + std::to_string(p.waypointCount);
  if (p.found) s += p.rayCast ? "  ray: " + p.rayHit : "  ray: none";
  return s;
}

void drawPerception(World& world, const MapFrame& frame, Screen& screen) {
  Perception p = readPerception(world);
  Neighbour n = findNeighbour(world);
  if (n.self && n.self->activeInHierarchy() && n.controller) {
    Vec3 at = n.self->position();
    plotRing(frame, screen, at, p.followRange, ',', Style::Debug);
    // Drawn second, because a ring may replace Debug cells but not DebugHot ones: where the two
    // meet, the catch range shows.
    plotRing(frame, screen, at, p.caughtRange, 'o', Style::DebugHot);
    std::vector<GameObject*> wps = readObjectsField(*n.controller, "wps");
    for (size_t i = 0; i < wps.size(); ++i) {
      Vec3 w = wps[i]->position();
      bool current = static_cast<int>(i) == p.currentPoint;
      // Digits repeat after ten waypoints: index 12 shows as 2.
      screen.put(frame.col(w.x), frame.row(w.z), current ? 'W' : static_cast<char>('0' + i % 10),
                 current ? Style::DebugHot : Style::Debug);
    }
    // His path: the corners his navigation agent still has ahead, toward its destination.
    if (auto* agent = n.self->component<NavMeshAgent>()) {
      // Starting at his body joins him to the first corner; each later line starts at the corner
      // before it.
      Vec3 prev = at;
      for (Vec3 c : agent->pathCorners()) {
        plotLine(frame, screen, prev, c, ';', Style::Debug);
        screen.put(frame.col(c.x), frame.row(c.z), 'c', Style::DebugHot);
        prev = c;
      }
      if (agent->hasPath()) {
        Vec3 d = agent->destination();
        screen.put(frame.col(d.x), frame.row(d.z), 'X', Style::DebugHot);
      }
    }
    // This frame's debug lines, the sight ray among them, as the game drew them; the ray's hit
    // is worked out the way the controller casts it. A game that draws no lines still shows the
    // ray up to its hit.
    const DebugDraw& lines = world.debugDraw();
    for (const DebugLine& l : lines)
      plotLine(frame, screen, l.start, l.end, '~',
               l.color.r > 0.5f && l.color.g < 0.5f ? Style::DebugHot : Style::Debug);
    // Cast again because Perception keeps only the ray's text, not its end points.
    Ray ray = sightRay(world, n, &p);
    if (ray.cast) {
      if (lines.size() == 0) plotLine(frame, screen, ray.from, ray.to, '~', Style::DebugHot);
      if (ray.hit) screen.put(frame.col(ray.to.x), frame.row(ray.to.z), 'x', Style::DebugHot);
    }
    // He shows in this view whether or not the player can see him.
    screen.put(frame.col(at.x), frame.row(at.z), 'N', Style::Neighbour);
  }
}

void drawPerceptionSummary(World& world, const MapFrame& frame, Screen& screen) {
  screen.fill(frame.x, frame.y, frame.w, 2, ' ', Style::Debug);
  screen.text(frame.x + 1, frame.y, describe(readPerception(world)), Style::Debug);
  // The leading comma is the noticing ring's mark, not punctuation.
  std::string_view key =
      ", noticing range  o catch range  ~ sight ray  x its hit  W waypoint he heads for  0-9 others  "
      "c path corner  X destination";
  // The text starts one column in, and the 2 leaves a free column at each side.
  if (static_cast<int>(key.size()) > frame.w - 2)
    key = ", notice  o catch  ~ ray  x hit  W next waypoint  0-9 others  c corner  X goal";
  screen.text(frame.x + 1, frame.y + 1, key, Style::Debug);
}

}  // namespace hush
