// Loading scenes by name, at once or in the background.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "platform/routine.h"

namespace hush {

// The progress of a background load. `isDone` turns true in the frame in which the loaded scene
// has replaced the old one.
struct SceneLoadOperation {
  std::string scene;
  bool isDone = false;
  bool failed = false;
};

// In a routine: `co_await loadEnded(*loading)` waits, once a frame, until the background load is
// done or has failed (the loader logs a failure; the current scene then stays). Keep the
// operation's shared_ptr in the routine while it waits: the wait holds a plain pointer, since
// g++ 12 may destroy an awaited temporary twice, which a captured shared_ptr would not survive.
inline auto loadEnded(const SceneLoadOperation& operation) {
  const SceneLoadOperation* o = &operation;
  return until([o] { return o->isDone || o->failed; });
}

class SceneLoader {
 public:
  virtual ~SceneLoader() = default;
  // The new scene replaces the current one at the start of the next frame.
  virtual void load(const std::string& scene) = 0;
  // The scene is read off the main thread and replaces the current one at the start of the next
  // frame (which waits for the reading if it has not finished).
  virtual std::shared_ptr<const SceneLoadOperation> loadAsync(const std::string& scene) = 0;
  virtual const std::string& activeScene() const = 0;

  // Loads asked for and not yet applied.
  virtual bool pending() const = 0;
  // How many loads have failed so far (a scene that could not be read or built), and the reason
  // of the last one as the log wrote it: a host that drives the game watches these to stop a run
  // that has ended up in the wrong scene.
  virtual size_t failedLoads() const = 0;
  virtual const std::string& lastFailure() const = 0;
};

}  // namespace hush
