/*
 * Sets up one run of the game. The constructor settles the scene and preference folders, then
 * builds the preference store, the scene reader and last the world that uses them; the destructor
 * takes the world down before it deletes a temporary folder.
 */
#include "app/host.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace hush {

namespace fs = std::filesystem;

std::string Host::defaultScenesDir() {
  if (const char* env = std::getenv("HUSH_SCENES")) return env;
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    // build/<preset>/hush -> <source>/scenes
    fs::path candidate = exe.parent_path().parent_path().parent_path() / "scenes";
    // Asking for `replays` inside keeps an unrelated folder named `scenes` from being taken.
    if (fs::is_directory(candidate / "replays", ec)) return candidate.string();
  }
  return std::string(HUSH_SOURCE_DIR) + "/scenes";
}

Host::Host(Options options) {
  scenesDir_ = options.scenesDir.empty() ? defaultScenesDir() : options.scenesDir;
  if (options.prefsDir.empty()) {
    std::string tmpl = (fs::temp_directory_path() / "hush-prefs-XXXXXX").string();
    // mkdtemp writes the final name over the X's, so it needs the string's own buffer.
    if (char* made = mkdtemp(tmpl.data())) {
      prefsDir_ = made;
      ownsPrefsDir_ = true;
    } else {
      prefsDir_ = fs::temp_directory_path().string();
    }
  } else {
    prefsDir_ = options.prefsDir;
    std::error_code ec;
    fs::create_directories(prefsDir_, ec);
  }
  prefsPath_ = (fs::path(prefsDir_) / "prefs.txt").string();
  prefs_ = std::make_unique<FilePrefs>(prefsPath_);
  scenes_ = std::make_unique<SceneFiles>(scenesDir_);
  world_ = std::make_unique<World>(World::Services{prefs_.get(), &app_, scenes_.get()});
}

Host::~Host() {
  // The world holds plain pointers to the services, so it goes while they still exist.
  world_.reset();
  if (ownsPrefsDir_) {
    std::error_code ec;
    fs::remove_all(prefsDir_, ec);
  }
}

}  // namespace hush
