// A scene as the reader leaves it for the builder: read, checked and resolved to indices. Internal
// to the engine; other code knows it only by name, through SceneSource.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "platform/rendering.h"
#include "platform/world.h"

namespace hush {

// A scene as read and checked: everything resolved to indices, so that building is a plain walk.
struct SceneData {
  struct ObjectIndex {
    int32_t index = -1;  // -1: empty
  };
  struct ComponentSlot {
    int32_t object = -1;  // -1: empty
    int32_t component = 0;
  };
  struct AssetIndex {
    int32_t index = -1;  // into the table of the field's kind; -1: empty
  };
  struct BindingSpec {
    int32_t target = -1;
    std::string className, operation;
    Arg argument;
    int32_t argumentObject = -1;  // an object argument, resolved to a reference when built
  };
  using Value = std::variant<bool, int32_t, float, std::string, Vec3, Color, ObjectIndex, ComponentSlot,
                             AssetIndex, BindingSpec>;

  struct FieldSetting {
    const FieldInfo* field = nullptr;
    std::vector<Value> values;  // one for a scalar field
  };
  struct ComponentSpec {
    const ClassInfo* cls = nullptr;
    bool enabled = true;
    std::vector<FieldSetting> fields;
  };
  struct ObjectSpec {
    std::string name;
    std::string tag = "Untagged";
    int32_t layer = 0;
    bool active = true;
    Vec3 position, rotation, scale{1, 1, 1};
    int32_t parent = -1;
    std::vector<ComponentSpec> components;
  };

  std::vector<AudioClip> clips;
  std::vector<Picture> pictures;
  std::vector<Texture> textures;
  std::vector<Material> materials;
  std::vector<AnimationClip> animations;
  std::vector<ObjectSpec> objects;  // parents before their children, siblings in file order
};

}  // namespace hush
