// Scenes as data: JSON scene files, read and checked whole, then built into a world.
//
// Reading does every check (classes, fields, types, paths, assets, bindings) and touches no
// world, so a loader thread can do it; building only constructs and cannot fail. A bad file is
// refused with one message naming the file, the object path and the field. The format is
// described for scene authors in docs/scene-format.md.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/world.h"

namespace hush {

class SceneFiles final : public SceneSource {
 public:
  // Scenes are read from `<directory>/<scene>.json`.
  explicit SceneFiles(std::string directory);

  std::shared_ptr<const SceneData> read(const std::string& scene, std::string* error) const override;
  // Creates the scene's objects in the world's current scene: objects and their components
  // first, then fields, so that references may point forward in the file. The world wakes them
  // at its next frame start.
  void build(World& world, const SceneData& data) const override;

  // Reads a scene from JSON text; `label` stands for the file in error messages. Such a scene
  // cannot include files; parseText reads its includes from this directory.
  static std::shared_ptr<const SceneData> parse(std::string_view json, const std::string& label,
                                                std::string* error);
  std::shared_ptr<const SceneData> parseText(std::string_view json, const std::string& label,
                                             std::string* error) const;

  const std::string& directory() const { return directory_; }

 private:
  std::string directory_;
};

}  // namespace hush
