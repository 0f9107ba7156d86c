#include "engine/scene_file.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/rendering.h"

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

namespace {

using json = nlohmann::json;
using Data = SceneData;

// The parser's callback marks an object that repeated a key with this member (nlohmann keeps the
// last value silently, which would hide an author's copy-paste slip).
const std::string kDuplicateMark = "\x01";

constexpr int kMaxDepth = 64;
constexpr size_t kMaxArray = 1'000'000;
constexpr int kMaxTextureSide = 4096;
constexpr std::streamsize kMaxFileBytes = 64 << 20;
// Included files read for one scene, repeats counted: a file included twice by each of a chain of
// files would otherwise grow the scene exponentially.
constexpr int kMaxIncludes = 64;

struct Refusal {
  std::string message;
};

std::string printable(std::string_view s) {
  std::string out;
  for (unsigned char c : s) {
    if (c < 0x20 || c == 0x7f) {
      static constexpr char digits[] = "0123456789abcdef";
      out += "\\x";
      out += digits[c >> 4];
      out += digits[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Builds the document from the parser's events, as nlohmann's own builder does, and also: marks
// an object that repeated a key with kDuplicateMark (nlohmann keeps the last value silently,
// which would hide an author's copy-paste slip), refuses keys with control characters (they
// could pose as that mark, and no field is named so), bounds the nesting, and says where in the
// file a number or a syntax error is. nlohmann's callback parser would do the marking too, but
// it walks the whole parent array after every element: quadratic in the objects of one array.
class DomBuilder {
 public:
  static constexpr size_t kMaxNesting = 512;  // far beyond what 64 levels of objects need

  explicit DomBuilder(json& root) : root_(root) {}

  std::string failure, where;  // set when the parse stopped

  bool null() { return place(nullptr); }
  bool boolean(bool v) { return place(v); }
  bool number_integer(json::number_integer_t v) { return place(v); }
  bool number_unsigned(json::number_unsigned_t v) { return place(v); }
  bool number_float(json::number_float_t v, const std::string&) { return place(v); }
  bool string(std::string& v) { return place(std::move(v)); }
  bool binary(json::binary_t&) { return stop("binary values are not JSON"); }
  bool start_object(size_t) { return open(json::object()); }
  bool start_array(size_t) { return open(json::array()); }
  bool key(std::string& k) {
    Frame& f = frames_.back();
    f.slot = nullptr;  // a refusal names the object, not the member before
    for (unsigned char c : k)
      if (c < 0x20 || c == 0x7f) return stop("key '" + printable(k) + "' holds a control character");
    if (f.value->contains(k)) {
      if (f.duplicate.empty()) f.duplicate = k;
    }
    f.key = k;
    f.slot = &(*f.value)[k];
    return true;
  }
  bool end_object() {
    Frame& f = frames_.back();
    if (!f.duplicate.empty()) (*f.value)[kDuplicateMark] = f.duplicate;
    frames_.pop_back();
    return true;
  }
  bool end_array() {
    frames_.pop_back();
    return true;
  }
  bool parse_error(size_t, const std::string& token, const nlohmann::detail::exception& e) {
    if (e.id == 406) return stop("number out of range (" + printable(token) + ")");
    // Drop nlohmann's "[json.exception.parse_error.101] " prefix: authors need the place.
    std::string what = e.what();
    if (auto close = what.find("] "); what.rfind("[json.", 0) == 0 && close != std::string::npos)
      what = what.substr(close + 2);
    failure = "malformed JSON: " + printable(what);
    return false;
  }

 private:
  struct Frame {
    json* value;
    json* slot = nullptr;  // objects: the member the next value goes to
    std::string key, duplicate;
  };

  template <class V>
  json* put(V&& v) {
    if (frames_.empty()) {
      root_ = json(std::forward<V>(v));
      return &root_;
    }
    Frame& f = frames_.back();
    if (f.value->is_array()) {
      f.value->push_back(json(std::forward<V>(v)));
      return &f.value->back();
    }
    *f.slot = json(std::forward<V>(v));
    return f.slot;
  }
  template <class V>
  bool place(V&& v) {
    put(std::forward<V>(v));
    return true;
  }
  bool open(json&& container) {
    if (frames_.size() >= kMaxNesting) return stop("nested deeper than " + std::to_string(kMaxNesting));
    json* at = put(std::move(container));
    frames_.push_back(Frame{at, nullptr, {}, {}});
    return true;
  }
  // The place in the document as keys and indices, for a message.
  std::string path() const {
    std::string p;
    for (size_t i = 0; i < frames_.size(); ++i) {
      const Frame& f = frames_[i];
      if (f.value->is_array()) {
        size_t n = f.value->size();
        // Outer arrays hold the element being read as their last; the innermost one has not
        // taken it yet.
        p += "[" + std::to_string(i + 1 < frames_.size() ? n - 1 : n) + "]";
      } else if (f.slot) {
        p += (p.empty() ? "" : ".") + printable(f.key);
      }
    }
    return p;
  }
  bool stop(std::string why) {
    failure = std::move(why);
    where = path();
    return false;
  }

  json& root_;
  std::vector<Frame> frames_;
};

std::string inQuotes(std::string_view s) { return "'" + std::string(s) + "'"; }

std::string_view fieldTypeWord(FieldType t) {
  switch (t) {
    case FieldType::Clip:
      return "clip";
    case FieldType::Picture:
      return "picture";
    case FieldType::Texture:
      return "texture";
    case FieldType::Material:
      return "material";
    case FieldType::Animation:
      return "animation";
    default:
      return "asset";
  }
}

// Reads a whole file; false with the reason in `error`.
bool readText(const std::string& file, std::string* contents, std::string* error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return *error = "cannot open the scene file", false;
  // The size is checked before reading, and the read stops at the limit whatever the size said
  // (a file still growing, a pipe): a file of gigabytes is never taken into memory first.
  auto tooLarge = [&](uintmax_t bytes) {
    *error = "scene file too large (" + std::to_string(bytes) + " bytes; at most " +
             std::to_string(kMaxFileBytes >> 20) + " MiB)";
    return false;
  };
  std::error_code ec;
  uintmax_t size = std::filesystem::file_size(file, ec);
  if (!ec && size > static_cast<uintmax_t>(kMaxFileBytes)) return tooLarge(size);
  contents->clear();
  if (!ec) contents->reserve(static_cast<size_t>(size));
  char chunk[1 << 16];
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
    contents->append(chunk, static_cast<size_t>(in.gcount()));
    if (static_cast<std::streamsize>(contents->size()) > kMaxFileBytes) return tooLarge(contents->size());
  }
  if (in.bad()) return *error = "cannot read the scene file", false;
  return true;
}

class Parser {
 public:
  // `includeDirectory` null: the scene was given as text and cannot include files.
  // `name` is the scene's own name, so that an include of it is seen as a cycle.
  Parser(const std::string& label, const std::string& name, const std::string* includeDirectory)
      : includeDirectory_(includeDirectory) {
    files_.push_back({label, name});
  }

  std::shared_ptr<Data> run(std::string_view text) {
    bytes_ = text.size();
    readFile(text, -1, 0);
    for (size_t i = 0; i < data_->objects.size(); ++i)
      if (data_->objects[i].parent < 0) roots_.push_back(static_cast<int32_t>(i));
    checkNamesAcrossFiles(roots_);
    for (auto& group : children_) checkNamesAcrossFiles(group);
    for (size_t i = 0; i < data_->objects.size(); ++i)
      for (size_t k = 0; k < data_->objects[i].components.size(); ++k) readFields(i, k);
    return std::move(data_);
  }

 private:
  // ---- files and includes

  struct File {
    std::string label;  // as named in messages
    std::string name;   // as included, or the scene's own name
  };

  // Reads one file's assets and objects; its root objects go under `parent` (-1: scene roots).
  void readFile(std::string_view text, int32_t parent, int depth) {
    docs_.push_back(parseJson(text));
    const json& doc = docs_.back();
    if (!doc.is_object()) refuse("", "a scene is a JSON object with \"objects\" (and optionally \"assets\")");
    checkKeys(doc, {"assets", "objects"}, "");
    if (auto it = doc.find("assets"); it != doc.end()) readAssets(*it);
    auto objects = doc.find("objects");
    if (objects == doc.end()) refuse("objects", "missing");
    if (!objects->is_array()) refuse("objects", "expected an array of objects");
    readEntries(*objects, parent, "objects", depth);
  }

  // The entries of an "objects" or "children" array: objects, or includes standing for the root
  // objects of another file.
  void readEntries(const json& entries, int32_t parent, const std::string& where, int depth) {
    for (size_t i = 0; i < entries.size(); ++i) {
      const json& e = entries[i];
      std::string at = where + "[" + std::to_string(i) + "]";
      if (e.is_object() && e.contains("include"))
        include(e, parent, at, depth);
      else
        readObject(e, parent, at, depth);
    }
  }

  void include(const json& entry, int32_t parent, const std::string& where, int depth) {
    checkKeys(entry, {"include"}, where);
    std::string name = string(entry["include"], where + ": include");
    if (!includeDirectory_) refuse(where + ": include", "a scene given as text cannot include files");
    // Names stay inside the scenes folder, as scene names do.
    bool badPart = name.empty() || name.front() == '/' || name.back() == '/';
    for (size_t start = 0; !badPart && start <= name.size();) {
      size_t slash = std::min(name.find('/', start), name.size());
      std::string_view part = std::string_view(name).substr(start, slash - start);
      badPart = part.empty() || part == "." || part == ".." || part.find('\\') != part.npos;
      start = slash + 1;
    }
    if (badPart) refuse(where + ": include", inQuotes(name) + " is not a scene name under the scenes folder");
    std::string chain;
    bool cycle = false;
    for (int32_t f : open_) {
      chain += files_[f].name + " -> ";
      cycle = cycle || files_[f].name == name;
    }
    if (cycle) refuse(where + ": include", "includes form a cycle: " + chain + name);
    if (++includes_ > kMaxIncludes)
      refuse(where + ": include", "more than " + std::to_string(kMaxIncludes) + " included files");
    std::string label =
        includeDirectory_->empty() ? name + ".json" : *includeDirectory_ + "/" + name + ".json";
    std::string text, error;
    if (!readText(label, &text, &error)) refuse(where + ": include", label + ": " + error);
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
  void checkNamesAcrossFiles(const std::vector<int32_t>& siblings) {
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

  // ---- messages

  [[noreturn]] void refuse(const std::string& where, const std::string& what) const {
    throw Refusal{files_[current_].label + ": " + (where.empty() ? "" : where + ": ") + what};
  }

  void checkKeys(const json& obj, std::initializer_list<std::string_view> allowed,
                 const std::string& where) const {
    if (auto it = obj.find(kDuplicateMark); it != obj.end())
      refuse(where, "duplicate key " + inQuotes(it->get<std::string>()));
    for (auto& [key, value] : obj.items())
      if (std::find(allowed.begin(), allowed.end(), key) == allowed.end()) {
        std::string list;
        for (auto a : allowed) list += (list.empty() ? "" : ", ") + std::string(a);
        refuse(where, "unknown key " + inQuotes(key) + " (expected " + list + ")");
      }
  }

  json parseJson(std::string_view text) const {
    json doc;
    DomBuilder builder(doc);
    json::sax_parse(text.begin(), text.end(), &builder);
    if (!builder.failure.empty()) refuse(builder.where, builder.failure);
    return doc;
  }

  // ---- plain values

  static bool integral(const json& v, int64_t lo, int64_t hi, int64_t* out) {
    if (v.is_number_unsigned()) {
      uint64_t u = v.get<uint64_t>();
      if (u > static_cast<uint64_t>(hi)) return false;
      *out = static_cast<int64_t>(u);
      return true;
    }
    if (v.is_number_integer()) {
      int64_t i = v.get<int64_t>();
      if (i < lo || i > hi) return false;
      *out = i;
      return true;
    }
    if (v.is_number_float()) {
      double d = v.get<double>();
      if (!(d >= static_cast<double>(lo) && d <= static_cast<double>(hi)) || std::floor(d) != d) return false;
      *out = static_cast<int64_t>(d);
      return true;
    }
    return false;
  }

  bool boolean(const json& v, const std::string& where) const {
    if (!v.is_boolean()) refuse(where, "expected true or false");
    return v.get<bool>();
  }

  int32_t int32(const json& v, const std::string& where, int64_t lo = INT32_MIN,
                int64_t hi = INT32_MAX) const {
    int64_t out = 0;
    if (!integral(v, lo, hi, &out))
      refuse(where, lo == INT32_MIN && hi == INT32_MAX
                        ? std::string("expected a 32-bit integer")
                        : "expected an integer from " + std::to_string(lo) + " to " + std::to_string(hi));
    return static_cast<int32_t>(out);
  }

  float number(const json& v, const std::string& where) const {
    if (!v.is_number()) refuse(where, "expected a number");
    double d = v.get<double>();
    if (!(std::fabs(d) <= FLT_MAX)) refuse(where, "number out of range");
    return static_cast<float>(d);
  }

  std::string string(const json& v, const std::string& where) const {
    if (!v.is_string()) refuse(where, "expected a string");
    return v.get<std::string>();
  }

  Vec3 vec3(const json& v, const std::string& where) const {
    if (!v.is_array() || v.size() != 3 || !v[0].is_number() || !v[1].is_number() || !v[2].is_number())
      refuse(where, "expected [x, y, z]");
    return {number(v[0], where), number(v[1], where), number(v[2], where)};
  }

  Color color(const json& v, const std::string& where) const {
    if (!v.is_array() || v.size() < 3 || v.size() > 4) refuse(where, "expected [r, g, b] or [r, g, b, a]");
    float c[4] = {1, 1, 1, 1};
    for (size_t i = 0; i < v.size(); ++i) {
      if (!v[i].is_number()) refuse(where, "expected [r, g, b] or [r, g, b, a]");
      c[i] = number(v[i], where);
      // Catches colours written in 0-255 by mistake.
      if (c[i] < 0 || c[i] > 1) refuse(where, "colour components go from 0 to 1");
    }
    return {c[0], c[1], c[2], c[3]};
  }

  // ---- assets

  void readAssets(const json& assets) {
    if (!assets.is_object()) refuse("assets", "expected an object of asset tables");
    checkKeys(assets, {"clips", "pictures", "textures", "materials", "animations"}, "assets");
    auto entries = [&](const char* kind, auto each) {
      auto it = assets.find(kind);
      if (it == assets.end()) return;
      std::string where = std::string("assets.") + kind;
      if (!it->is_object()) refuse(where, "expected an object of named entries");
      if (auto d = it->find(kDuplicateMark); d != it->end())
        refuse(where, "duplicate name " + inQuotes(d->get<std::string>()));
      auto& names = assetNames_[kind];
      for (auto& [name, entry] : it->items()) {
        std::string at = where + "." + name;
        if (name.empty()) refuse(where, "an asset needs a name");
        if (!entry.is_object()) refuse(at, "expected an object");
        auto [known, fresh] = names.emplace(name, static_cast<int32_t>(names.size()));
        if (!fresh)
          refuse(where, "name " + inQuotes(name) + " is also given in " +
                            files_[assetFile_[kind][known->second]].label);
        assetFile_[kind].push_back(current_);
        each(name, entry, at);
      }
    };
    entries("clips", [&](const std::string& name, const json& e, const std::string& at) {
      checkKeys(e, {"length"}, at);
      auto len = e.find("length");
      if (len == e.end()) refuse(at, "length: missing");
      AudioClip clip{name, number(*len, at + ": length")};
      if (clip.length < 0) refuse(at + ": length", "a clip cannot be shorter than 0 s");
      data_->clips.push_back(std::move(clip));
    });
    entries("pictures", [&](const std::string& name, const json& e, const std::string& at) {
      checkKeys(e, {"width", "height", "caption"}, at);
      Picture p{name, 0, 0, {}};
      if (auto c = e.find("caption"); c != e.end()) p.caption = string(*c, at + ": caption");
      if (auto w = e.find("width"); w != e.end()) p.width = int32(*w, at + ": width", 0, INT32_MAX);
      if (auto h = e.find("height"); h != e.end()) p.height = int32(*h, at + ": height", 0, INT32_MAX);
      data_->pictures.push_back(std::move(p));
    });
    entries("textures", [&](const std::string& name, const json& e, const std::string& at) {
      checkKeys(e, {"width", "height", "wrapMode"}, at);
      int width = 0, height = 0;
      WrapMode wrap = WrapMode::Repeat;
      if (auto w = e.find("width"); w != e.end()) width = int32(*w, at + ": width", 0, kMaxTextureSide);
      if (auto h = e.find("height"); h != e.end()) height = int32(*h, at + ": height", 0, kMaxTextureSide);
      if (auto m = e.find("wrapMode"); m != e.end()) {
        std::string mode = string(*m, at + ": wrapMode");
        if (mode == "repeat")
          wrap = WrapMode::Repeat;
        else if (mode == "clamp")
          wrap = WrapMode::Clamp;
        else
          refuse(at + ": wrapMode", "expected \"repeat\" or \"clamp\"");
      }
      data_->textures.emplace_back(name, width, height, wrap);
    });
    entries("materials", [&](const std::string& name, const json& e, const std::string& at) {
      checkKeys(e, {"color", "colors", "floats"}, at);
      Material m(name);
      if (auto c = e.find("color"); c != e.end()) m.setColor(Material::kMainColor, color(*c, at + ": color"));
      // Named properties; "color" among the colours is the main colour again, so it may be given
      // once only.
      auto properties = [&](const char* key, auto each) {
        auto it = e.find(key);
        if (it == e.end()) return;
        std::string where = at + ": " + key;
        if (!it->is_object()) refuse(where, "expected an object of named properties");
        if (auto d = it->find(kDuplicateMark); d != it->end())
          refuse(where, "duplicate property " + inQuotes(d->get<std::string>()));
        for (auto& [property, value] : it->items()) {
          if (property.empty()) refuse(where, "a property needs a name");
          each(property, value, where + "." + property);
        }
      };
      properties("colors", [&](const std::string& property, const json& v, const std::string& where) {
        if (property == Material::kMainColor && e.contains("color"))
          refuse(where, "the main colour is already given by \"color\"");
        m.setColor(property, color(v, where));
      });
      properties("floats", [&](const std::string& property, const json& v, const std::string& where) {
        m.setFloat(property, number(v, where));
      });
      data_->materials.push_back(std::move(m));
    });
    entries("animations", [&](const std::string& name, const json& e, const std::string& at) {
      checkKeys(e, {"length", "events"}, at);
      auto len = e.find("length");
      if (len == e.end()) refuse(at, "length: missing");
      AnimationClip clip{name, number(*len, at + ": length"), {}};
      if (clip.length < 0) refuse(at + ": length", "an animation cannot be shorter than 0 s");
      if (auto events = e.find("events"); events != e.end()) {
        if (!events->is_array()) refuse(at + ": events", "expected an array of {\"time\", \"operation\"}");
        for (size_t i = 0; i < events->size(); ++i) {
          const json& ev = (*events)[i];
          std::string where = at + ": events[" + std::to_string(i) + "]";
          if (!ev.is_object()) refuse(where, "expected {\"time\", \"operation\"}");
          checkKeys(ev, {"time", "operation"}, where);
          for (const char* key : {"time", "operation"})
            if (!ev.contains(key)) refuse(where, std::string(key) + ": missing");
          AnimationEvent event{number(ev["time"], where + ": time"),
                               string(ev["operation"], where + ": operation")};
          if (event.time < 0 || event.time > clip.length)
            refuse(where + ": time",
                   "an event lies on its clip, from 0 to " + std::to_string(clip.length) + " s");
          if (event.operation.empty()) refuse(where + ": operation", "an event names an operation");
          clip.events.push_back(std::move(event));
        }
        // In time order; events at the same time keep the order written.
        std::stable_sort(clip.events.begin(), clip.events.end(),
                         [](const AnimationEvent& a, const AnimationEvent& b) { return a.time < b.time; });
      }
      data_->animations.push_back(std::move(clip));
    });
  }

  int32_t assetIndex(FieldType type, const std::string& name, const std::string& where) const {
    const char* kind = type == FieldType::Clip        ? "clips"
                       : type == FieldType::Picture   ? "pictures"
                       : type == FieldType::Texture   ? "textures"
                       : type == FieldType::Animation ? "animations"
                                                      : "materials";
    auto table = assetNames_.find(kind);
    if (table != assetNames_.end())
      if (auto it = table->second.find(name); it != table->second.end()) return it->second;
    refuse(where, "unknown " + std::string(fieldTypeWord(type)) + " " + inQuotes(name) + " (not in assets." +
                      kind + ")");
  }

  // ---- objects and components

  void readObject(const json& j, int32_t parent, const std::string& where, int depth) {
    if (depth >= kMaxDepth) refuse(where, "children nested deeper than " + std::to_string(kMaxDepth));
    if (!j.is_object()) refuse(where, "expected an object");
    auto nameIt = j.find("name");
    if (nameIt == j.end()) refuse(where, "name: missing");
    std::string name = string(*nameIt, where + ": name");
    if (name.empty()) refuse(where, "name: an object needs a name");
    // A slash would make the object unreachable by path.
    if (name.find('/') != std::string::npos) refuse(where, "name: " + inQuotes(name) + " contains '/'");
    std::string path = parent < 0 ? name : paths_[parent] + "/" + name;
    checkKeys(j,
              {"name", "tag", "layer", "active", "position", "rotation", "scale", "components", "children"},
              path);

    Data::ObjectSpec o;
    o.name = name;
    o.parent = parent;
    if (auto it = j.find("tag"); it != j.end()) o.tag = string(*it, path + ": tag");
    if (auto it = j.find("layer"); it != j.end()) o.layer = int32(*it, path + ": layer", 0, 31);
    if (auto it = j.find("active"); it != j.end()) o.active = boolean(*it, path + ": active");
    if (auto it = j.find("position"); it != j.end()) o.position = vec3(*it, path + ": position");
    if (auto it = j.find("rotation"); it != j.end()) o.rotation = vec3(*it, path + ": rotation");
    if (auto it = j.find("scale"); it != j.end()) o.scale = vec3(*it, path + ": scale");

    std::vector<const json*> entries;
    if (auto it = j.find("components"); it != j.end()) {
      if (!it->is_array()) refuse(path + ": components", "expected an array");
      for (size_t k = 0; k < it->size(); ++k) {
        const json& c = (*it)[k];
        std::string at = path + ": components[" + std::to_string(k) + "]";
        if (!c.is_object()) refuse(at, "expected an object with \"class\"");
        if (auto d = c.find(kDuplicateMark); d != c.end())
          refuse(at, "duplicate key " + inQuotes(d->get<std::string>()));
        auto cls = c.find("class");
        if (cls == c.end()) refuse(at, "class: missing");
        std::string className = string(*cls, at + ": class");
        Data::ComponentSpec component;
        component.cls = ClassRegistry::get().find(className);
        if (!component.cls) refuse(at, "unknown class " + inQuotes(className));
        if (!component.cls->create) refuse(at, "class " + className + " is abstract: name a concrete class");
        if (auto e = c.find("enabled"); e != c.end())
          component.enabled = boolean(*e, path + ": " + className + ".enabled");
        o.components.push_back(std::move(component));
        entries.push_back(&c);
      }
    }

    int32_t self = static_cast<int32_t>(data_->objects.size());
    data_->objects.push_back(std::move(o));
    paths_.push_back(path);
    objectFile_.push_back(current_);
    componentJson_.push_back(std::move(entries));
    children_.emplace_back();
    if (parent >= 0) children_[parent].push_back(self);

    if (auto it = j.find("children"); it != j.end()) {
      if (!it->is_array()) refuse(path + ": children", "expected an array of objects");
      readEntries(*it, self, path + "/children", depth + 1);
    }
  }

  // Resolves a path from the scene root, refusing names that repeat among siblings along it.
  int32_t resolve(const std::string& path, const std::string& where) const {
    if (path.empty()) refuse(where, "empty object path (use null for none)");
    const std::vector<int32_t>* candidates = &roots_;
    int32_t at = -1;
    size_t start = 0;
    while (true) {
      size_t slash = path.find('/', start);
      std::string_view part =
          std::string_view(path).substr(start, slash == std::string::npos ? path.npos : slash - start);
      if (part.empty()) refuse(where, "malformed object path " + inQuotes(path));
      std::string under = at < 0 ? "among the root objects" : "under " + inQuotes(paths_[at]);
      int32_t found = -1;
      int count = 0;
      for (int32_t c : *candidates)
        if (data_->objects[c].name == part) {
          if (found < 0) found = c;
          ++count;
        }
      if (count == 0) {
        // A miss under an object of another file says which file was looked in.
        std::string in =
            at >= 0 && objectFile_[at] != current_ ? ", in " + files_[objectFile_[at]].label : "";
        refuse(where,
               "no object at path " + inQuotes(path) + " (no " + inQuotes(part) + " " + under + in + ")");
      }
      if (count > 1)
        refuse(where, "object path " + inQuotes(path) + " is ambiguous: " + std::to_string(count) +
                          " objects named " + inQuotes(part) + " " + under);
      at = found;
      if (slash == std::string::npos) return at;
      candidates = &children_[at];
      start = slash + 1;
    }
  }

  // Whether a component of class `candidate` fits the component reference `field`.
  static bool fits(const FieldInfo& field, const ClassInfo& candidate) {
    return field.refClass && candidate.isA(*field.refClass());
  }

  Data::Value readElement(const FieldInfo& f, const json& v, const std::string& where) {
    switch (f.type) {
      case FieldType::Bool:
        return boolean(v, where);
      case FieldType::Int:
        return atLeast(f, int32(v, where), where);
      case FieldType::Float:
        return atLeast(f, number(v, where), where);
      case FieldType::String:
        return string(v, where);
      case FieldType::Vec3: {
        Vec3 p = vec3(v, where);
        for (float c : {p.x, p.y, p.z}) atLeast(f, c, where);
        return p;
      }
      case FieldType::Color:
        return color(v, where);
      case FieldType::Object:
        if (v.is_null()) return Data::ObjectIndex{};
        if (!v.is_string()) refuse(where, "expected an object path or null");
        return Data::ObjectIndex{resolve(v.get<std::string>(), where)};
      case FieldType::Component: {
        if (v.is_null()) return Data::ComponentSlot{};
        const std::string refName = f.refClass ? f.refClass()->name : "?";
        if (!v.is_string()) refuse(where, "expected the path of an object with a " + refName + ", or null");
        int32_t target = resolve(v.get<std::string>(), where);
        auto& comps = data_->objects[target].components;
        for (size_t k = 0; k < comps.size(); ++k)
          if (fits(f, *comps[k].cls)) return Data::ComponentSlot{target, static_cast<int32_t>(k)};
        refuse(where, inQuotes(paths_[target]) + " has no " + refName + " component");
      }
      case FieldType::Clip:
      case FieldType::Picture:
      case FieldType::Texture:
      case FieldType::Material:
        if (v.is_null()) return Data::AssetIndex{};
        if (!v.is_string())
          refuse(where, "expected a " + std::string(fieldTypeWord(f.type)) + " name or null");
        return Data::AssetIndex{assetIndex(f.type, v.get<std::string>(), where)};
      case FieldType::Animation: {
        if (v.is_null()) return Data::AssetIndex{};
        if (!v.is_string()) refuse(where, "expected an animation name or null");
        int32_t index = assetIndex(f.type, v.get<std::string>(), where);
        checkEvents(data_->animations[index], where);
        return Data::AssetIndex{index};
      }
      case FieldType::Binding:
        return readBinding(v, where);
    }
    refuse(where, "field of an unsupported type");
  }

  template <class N>
  N atLeast(const FieldInfo& f, N value, const std::string& where) const {
    if (static_cast<double>(value) < f.least) {
      std::ostringstream least;
      least << f.least;
      refuse(where, "cannot be below " + least.str());
    }
    return value;
  }

  // An animation's events call operations on the object that plays it: each must name an
  // operation without an argument of some component on that object, checked like a binding.
  void checkEvents(const AnimationClip& clip, const std::string& where) const {
    const auto& comps = data_->objects[fieldObject_].components;
    for (size_t i = 0; i < clip.events.size(); ++i) {
      const AnimationEvent& e = clip.events[i];
      bool found = false;
      for (auto& c : comps)
        if (const OperationInfo* op = c.cls->operation(e.operation); op && op->arg == ArgKind::None)
          found = true;
      if (!found) {
        std::ostringstream at;
        at << e.time;
        refuse(where, "animation " + inQuotes(clip.name) + " event " + std::to_string(i) + " (at " +
                          at.str() + " s): no component on " + inQuotes(paths_[fieldObject_]) +
                          " has an operation " + inQuotes(e.operation) + " without an argument");
      }
    }
  }

  Data::BindingSpec readBinding(const json& v, const std::string& where) {
    if (!v.is_object()) refuse(where, "expected {\"target\", \"class\", \"operation\", \"argument\"}");
    checkKeys(v, {"target", "class", "operation", "argument"}, where);
    Data::BindingSpec b;
    for (const char* key : {"target", "class", "operation"})
      if (!v.contains(key)) refuse(where, std::string(key) + ": missing");
    b.target = resolve(string(v["target"], where + ": target"), where);
    b.className = string(v["class"], where + ": class");
    b.operation = string(v["operation"], where + ": operation");
    const ClassInfo* cls = ClassRegistry::get().find(b.className);
    if (!cls) refuse(where, "unknown class " + inQuotes(b.className));
    const OperationInfo* op = cls->operation(b.operation);
    if (!op) refuse(where, "no operation " + inQuotes(b.operation) + " on class " + b.className);
    // A binding runs on the target's component of exactly that class, as a button finds it.
    bool carried = false;
    for (auto& c : data_->objects[b.target].components) carried = carried || c.cls == cls;
    if (!carried)
      refuse(where, "target " + inQuotes(paths_[b.target]) + " has no " + b.className + " component");
    auto arg = v.find("argument");
    bool given = arg != v.end() && !arg->is_null();
    std::string at = where + ": argument";
    switch (op->arg) {
      case ArgKind::None:
        if (given) refuse(at, b.className + "." + b.operation + " takes no argument");
        break;
      case ArgKind::Bool:
        if (!given || !arg->is_boolean())
          refuse(at, b.className + "." + b.operation + " takes true or false");
        b.argument = arg->get<bool>();
        break;
      case ArgKind::Int: {
        int64_t i = 0;
        if (!given || !integral(*arg, INT32_MIN, INT32_MAX, &i))
          refuse(at, b.className + "." + b.operation + " takes an integer");
        b.argument = static_cast<double>(i);
        break;
      }
      case ArgKind::Float:
        if (!given || !arg->is_number()) refuse(at, b.className + "." + b.operation + " takes a number");
        b.argument = static_cast<double>(number(*arg, at));
        break;
      case ArgKind::String:
        if (!given || !arg->is_string()) refuse(at, b.className + "." + b.operation + " takes a string");
        b.argument = arg->get<std::string>();
        break;
      case ArgKind::Object:
        if (!given || !arg->is_string())
          refuse(at, b.className + "." + b.operation + " takes the path of a scene object");
        b.argumentObject = resolve(arg->get<std::string>(), at);
        break;
    }
    return b;
  }

  void readFields(size_t objectIndex, size_t componentIndex) {
    Data::ComponentSpec& component = data_->objects[objectIndex].components[componentIndex];
    const ClassInfo& cls = *component.cls;
    const json& entry = *componentJson_[objectIndex][componentIndex];
    const std::string& path = paths_[objectIndex];
    current_ = objectFile_[objectIndex];
    fieldObject_ = static_cast<int32_t>(objectIndex);
    for (auto& [key, value] : entry.items()) {
      if (key == "class" || key == "enabled") continue;
      std::string where = path + ": " + cls.name + "." + key;
      const FieldInfo* f = cls.field(key);
      if (!f) {
        std::string list;
        for (auto& known : cls.fields) list += (list.empty() ? "" : ", ") + known.name;
        refuse(where, "unknown field (" + cls.name + " has " + (list.empty() ? "no fields" : list) + ")");
      }
      Data::FieldSetting setting;
      setting.field = f;
      if (f->array) {
        if (!value.is_array()) refuse(where, "expected an array");
        if (value.size() > kMaxArray) refuse(where, "array too long");
        setting.values.reserve(value.size());
        for (size_t i = 0; i < value.size(); ++i)
          setting.values.push_back(readElement(*f, value[i], where + "[" + std::to_string(i) + "]"));
      } else {
        setting.values.push_back(readElement(*f, value, where));
      }
      component.fields.push_back(std::move(setting));
    }
  }

  const std::string* includeDirectory_;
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

// ---- building

struct Built {
  std::vector<Asset<const AudioClip>> clips;
  std::vector<Asset<const Picture>> pictures;
  std::vector<Asset<Texture>> textures;
  std::vector<Asset<const Material>> materials;
  std::vector<Asset<const AnimationClip>> animations;
  std::vector<GameObject*> objects;
  std::vector<std::vector<Component*>> components;
};

template <class T>
void put(void* element, const Data::Value& v) {
  if (auto* p = std::get_if<T>(&v)) *static_cast<T*>(element) = *p;
}

template <class A>
void putAsset(void* element, const Data::Value& v, const std::vector<A>& table) {
  auto* p = std::get_if<Data::AssetIndex>(&v);
  if (!p) return;
  *static_cast<A*>(element) =
      p->index >= 0 && static_cast<size_t>(p->index) < table.size() ? table[p->index] : A{};
}

void assign(const FieldInfo& f, void* element, const Data::Value& v, const Built& b) {
  switch (f.type) {
    case FieldType::Bool:
      return put<bool>(element, v);
    case FieldType::Int:
      return put<int32_t>(element, v);
    case FieldType::Float:
      return put<float>(element, v);
    case FieldType::String:
      return put<std::string>(element, v);
    case FieldType::Vec3:
      return put<Vec3>(element, v);
    case FieldType::Color:
      return put<Color>(element, v);
    case FieldType::Object:
      if (auto* p = std::get_if<Data::ObjectIndex>(&v))
        *static_cast<Ref<GameObject>*>(element) =
            Ref<GameObject>(p->index >= 0 ? b.objects[p->index] : nullptr);
      return;
    case FieldType::Component:
      if (auto* p = std::get_if<Data::ComponentSlot>(&v); p && f.assignComponent)
        f.assignComponent(element, p->object >= 0 ? b.components[p->object][p->component] : nullptr);
      return;
    case FieldType::Clip:
      return putAsset(element, v, b.clips);
    case FieldType::Picture:
      return putAsset(element, v, b.pictures);
    case FieldType::Texture:
      return putAsset(element, v, b.textures);
    case FieldType::Material:
      return putAsset(element, v, b.materials);
    case FieldType::Animation:
      return putAsset(element, v, b.animations);
    case FieldType::Binding:
      if (auto* p = std::get_if<Data::BindingSpec>(&v))
        *static_cast<Binding*>(element) = Binding{
            Ref<GameObject>(b.objects[p->target]), p->className, p->operation,
            p->argumentObject >= 0 ? Arg(Ref<GameObject>(b.objects[p->argumentObject])) : p->argument};
      return;
  }
}

}  // namespace

SceneFiles::SceneFiles(std::string directory) : directory_(std::move(directory)) {}

namespace {
std::shared_ptr<const SceneData> parseScene(std::string_view text, const std::string& label,
                                            const std::string& name, const std::string* includeDirectory,
                                            std::string* error) {
  try {
    return Parser(label, name, includeDirectory).run(text);
  } catch (const Refusal& r) {
    if (error) *error = r.message;
  } catch (const std::exception& e) {
    // A check that slipped: still one message, never a crash.
    if (error) *error = label + ": " + e.what();
  }
  return nullptr;
}
}  // namespace

std::shared_ptr<const SceneData> SceneFiles::parse(std::string_view text, const std::string& label,
                                                   std::string* error) {
  return parseScene(text, label, label, nullptr, error);
}

std::shared_ptr<const SceneData> SceneFiles::parseText(std::string_view text, const std::string& label,
                                                       std::string* error) const {
  return parseScene(text, label, label, &directory_, error);
}

std::shared_ptr<const SceneData> SceneFiles::read(const std::string& scene, std::string* error) const {
  std::string file = directory_.empty() ? scene + ".json" : directory_ + "/" + scene + ".json";
  auto fail = [&](const std::string& what) {
    if (error) *error = file + ": " + what;
    return nullptr;
  };
  if (scene.empty()) return fail("no scene name");
  std::string contents, why;
  if (!readText(file, &contents, &why)) return fail(why);
  return parseScene(contents, file, scene, &directory_, error);
}

void SceneFiles::build(World& world, const SceneData& data) const {
  Built b;
  for (auto& c : data.clips) b.clips.push_back(std::make_shared<const AudioClip>(c));
  for (auto& p : data.pictures) b.pictures.push_back(std::make_shared<const Picture>(p));
  for (auto& t : data.textures) b.textures.push_back(std::make_shared<Texture>(t));
  for (auto& m : data.materials) b.materials.push_back(std::make_shared<const Material>(m));
  for (auto& a : data.animations) b.animations.push_back(std::make_shared<const AnimationClip>(a));

  b.objects.reserve(data.objects.size());
  b.components.resize(data.objects.size());
  for (size_t i = 0; i < data.objects.size(); ++i) {
    const auto& component = data.objects[i];
    GameObject& o =
        world.createObject(component.name, component.parent >= 0 ? b.objects[component.parent] : nullptr);
    o.setTag(component.tag);
    o.setLayer(component.layer);
    o.setLocalPosition(component.position);
    o.setLocalEulerAngles(component.rotation);
    o.setLocalScale(component.scale);
    // Before the components, so that those of a switched-off object never see it on.
    o.setActive(component.active);
    b.objects.push_back(&o);
    for (const auto& c : component.components) {
      Component* added = o.addComponent(*c.cls);
      if (added) added->setEnabled(c.enabled);
      b.components[i].push_back(added);
    }
  }
  // Fields last: every object and component now exists, whatever the order in the file.
  for (size_t i = 0; i < data.objects.size(); ++i) {
    const auto& component = data.objects[i];
    for (size_t k = 0; k < component.components.size(); ++k) {
      Component* c = b.components[i][k];
      if (!c) continue;
      for (const auto& s : component.components[k].fields) {
        const FieldInfo& f = *s.field;
        void* member = f.member(*c);
        if (!f.array) {
          if (!s.values.empty()) assign(f, member, s.values[0], b);
          continue;
        }
        f.resize(member, s.values.size());
        for (size_t e = 0; e < s.values.size(); ++e) assign(f, f.at(member, e), s.values[e], b);
      }
    }
  }
}

}  // namespace hush
