// Scene files: any text is either refused with a message or becomes a scene that builds and runs
// two frames without a fault.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/pref_file.h"
#include "engine/scene_file.h"
#include "platform/world.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace hush;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string error;
  // Includes are read from the game's own scenes, so the shipped game scene and its house load.
  static const SceneFiles files(HUSH_SOURCE_DIR "/scenes");
  auto scene = files.parseText(text, "fuzz.json", &error);
  if (!scene) {
    if (error.empty()) __builtin_trap();  // a refusal always says why
    return 0;
  }
  MemoryPrefs prefs;
  RecordingAppServices app;
  World world(World::Services{&prefs, &app, &files});
  files.build(world, *scene);
  world.step(1.0 / 60);
  world.step(1.0 / 60);
  return 0;
}
