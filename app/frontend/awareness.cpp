#include "app/frontend/awareness.h"

#include <cctype>
#include <cmath>
#include <cstdio>

#include "house/p_layer_hiding.h"
#include "neighbour/neighbour_controller.h"
#include "platform/audio.h"
#include "platform/fps_kit.h"
#include "platform/physics.h"

namespace hush {

namespace {
NeighbourController* neighbourIn(World& world) {
  for (Component* c : world.componentsOfClass("NeighbourController"))
    if (c->gameObject().activeInHierarchy()) return static_cast<NeighbourController*>(c);
  return nullptr;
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
  Vec3 local = r.inverse() * (p - (o.position() + r * box.center));
  Vec3 half = box.size * 0.5f;
  return std::fabs(local.x) <= half.x + margin && std::fabs(local.z) <= half.z + margin;
}
}  // namespace

Awareness readAwareness(World& world) {
  Awareness a;
  NeighbourController* n = neighbourIn(world);
  if (!n || !n->ready() || !n->target) return a;
  a.distance = Vec3::distance(n->gameObject().position(), n->target->position());
  a.noticeRange = n->followRange;
  if (n->caught) {
    a.level = Awareness::Caught;
  } else if (!n->canPatrol) {
    // In a chase he runs to where he last sensed the player; out of his senses, he is searching.
    bool shouting = n->myAudio && n->myAudio->isPlaying() && n->myAudio->clip == n->stopThereClip;
    a.level = n->unseenFor > 0 ? Awareness::LostYou : shouting ? Awareness::Noticed : Awareness::Chasing;
  } else {
    bool crouched = n->fpsWalker && n->fpsWalker->crouched;
    bool over = n->mgr && n->mgr->levelEnded();
    a.level = a.distance < n->followRange && !crouched && !over ? Awareness::Near : Awareness::Unaware;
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

std::string awarenessMeter(const Awareness& a) {
  if (a.level == Awareness::Absent) return {};
  static const int kFill[] = {0, 0, 1, 3, 4, 2, 4};
  std::string bar = "[";
  for (int i = 0; i < 4; ++i) bar += i < kFill[a.level] ? '#' : '.';
  return bar + "] " + std::string(awarenessLabel(a.level));
}

std::string whyCaught(World& world) {
  NeighbourController* n = nullptr;
  for (Component* c : world.componentsOfClass("NeighbourController"))
    if (static_cast<NeighbourController*>(c)->caught) n = static_cast<NeighbourController*>(c);
  if (!n) return {};
  // Standing in a hiding spot's volume, not hidden: he came out (or never went in) beside him.
  for (Component* c : world.componentsOfClass("PLayerHiding")) {
    auto* spot = static_cast<PLayerHiding*>(c);
    if (spot->isHiding) continue;
    for (auto* box : spot->gameObject().components<BoxCollider>())
      if (box->isTrigger && overBox(*box, n->caughtAt(), 0.1f)) return "Caught while standing up from hiding";
  }
  const auto& seen = n->lastNoticed();
  char metres[16];
  std::snprintf(metres, sizeof metres, "%.0f m", std::max(1.0f, std::round(seen.distance)));
  if (seen.how == NeighbourController::Noticing::Sight) {
    std::string room = roomAt(world, seen.playerAt);
    return "He saw you from " + std::string(metres) + (room.empty() ? "" : " in " + room);
  }
  char within[16];
  std::snprintf(within, sizeof within, "%g m", NeighbourController::kNoticeAlwaysRange);
  if (seen.how == NeighbourController::Noticing::Near &&
      seen.distance < NeighbourController::kNoticeAlwaysRange)
    return "He heard you within " + std::string(within);
  return "He caught you from " + std::string(metres) + ", out of his sight: he was that close";
}

std::string playerStance(World& world) {
  for (Component* c : world.componentsOfClass("PLayerHiding"))
    if (static_cast<PLayerHiding*>(c)->isHiding) return "hidden";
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
    if (box->isTrigger || !isFloorName(o.name()) || !o.parent() || !o.activeInHierarchy()) continue;
    if (!overBox(*box, point, 0)) continue;
    float top = o.position().y + box->center.y + box->size.y * 0.5f;
    if (top > point.y + 0.6f || top <= bestTop) continue;
    best = &o;
    bestTop = top;
  }
  if (!best) return {};
  return inWords(best->parent()->name());
}

}  // namespace hush
