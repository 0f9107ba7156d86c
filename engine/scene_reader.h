// Reading a scene: the checks that turn a scene's JSON text into a SceneData, one reader per
// scene read. Every check refuses with one message naming the file, the object path and the
// field. The reader's work is split by what it reads: scene_reader.cpp walks the objects and their
// components, resolves object paths and checks plain values; scene_includes.cpp reads included
// files; scene_assets.cpp the asset tables; scene_fields.cpp the components' fields and bindings.
// Internal to the engine: SceneFiles is the way in.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/scene_data.h"
#include "engine/scene_document.h"
#include "engine/scene_file.h"

namespace hush::scene {

using Data = SceneData;

// Limits of what a scene may hold, past the document's own (file size, nesting).
constexpr int kMaxDepth = 64;            // levels of children
constexpr size_t kMaxObjects = 250'000;  // scene objects, includes and all
constexpr size_t kMaxArray = 1'000'000;  // elements of one array field
constexpr int kMaxTextureSide = 4096;
// Included files read for one scene, repeats counted: a file included twice by each of a chain of
// files would otherwise grow the scene exponentially.
constexpr int kMaxIncludes = 64;

// The keys each kind of entry takes, in the order a refusal lists them. The reader checks them
// after building; the document builder, given the shape made of them (fileShape), leaves out the
// values of any other key.
namespace keys {
inline constexpr std::string_view file[] = {"assets", "objects"};
inline constexpr std::string_view assets[] = {"clips", "pictures", "textures", "materials", "animations"};
inline constexpr std::string_view clip[] = {"length"};
inline constexpr std::string_view picture[] = {"width", "height", "caption"};
inline constexpr std::string_view texture[] = {"width", "height", "wrapMode"};
inline constexpr std::string_view material[] = {"color", "colors", "floats"};
inline constexpr std::string_view animation[] = {"length", "events"};
inline constexpr std::string_view event[] = {"time", "operation"};
inline constexpr std::string_view object[] = {"name",     "tag",   "layer",      "active",  "position",
                                              "rotation", "scale", "components", "children"};
inline constexpr std::string_view include[] = {"include"};
inline constexpr std::string_view binding[] = {"target", "class", "operation", "argument"};
}  // namespace keys

// The shape of a scene file: the keys above, and a component's class, its "enabled" and the
// fields of its class (of any class, for a field written before the class).
const Shape& fileShape();

// What a check throws: the whole message, file first.
struct Refusal {
  std::string message;
};

std::string inQuotes(std::string_view s);
// "clip", "picture" and so on, for a message about a field of that kind.
std::string_view fieldTypeWord(FieldType t);

// Reads the text of a scene, or refuses it, whole. `includes` null: the scene was given as text
// and cannot include files; `name` is the scene's own name, so that an include of it is seen as
// a cycle.
std::shared_ptr<const SceneData> readScene(std::string_view text, const std::string& label,
                                           const std::string& name, const SceneFiles* includes,
                                           std::string* error);

class SceneReader {
 public:
  SceneReader(const std::string& label, const std::string& name, const SceneFiles* includes)
      : source_(includes) {
    files_.push_back({label, name});
  }

  std::shared_ptr<Data> run(std::string_view text);

 private:
  // ---- files and includes (scene_includes.cpp)

  struct File {
    std::string label;  // as named in messages
    std::string name;   // as included, or the scene's own name
  };

  // Reads one file's assets and objects; its root objects go under `parent` (-1: scene roots).
  void readFile(std::string_view text, int32_t parent, int depth);
  // The entries of an "objects" or "children" array: objects, or includes standing for the root
  // objects of another file.
  void readEntries(const json& entries, int32_t parent, const std::string& where, int depth);
  void include(const json& entry, int32_t parent, const std::string& where, int depth);
  // Siblings of one file may share a name (only a path through it is refused), but a name that an
  // included file shares with a sibling from another file is refused at once: whoever edits one
  // file cannot see the other's names.
  void checkNamesAcrossFiles(const std::vector<int32_t>& siblings);

  // ---- messages

  [[noreturn]] void refuse(const std::string& where, const std::string& what) const;
  void checkKeys(const json& obj, std::span<const std::string_view> allowed, const std::string& where) const;
  json parseJson(std::string_view text) const;

  // ---- plain values

  static bool integral(const json& v, int64_t lo, int64_t hi, int64_t* out);
  bool boolean(const json& v, const std::string& where) const;
  int32_t int32(const json& v, const std::string& where, int64_t lo = INT32_MIN,
                int64_t hi = INT32_MAX) const;
  float number(const json& v, const std::string& where) const;
  std::string string(const json& v, const std::string& where) const;
  Vec3 vec3(const json& v, const std::string& where) const;
  Color color(const json& v, const std::string& where) const;

  // ---- assets (scene_assets.cpp)

  void readAssets(const json& assets);
  int32_t assetIndex(FieldType type, const std::string& name, const std::string& where) const;

  // ---- objects and paths

  void readObject(const json& j, int32_t parent, const std::string& where, int depth);
  // Resolves a path from the scene root, refusing names that repeat among siblings along it.
  int32_t resolve(const std::string& path, const std::string& where) const;

  // ---- fields and bindings (scene_fields.cpp)

  // Whether a component of class `candidate` fits the component reference `field`.
  static bool fits(const FieldInfo& field, const ClassInfo& candidate);
  Data::Value readElement(const FieldInfo& f, const json& v, const std::string& where);
  template <class N>
  N atLeast(const FieldInfo& f, N value, const std::string& where) const;
  // An animation's events call operations on the object that plays it: each must name an
  // operation without an argument of some component on that object, checked like a binding.
  void checkEvents(const AnimationClip& clip, const std::string& where) const;
  Data::BindingSpec readBinding(const json& v, const std::string& where);
  void readFields(size_t objectIndex, size_t componentIndex);

  const SceneFiles* source_;
  std::vector<File> files_;       // the scene's own file first, then each include as read
  std::vector<int32_t> open_{0};  // the files being read, outermost first
  int32_t current_ = 0;           // the file that messages name
  int includes_ = 0;
  size_t bytes_ = 0;       // of the scene's text and its includes' so far
  std::deque<json> docs_;  // kept: components' entries point into them until the fields are read
  std::shared_ptr<Data> data_ = std::make_shared<Data>();
  std::map<std::string, std::unordered_map<std::string, int32_t>> assetNames_;
  std::map<std::string, std::vector<int32_t>> assetFile_;  // per asset table, per entry
  std::vector<std::string> paths_;                         // per object
  std::vector<int32_t> objectFile_;                        // per object, into files_
  std::vector<std::vector<int32_t>> children_;             // per object, in file order
  std::vector<std::vector<const json*>> componentJson_;    // per object, per component
  std::vector<int32_t> roots_;
  int32_t fieldObject_ = -1;  // the object whose fields are being read
};

}  // namespace hush::scene
