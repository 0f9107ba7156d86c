// The world: the loaded scene, the objects kept across loads, the frame loop and the services
// the game reaches through its components (`world().clock()`, `world().find(...)`).
//
// Frame order, every step (why, in brief):
//   1. advance the clocks; a back-key release becomes visible for this frame; last frame's debug
//      lines go;
//   2. apply a pending scene load, so the new scene's objects see a whole frame;
//   3. wake (awake, then onEnable) the components of newly active objects; then bake the
//      navigation mesh if the static colliders changed (a load, a wall switched on), so that agents
//      plan on the walls of this frame;
//   4. start every enabled component that has not started, in execution order: the level
//      manager's start reads the level before anyone else reads it;
//   5. deliver the messages plugins sent since the last frame, to active objects found by name:
//      they arrive between frames, once the receivers have started; what a receiver makes a
//      plugin send waits for the next frame;
//   6. tell the physics and the navigation of every object whose world pose changed since the
//      last time (its own, or an ancestor's): the step and this frame's rays see colliders where
//      the starts, the messages and last frame's updates put them, and a moved wall asks for a
//      bake at the next frame's phase 3;
//   7. physics step, then trigger enter/exit and collision enter calls (collected during the
//      step, delivered after it, so callbacks may change the world freely);
//   8. update every runnable component, in execution order, then creation order;
//   9. resume routines whose wait is over, run timed calls that are due;
//  10. destroy what was marked for destruction, so nothing walked this frame disappears under it.
// Components added or destroyed during a frame join or leave the walked lists at the next
// merge point (before phase 3, and again before phase 8, so that what woke this frame updates
// this frame) or at phase 10.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ads.h"
#include "platform/app.h"
#include "platform/clock.h"
#include "platform/debug_draw.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/navigation.h"
#include "platform/object.h"
#include "platform/physics.h"
#include "platform/plugin.h"
#include "platform/prefs.h"
#include "platform/scenes.h"
#include "platform/web.h"

namespace hush {

// A scene read and checked, ready to become objects. Opaque to the game.
struct SceneData;

// Where scenes come from. `read` may run off the main thread and does all the checking, so that
// `build` cannot fail half-way: a bad scene is refused whole, before anything changes.
class SceneSource {
 public:
  virtual ~SceneSource() = default;
  virtual std::shared_ptr<const SceneData> read(const std::string& scene, std::string* error) const = 0;
  virtual void build(World& world, const SceneData& data) const = 0;
};

class WorldSceneLoader;

class World {
 public:
  struct Services {
    Prefs* prefs = nullptr;               // required
    AppServices* app = nullptr;           // required
    const SceneSource* scenes = nullptr;  // optional: without it, loads by name fail
    Web* web = nullptr;                   // optional: without it, every request fails
    // A background load arrives in the first frame that starts after its reading is done, so a
    // long read never holds a frame. Hosts that must take the same frames on any machine (tests,
    // replays) set this: each background load then arrives in the frame after it was asked,
    // and that frame waits for the reading if need be.
    bool loadsArriveNextFrame = false;
  };

  explicit World(Services services);
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // Runs one frame of `realSeconds` of real time.
  void step(double realSeconds);

  // Objects.
  GameObject& createObject(std::string name, GameObject* parent = nullptr);
  // First active object with this name among the loaded scene and the kept objects.
  GameObject* find(std::string_view name) const;
  // Deep copy of `original` and its subtree, named "<name>(Clone)", at the original's world
  // pose; references inside the copied subtree point at the copies.
  GameObject& instantiate(const GameObject& original, GameObject* parent = nullptr);
  // Marks for destruction at the end of this frame, or after `delay` seconds of game time.
  void destroy(GameObject& object, float delay = 0);
  void destroy(Component& component);
  // Survives later scene loads (a root object and its subtree).
  void keepAcrossLoads(GameObject& object);
  // Root objects in creation order (the loaded scene's and the kept ones).
  std::vector<GameObject*> roots() const;
  // All objects carrying a component of this class, active or not.
  std::vector<Component*> componentsOfClass(std::string_view className) const;

  // Services.
  Clock& clock() { return clock_; }
  const Clock& clock() const { return clock_; }
  SceneLoader& scenes();
  Physics& physics();
  Navigation& navigation();
  Web& web();
  Plugins& plugins();
  Prefs& prefs() { return *services_.prefs; }
  Log& log() { return log_; }
  AppServices& app() { return *services_.app; }
  Ads& ads() { return ads_; }
  Input& input() { return input_; }
  // This frame's debug lines (emptied as each frame starts).
  DebugDraw& debugDraw() { return debugDraw_; }

  // Runs an operation by name the way a button binding would; false (with the reason) when the
  // operation or its argument does not fit.
  static bool callOperation(Component& target, std::string_view operation, const Arg& arg,
                            std::string* error);

  struct Impl;
  Impl& impl() { return *impl_; }

 private:
  friend class GameObject;
  friend class Component;
  friend struct WorldAccess;
  friend class WorldSceneLoader;

  Services services_;
  Clock clock_;
  Log log_;
  Ads ads_{log_};
  Input input_;
  DebugDraw debugDraw_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace hush
