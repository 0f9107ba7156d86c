/*
 * Turns the neighbour's and player's components into what the front end shows, looking fields up
 * by name and working everything out afresh on each call. One path reduces the neighbour's state
 * to a level, which then becomes a label, a fill and a text meter. The other explains a catch from
 * what he recorded at the time, using box footprints to tell hiding spots and to name the room. A
 * missing component or field falls back to a default, so scenes without a neighbour give empty
 * results.
 */
#include "app/frontend/awareness.h"

#include <cctype>
#include <cmath>
#include <cstdio>

#include "app/frontend/fields.h"
#include "platform/audio.h"
#include "platform/fps_kit.h"
#include "platform/physics.h"

namespace hush {

namespace {
// The neighbour's controller, known by its class and field names. Closer than this he notices
// a standing player without looking.
constexpr const char* kNeighbour = "NeighbourController";
constexpr float kNoticeAlwaysRange = 3;
enum NoticedBy { NotNoticed = 0, BySight = 1, ByNearness = 2 };

// Whether his set-up found his route: until then (or for good, on bad scene data) he stands idle.
bool hasRoute(const Component& n) {
  // The cast is needed because the field lookup takes a mutable component; only the array's size
  // is read here.
  const FieldInfo* f = n.classInfo().field("wps");
  return f && f->array && f->size(f->member(const_cast<Component&>(n))) > 0;
}

bool isFloorName(std::string_view n) {
  return n == "Floor" || n == "Landing" || n == "Lawn" || n == "Road" || n == "Ground" || n == "Ramp";
}

// "LivingRoom" -> "the living room".
std::string inWords(const std::string& name) {
  std::string out = "the ";
  for (size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (std::isupper(static_cast<unsigned char>(c)) && i > 0) out += ' ';
    out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return out;
}

// Inside a box's footprint seen from above, grown by `margin`.
bool overBox(const BoxCollider& box, Vec3 p, float margin) {
  const GameObject& o = box.gameObject();
  Quat r = o.rotation();
  // Undoing the box's rotation lets a turned box be tested against plain half sizes. Height is
  // ignored: a box 4 wide with a margin of 0.1 accepts local x from -2.1 to 2.1 at any y.
  Vec3 local = r.inverse() * (p - (o.position() + r * box.center));
  Vec3 half = box.size * 0.5f;
  return std::fabs(local.x) <= half.x + margin && std::fabs(local.z) <= half.z + margin;
}
}  // namespace

Awareness readAwareness(World& world) {
  Awareness a;
  Component* n = firstActive(world, kNeighbour);
  GameObject* target = n ? objectFieldOf(*n, "target") : nullptr;
  // Leaves the level at Absent and both distances at zero, so callers can tell this case by the
  // level alone.
  if (!n || !target || !hasRoute(*n)) return a;
  a.distance = Vec3::distance(n->gameObject().position(), target->position());
  a.noticeRange = fieldOr(*n, "followRange", 0.0f);
  // Tested before the chase, so a catch wins whatever the patrol flag says.
  if (fieldOr(*n, "caught", false)) {
    a.level = Awareness::Caught;
  } else if (!fieldOr(*n, "canPatrol", true)) {
    // In a chase he runs to where he last sensed the player; out of his senses, he is searching.
    auto* voice = static_cast<AudioSource*>(componentFieldOf(*n, "myAudio"));
    auto* shout = fieldOf<Asset<const AudioClip>>(*n, "stopThereClip");
    // The same source may be playing another clip, so it must be sounding and also hold the shout.
    bool shouting = voice && shout && voice->isPlaying() && voice->clip == *shout;
    // Losing the player outranks the shout: any unseen time above zero gives LostYou even while
    // the shout still sounds.
    a.level = fieldOr(*n, "unseenFor", 0.0f) > 0 ? Awareness::LostYou
              : shouting                         ? Awareness::Noticed
                                                 : Awareness::Chasing;
  } else {
    auto* walker = static_cast<FpsBodyWalker*>(componentFieldOf(*n, "fpsWalker"));
    bool crouched = walker && walker->crouched;
    Component* flow = componentFieldOf(*n, "mgr");
    bool over = flow && (fieldOr(*flow, "levelcomplete", false) || fieldOr(*flow, "levelfailed", false));
    a.level = a.distance < a.noticeRange && !crouched && !over ? Awareness::Near : Awareness::Unaware;
  }
  return a;
}

std::string_view awarenessLabel(Awareness::Level level) {
  switch (level) {
    case Awareness::Absent:
      return "";
    case Awareness::Unaware:
      return "unaware";
    case Awareness::Near:
      return "near you";
    case Awareness::Noticed:
      return "noticed you!";
    case Awareness::Chasing:
      return "chasing";
    case Awareness::LostYou:
      return "lost you";
    case Awareness::Caught:
      return "caught you";
  }
  return "";
}

int awarenessFill(Awareness::Level level) {
  // Indexed by the enum's value, so a level added or moved there needs the same change here.
  // LostYou fills 2, less than the 3 of Noticed, so the meter drops when he loses the player.
  static const int kFill[] = {0, 0, 1, 3, 4, 2, 4};
  return kFill[level];
}

std::string awarenessMeter(const Awareness& a) {
  if (a.level == Awareness::Absent) return {};
  std::string bar = "[";
  // Noticed fills 3 of the 4 steps and gives "[###.] noticed you!".
  for (int i = 0; i < kAwarenessSteps; ++i) bar += i < awarenessFill(a.level) ? '#' : '.';
  return bar + "] " + std::string(awarenessLabel(a.level));
}

std::string whyCaught(World& world) {
  Component* n = nullptr;
  for (Component* c : world.componentsOfClass(kNeighbour))
    if (fieldOr(*c, "caught", false)) n = c;
  if (!n) return {};
  Vec3 caughtAt = fieldOr(*n, "caughtAt", Vec3{});
  // Standing in a hiding spot's volume, not hidden: he came out (or never went in) beside him.
  for (Component* spot : world.componentsOfClass("PLayerHiding")) {
    // A spot still in use cannot explain the catch; the rest are tested before sight and nearness,
    // so this reason wins over both.
    if (fieldOr(*spot, "isHiding", false)) continue;
    for (auto* box : spot->gameObject().components<BoxCollider>())
      if (box->isTrigger && overBox(*box, caughtAt, 0.1f)) return "Caught while standing up from hiding";
  }
  int32_t how = fieldOr(*n, "noticedBy", int32_t{NotNoticed});
  float from = fieldOr(*n, "noticedFrom", 0.0f);
  char metres[16];
  // Rounds to whole metres but never below one: 6.4 reads "6 m" and 0.3 reads "1 m".
  std::snprintf(metres, sizeof metres, "%.0f m", std::max(1.0f, std::round(from)));
  if (how == BySight) {
    std::string room = roomAt(world, fieldOr(*n, "noticedAt", Vec3{}));
    return "He saw you from " + std::string(metres) + (room.empty() ? "" : " in " + room);
  }
  // A nearness notice from 3 m or more, or a catch with no notice recorded, falls through to the
  // last line.
  if (how == ByNearness && from < kNoticeAlwaysRange) return "He heard you within 3 m";
  return "He caught you from " + std::string(metres) + ", out of his sight: he was that close";
}

std::string playerStance(World& world) {
  // Hiding is checked first, so a player who is both hidden and crouched reads as hidden.
  for (Component* c : world.componentsOfClass("PLayerHiding"))
    if (fieldOr(*c, "isHiding", false)) return "hidden";
  for (Component* c : world.componentsOfClass("FpsBodyWalker"))
    if (c->gameObject().activeInHierarchy() && static_cast<FpsBodyWalker*>(c)->crouched)
      return "crouched (he cannot see you)";
  return {};
}

std::string roomAt(World& world, Vec3 point) {
  // The highest floor under the point, not above his knees: the storey he stands on.
  const GameObject* best = nullptr;
  float bestTop = -INFINITY;
  for (Component* c : world.componentsOfClass("BoxCollider")) {
    auto* box = static_cast<BoxCollider*>(c);
    const GameObject& o = box->gameObject();
    // The parent is required because its name is the room's name; a floor without one could not be
    // named.
    if (box->isTrigger || !isFloorName(o.name()) || !o.parent() || !o.activeInHierarchy()) continue;
    if (!overBox(*box, point, 0)) continue;
    float top = o.position().y + box->center.y + box->size.y * 0.5f;
    // With floor tops at 0 and 3, a point at height 2.5 picks the upper one, since 3 is within 0.6
    // above it, while a point at 2 picks the lower. On equal tops the first box found stays.
    if (top > point.y + 0.6f || top <= bestTop) continue;
    best = &o;
    bestTop = top;
  }
  if (!best) return {};
  return inWords(best->parent()->name());
}

}  // namespace hush
