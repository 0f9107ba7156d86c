// REFs as replays and tests write them: any text names one object (or member) of a small scene,
// or is refused with a reason.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/pref_file.h"
#include "engine/refs.h"
#include "engine/scene_file.h"
#include "platform/world.h"

namespace {

// Paths, classes with reference and array fields, repeated names, a switched-off branch.
const char* kScene = R"({
  "objects": [
    {"name": "UI", "children": [
      {"name": "Objective", "children": [
        {"name": "OK", "components": [{"class": "Button"}, {"class": "Text", "text": "Go"}]},
        {"name": "Twin", "components": [{"class": "Text"}]},
        {"name": "Twin", "components": [{"class": "Text"}]}]},
      {"name": "Off", "active": false, "children": [{"name": "Inner"}]}]},
    {"name": "Ball", "components": [{"class": "SphereCollider", "radius": 2}]},
    {"name": "Box", "components": [{"class": "BoxCollider"}, {"class": "BoxCollider"}]}
  ]})";

struct Fixture {
  hush::MemoryPrefs prefs;
  hush::RecordingAppServices app;
  hush::SceneFiles files{""};
  hush::World world{hush::World::Services{&prefs, &app, &files}};
  Fixture() {
    std::string error;
    auto scene = hush::SceneFiles::parse(kScene, "refs.json", &error);
    if (!scene) __builtin_trap();
    files.build(world, *scene);
    world.step(1.0 / 60);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace hush;
  static Fixture fixture;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string error;
  GameObject* object = resolveObject(fixture.world, text, &error);
  if (!object && error.empty()) __builtin_trap();
  MemberRef member;
  error.clear();
  if (resolveMember(fixture.world, text, &member, &error)) {
    if (const FieldInfo* f = member.component->classInfo().field(member.member))
      (void)formatField(*member.component, *f, member.index);
  } else if (error.empty()) {
    __builtin_trap();
  }
  (void)parseArg(text);
  return 0;
}
