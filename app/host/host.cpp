#include "app/host/host.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "engine/navigation.h"
#include "platform/class_state.h"

namespace hush {

namespace fs = std::filesystem;

namespace {
// Scenes held as text by name in front of the scene files.
class LayeredScenes final : public SceneSource {
 public:
  LayeredScenes(std::map<std::string, std::string> inline_, const SceneFiles& files, const SceneSource& under)
      : inline_(std::move(inline_)), files_(files), under_(under) {}
  std::shared_ptr<const SceneData> read(const std::string& scene, std::string* error) const override {
    auto it = inline_.find(scene);
    if (it == inline_.end()) return under_.read(scene, error);
    return files_.parseText(it->second, scene, error);
  }
  void build(World& world, const SceneData& data) const override { under_.build(world, data); }
  // Called between frames only: background reads never run while it changes.
  void add(const std::string& name, std::string json) { inline_[name] = std::move(json); }

 private:
  std::map<std::string, std::string> inline_;
  const SceneFiles& files_;  // parses the inline scenes, whose includes it reads
  const SceneSource& under_;
};
}  // namespace

std::string Host::defaultScenesDir() {
  if (const char* env = std::getenv("HUSH_SCENES")) return env;
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    // build/<preset>/hush -> <source>/scenes
    fs::path candidate = exe.parent_path().parent_path().parent_path() / "scenes";
    if (fs::is_directory(candidate / "replays", ec)) return candidate.string();
  }
  return std::string(HUSH_SOURCE_DIR) + "/scenes";
}

Host::Host(Options options) {
  // A host is one run of the app: what the game keeps class-wide for a run starts afresh.
  resetClassState();
  scenesDir_ = options.scenesDir.empty() ? defaultScenesDir() : options.scenesDir;
  if (options.prefsDir.empty()) {
    std::string tmpl = (fs::temp_directory_path() / "hush-prefs-XXXXXX").string();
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
  // The folder goes with the run: its store need not wait for the disk.
  if (ownsPrefsDir_) prefs_->setDurable(false);
  // A folder given holds the scenes that differ from the game's own: the rest are read from
  // those below it.
  std::string below;
  std::error_code ec;
  if (!options.scenesDir.empty() && fs::is_directory(scenesDir_, ec)) {
    std::string shipped = defaultScenesDir();
    if (!fs::equivalent(shipped, scenesDir_, ec)) below = shipped;
  }
  files_ = std::make_unique<SceneFiles>(scenesDir_, below);
  const SceneSource& under = options.sharedScenes ? *options.sharedScenes : *files_;
  scenes_ = std::make_unique<LayeredScenes>(std::move(options.inlineScenes), *files_, under);
  web_ = std::make_unique<CurlWeb>((fs::path(scenesDir_) / "resources").string());
  if (!below.empty()) web_->setResourcesBelow((fs::path(below) / "resources").string());
  web_->setOffline(!options.network);
  world_ = std::make_unique<World>(
      World::Services{prefs_.get(), &app_, scenes_.get(), web_.get(), options.loadsArriveNextFrame});
  if (options.console) world_->log().addSink(std::move(options.console));
  prefs_->setLog(&world_->log());
  app_.log = &world_->log();
  navigationOf(*world_).setCacheDir(navigationCacheDir());
}

// Baked navigation meshes are kept next to the program (build/<preset>/navmesh-cache), or where
// HUSH_NAV_CACHE says; HUSH_NAV_CACHE set empty keeps none. Never in the scenes folder.
std::string Host::navigationCacheDir() {
  if (const char* env = std::getenv("HUSH_NAV_CACHE")) return env;
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : (exe.parent_path() / "navmesh-cache").string();
}

void Host::addInlineScene(const std::string& name, std::string json) {
  static_cast<LayeredScenes&>(*scenes_).add(name, std::move(json));
}

Host::~Host() {
  // The game has ended (a quit, the end of a replay, the front end's exit): the platform saves the
  // store then, so values the game wrote without a save ("Level1CutScene") reach the disk. Before
  // the world goes, whose log the store reports to.
  if (!finished_) finish();
  world_.reset();
  if (ownsPrefsDir_) {
    std::error_code ec;
    fs::remove_all(prefsDir_, ec);
  }
}

}  // namespace hush
