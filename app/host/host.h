// A headless game: a world with its preference file, its scenes and recorded app services.
// The replay runner and the test stage both drive one.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "engine/curl_web.h"
#include "engine/pref_file.h"
#include "engine/scene_file.h"
#include "platform/world.h"

namespace hush {

class Host {
 public:
  struct Options {
    std::string prefsDir;   // empty: a new temporary directory, removed with the host
    std::string scenesDir;  // empty: the game's own scenes
    // Scenes given as JSON text by name; they win over files of the same name.
    std::map<std::string, std::string> inlineScenes;
    // When set, scenes are read through it instead of from `scenesDir` (which still names the
    // packaged resources): hosts on several threads can share one source that reads and parses
    // each scene once. It must outlive the host and be safe to read from several threads.
    const SceneSource* sharedScenes = nullptr;
    // Gets every log line from the moment the world exists, before anything else is logged.
    Log::Sink console;
    // Background loads arrive in the frame after they are asked, however long the reading takes,
    // so that a run takes the same frames on any machine (see World::Services). A host that a
    // person plays switches it off, so that loading never holds a frame.
    bool loadsArriveNextFrame = true;
    // Whether web requests and look-ups reach the network; off, they fail at once (see CurlWeb).
    bool network = false;
  };
  explicit Host(Options options);
  // Saves the preference store, as the platform does when the app ends, unless finish() did.
  ~Host();

  World& world() { return *world_; }
  FilePrefs& prefs() { return *prefs_; }
  RecordingAppServices& app() { return app_; }
  CurlWeb& web() { return *web_; }
  const std::string& prefsPath() const { return prefsPath_; }
  const std::string& scenesDir() const { return scenesDir_; }

  // True once the game asked to quit (the exit popup's yes): the host runs no frame after the one
  // in which it asked, and ends with finish().
  bool quitRequested() const { return app_.quitRequested; }
  // Ends the game as a quit does: saves the preference store, so that values held only in memory
  // reach the disk. False when the save failed (the store logs why). The destructor does it for a
  // host that was not finished; whoever listens to the log should finish first, while listening.
  bool finish() {
    finished_ = true;
    return prefs_->save();
  }
  // Ends the game as a killed app ends: nothing more reaches the disk.
  void kill() { finished_ = true; }
  bool finished() const { return finished_; }

  // Adds (or replaces) a scene given as JSON text.
  void addInlineScene(const std::string& name, std::string json);

  // The game's scenes folder: beside the executable's build tree, or the source tree's.
  static std::string defaultScenesDir();
  // Where baked navigation meshes are kept between runs; empty for none.
  static std::string navigationCacheDir();

 private:
  std::string prefsDir_, prefsPath_, scenesDir_;
  bool ownsPrefsDir_ = false;
  bool finished_ = false;
  std::unique_ptr<FilePrefs> prefs_;
  std::unique_ptr<SceneFiles> files_;
  std::unique_ptr<SceneSource> scenes_;
  std::unique_ptr<CurlWeb> web_;
  RecordingAppServices app_;
  std::unique_ptr<World> world_;
};

}  // namespace hush
