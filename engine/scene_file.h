// Scenes as data: JSON scene files, read and checked whole, then built into a world.
//
// Reading does every check (classes, fields, types, paths, assets, bindings) and touches no
// world, so a loader thread can do it; building only constructs and cannot fail. A bad file is
// refused with one message naming the file, the object path and the field. The format is
// described for scene authors in docs/scene-format.md.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/world.h"

namespace hush {

class SceneFiles final : public SceneSource {
 public:
  // Scenes are read from `<directory>/<scene>.json`; with `below` given, a scene (or included
  // file) missing from `directory` is read from `below/<scene>.json`: a folder that holds only the
  // files that differ from the game's own.
  explicit SceneFiles(std::string directory, std::string below = {});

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
  const std::string& below() const { return below_; }

  // The one rule for every scene name (read, included, loaded by a replay): parts joined by "/",
  // none empty, "." or "..", no backslash and no control character. False with the reason.
  static bool validName(std::string_view name, std::string* why);
  // Reads the file of the scene `name` from the first layer that has it; the file (or the link
  // it is) must stay inside that folder and be a regular file. `label` is the file as messages
  // name it; false with the reason in `error` (without the label).
  bool readNamed(const std::string& name, std::string* label, std::string* text, std::string* error) const;

 private:
  std::string directory_, below_;
  // Every scene read, with the text of each file it was read from (its own, then its includes
  // in the order read): a game loads the same few scenes again and again (a level's end, the
  // menu and back), and a scene whose files still hold those very bytes is not parsed and
  // checked again. Loader threads read too, hence the lock.
  struct Kept {
    std::vector<std::pair<std::string, std::string>> files;  // scene name, text
    std::shared_ptr<const SceneData> data;
  };
  mutable std::mutex keptLock_;
  mutable std::map<std::string, Kept> kept_;
};

}  // namespace hush
