// Included files: a scene entry that stands for the root objects of another scene file, read in
// place, within the scenes folder, without cycles and within the limits of count and size.
#include "engine/scene_reader.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

namespace hush::scene {

// Reads one file's assets and objects; its root objects go under `parent` (-1: scene roots).
void SceneReader::readFile(std::string_view text, int32_t parent, int depth) {
  docs_.push_back(parseJson(text));
  const json& doc = docs_.back();
  if (!doc.is_object()) refuse("", "a scene is a JSON object with \"objects\" (and optionally \"assets\")");
  checkKeys(doc, keys::file, "");
  if (auto it = doc.find("assets"); it != doc.end()) readAssets(*it);
  auto objects = doc.find("objects");
  if (objects == doc.end()) refuse("objects", "missing");
  if (!objects->is_array()) refuse("objects", "expected an array of objects");
  readEntries(*objects, parent, "objects", depth);
}

// The entries of an "objects" or "children" array: objects, or includes standing for the root
// objects of another file.
void SceneReader::readEntries(const json& entries, int32_t parent, const std::string& where, int depth) {
  for (size_t i = 0; i < entries.size(); ++i) {
    const json& e = entries[i];
    std::string at = where + "[" + std::to_string(i) + "]";
    if (e.is_object() && e.contains("include"))
      include(e, parent, at, depth);
    else
      readObject(e, parent, at, depth);
  }
}

void SceneReader::include(const json& entry, int32_t parent, const std::string& where, int depth) {
  checkKeys(entry, keys::include, where);
  std::string name = string(entry["include"], where + ": include");
  if (!source_) refuse(where + ": include", "a scene given as text cannot include files");
  std::string why;
  if (!SceneFiles::validName(name, &why)) refuse(where + ": include", inQuotes(name) + " is " + why);
  std::string chain;
  bool cycle = false;
  for (int32_t f : open_) {
    chain += files_[f].name + " -> ";
    cycle = cycle || files_[f].name == name;
  }
  if (cycle) refuse(where + ": include", "includes form a cycle: " + chain + name);
  if (++includes_ > kMaxIncludes)
    refuse(where + ": include", "more than " + std::to_string(kMaxIncludes) + " included files");
  std::string label, text, error;
  if (!source_->readNamed(name, &label, &text, &error)) refuse(where + ": include", label + ": " + error);
  // A file's own limit holds for the scene with all it includes: many includes of a large file
  // would otherwise take that many times the memory.
  bytes_ += text.size();
  if (bytes_ > static_cast<size_t>(kMaxFileBytes))
    refuse(where + ": include",
           "the scene and its includes come to more than " + std::to_string(kMaxFileBytes >> 20) + " MiB");

  int32_t outer = current_;
  current_ = static_cast<int32_t>(files_.size());
  files_.push_back({label, name});
  open_.push_back(current_);
  readFile(text, parent, depth);
  open_.pop_back();
  current_ = outer;
}

// Siblings of one file may share a name (only a path through it is refused), but a name that an
// included file shares with a sibling from another file is refused at once: whoever edits one
// file cannot see the other's names.
void SceneReader::checkNamesAcrossFiles(const std::vector<int32_t>& siblings) {
  if (siblings.size() < 2) return;
  bool mixed = false;
  for (int32_t s : siblings) mixed = mixed || objectFile_[s] != objectFile_[siblings[0]];
  if (!mixed) return;
  std::unordered_map<std::string_view, int32_t> first;
  for (int32_t s : siblings) {
    auto [it, fresh] = first.emplace(data_->objects[s].name, s);
    if (fresh || objectFile_[it->second] == objectFile_[s]) continue;
    current_ = objectFile_[s];
    refuse(paths_[s], "name " + inQuotes(data_->objects[s].name) + " is also given to a sibling in " +
                          files_[objectFile_[it->second]].label +
                          " (siblings may share a name within one file only)");
  }
}

}  // namespace hush::scene
