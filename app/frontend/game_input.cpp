#include "app/frontend/game_input.h"

#include <sstream>

#include "engine/refs.h"
#include "platform/fps_kit.h"

namespace hush {

namespace {
std::string number(float v) {
  std::ostringstream s;
  s << v;
  return s.str();
}

// The one component of a class, as the replay's move, hold and look verbs need it.
Component* only(World& world, const char* className) {
  auto all = world.componentsOfClass(className);
  return all.size() == 1 ? all[0] : nullptr;
}
}  // namespace

std::string replayName(World& world, GameObject& o) {
  std::string path = o.path(), error;
  if (resolveObject(world, path, &error) == &o) return path;
  // Two objects share the path (a scene's object and its namesake kept from an earlier load):
  // name it from an ancestor that carries the one component of its class, "Class/Child".
  std::string below;
  for (GameObject* a = &o; a; a = a->parent()) {
    for (auto& c : a->allComponents()) {
      std::string ref = c->classInfo().name + below;
      if (resolveObject(world, ref, &error) == &o) return ref;
    }
    below = "/" + a->name() + below;
  }
  return {};
}

void GameInput::apply(World& world, const Held& held, const Recorder& record) {
  if (auto* reader = static_cast<FpsInputReader*>(only(world, "FpsInputReader"))) {
    if (reader->moveX != held.moveX || reader->moveY != held.moveY) {
      reader->moveX = held.moveX;
      reader->moveY = held.moveY;
      record("move " + number(held.moveX) + " " + number(held.moveY));
    }
    if (reader->sprintHold != held.run) {
      reader->sprintHold = held.run;
      record(held.run ? "hold run" : "release run");
    }
    if (reader->crouchHold != held.crouch) {
      reader->crouchHold = held.crouch;
      record(held.crouch ? "hold crouch" : "release crouch");
    }
  }
  if (held.yaw != 0 || held.pitch != 0)
    if (auto* look = static_cast<FpsCameraLook*>(only(world, "FpsCameraLook"))) {
      look->lookYaw = held.yaw;
      look->lookPitch = held.pitch;
      record("look " + number(held.yaw) + " " + number(held.pitch));
    }
  if (backPending_ > 0) {
    world.input().releaseBackKey();
    record("key back");
    --backPending_;
  }
  for (Ref<Button>& b : presses_) {
    if (!b) continue;
    std::string name = replayName(world, b->gameObject());
    if (b->press())
      record(name.empty() ? "# pressed " + b->gameObject().path() + ", which no replay line can name"
                          : "press " + name);
  }
  presses_.clear();
}

}  // namespace hush
