// Reading a scene: the walk from the text to the checked scene, the objects and their components,
// object paths, plain values and the messages that refuse.
#include "engine/scene_reader.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <exception>
#include <string>

namespace hush::scene {

std::string inQuotes(std::string_view s) { return "'" + printable(s) + "'"; }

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

namespace {

bool listed(std::span<const std::string_view> list, std::string_view key) {
  return std::find(list.begin(), list.end(), key) != list.end();
}

// An object that takes the keys of a list, some of them with values of a shape of their own.
class Keys final : public Shape {
 public:
  // The key list is held as a span and the value shapes as bare pointers, so both must outlive
  // this object; the lists in `keys` and the shapes below are all static.
  Keys(std::span<const std::string_view> keys,
       std::initializer_list<std::pair<std::string_view, const Shape*>> values = {})
      : keys_(keys), values_(values) {}
  // `*value` is written only for a key that has a shape of its own; for the other accepted keys it
  // stays as the caller set it.
  bool takes(std::string_view key, const json&, const Shape** value) const override {
    if (!listed(keys_, key)) return false;
    for (auto& [name, shape] : values_)
      if (name == key) *value = shape;
    return true;
  }

 private:
  std::span<const std::string_view> keys_;
  std::vector<std::pair<std::string_view, const Shape*>> values_;
};

// Named entries (an asset table) or an array, each entry or element of one shape.
class Each final : public Shape {
 public:
  explicit Each(const Shape* each) : each_(each) {}
  // Takes any key, because the keys of an asset table are names the scene author picks; only the
  // entry under the key has a shape to follow.
  bool takes(std::string_view, const json&, const Shape** value) const override {
    *value = each_;
    return true;
  }
  const Shape* element() const override { return each_; }

 private:
  const Shape* each_;
};

// A component takes its class, "enabled" and the fields of its class. A field written before the
// class is taken when some class has it: the reader names the field it refuses either way.
class ComponentKeys final : public Shape {
 public:
  // Defined further down because it hands out the binding shapes, which are declared after this
  // class.
  bool takes(std::string_view key, const json& built, const Shape** value) const override;
};

// An entry of "objects" or "children": an object, or an include.
class EntryKeys final : public Shape {
 public:
  bool takes(std::string_view key, const json&, const Shape** value) const override;
};

// Shapes refer to one another by address. The nesting of a scene closes into a loop here: kEntries
// holds kEntry, whose takes() gives kEntries again for "children", so one pair of objects
// describes any depth.
const Keys kBinding(keys::binding);
const Each kBindings(&kBinding);
const ComponentKeys kComponent;
const Each kComponents(&kComponent);
const EntryKeys kEntry;
const Each kEntries(&kEntry);

// `built` is the component's object as read so far, so the answer depends on key order. With
// "class" already there, only that class's fields are taken; before it, a field of any registered
// class passes.
bool ComponentKeys::takes(std::string_view key, const json& built, const Shape** value) const {
  if (key == "class" || key == "enabled") return true;
  const FieldInfo* field = nullptr;
  // `last` survives between calls and is separate for each thread, so loader threads do not share
  // it. It is replaced as soon as the class name differs, and it relies on a ClassInfo staying at
  // its address once registered.
  if (auto cls = built.find("class"); cls != built.end() && cls->is_string()) {
    // A component's fields come one after another: its class is looked up once, not per field.
    thread_local const ClassInfo* last = nullptr;
    const std::string& name = cls->get_ref<const std::string&>();
    if (!last || last->name != name) {
      const ClassInfo* found = ClassRegistry::get().find(name);
      if (!found) return false;  // an unknown class is refused whatever its fields hold
      last = found;
    }
    field = last->field(key);
  } else {
    // The assignment inside the condition is intended: the loop stops at the first class that has
    // the field, and `field` stays null when none does.
    for (const ClassInfo* info : ClassRegistry::get().all())
      if ((field = info->field(key))) break;
  }
  if (!field) return false;
  // An array field gets the shape whose elements are bindings, a single field the binding shape
  // itself. Fields of other types leave `*value` alone.
  if (field->type == FieldType::Binding)
    *value = field->array ? static_cast<const Shape*>(&kBindings) : &kBinding;
  return true;
}

bool EntryKeys::takes(std::string_view key, const json&, const Shape** value) const {
  if (key == "components")
    *value = &kComponents;
  else if (key == "children")
    *value = &kEntries;
  // Object and include keys are taken together, since the kind of entry may not be known yet. An
  // entry that mixes them, such as "include" beside "name", is refused later, when include() runs
  // checkKeys with its own list.
  return listed(keys::object, key) || listed(keys::include, key);
}

const Keys kClip(keys::clip), kPicture(keys::picture), kTexture(keys::texture), kMaterial(keys::material),
    kEvent(keys::event);
const Each kEvents(&kEvent);
const Keys kAnimation(keys::animation, {{"events", &kEvents}});
const Each kClips(&kClip), kPictures(&kPicture), kTextures(&kTexture), kMaterials(&kMaterial),
    kAnimations(&kAnimation);
const Keys kAssets(keys::assets, {{"clips", &kClips},
                                  {"pictures", &kPictures},
                                  {"textures", &kTextures},
                                  {"materials", &kMaterials},
                                  {"animations", &kAnimations}});
const Keys kFile(keys::file, {{"assets", &kAssets}, {"objects", &kEntries}});

}  // namespace

const Shape& fileShape() { return kFile; }

// Works in passes: first all files and objects, then sibling names, then component fields. Fields
// come last because a reference may name an object that stands later in the file, and resolve()
// needs roots_ and children_ complete. The result is moved out at the end, so a reader serves for
// one run only.
std::shared_ptr<Data> SceneReader::run(std::string_view text) {
  // The scene's own text counts towards the size limit that include() applies to the running
  // total.
  bytes_ = text.size();
  readFile(text, -1, 0);
  // Root objects of a file included at the top level also have parent -1, so they land in roots_
  // beside the scene's own.
  for (size_t i = 0; i < data_->objects.size(); ++i)
    if (data_->objects[i].parent < 0) roots_.push_back(static_cast<int32_t>(i));
  // Names are compared only now because a later include in the same array can still add siblings.
  checkNamesAcrossFiles(roots_);
  for (auto& group : children_) checkNamesAcrossFiles(group);
  for (size_t i = 0; i < data_->objects.size(); ++i)
    for (size_t k = 0; k < data_->objects[i].components.size(); ++k) readFields(i, k);
  return std::move(data_);
}

// Leaves by throwing, so code after a failed check never runs and callers need no error path;
// readScene catches it. For label "a.json" and where "Room/Lamp: layer" the message starts
// "a.json: Room/Lamp: layer: ". The label follows current_, which must therefore name the file
// being checked.
void SceneReader::refuse(const std::string& where, const std::string& what) const {
  throw Refusal{files_[current_].label + ": " + (where.empty() ? "" : where + ": ") + what};
}

void SceneReader::checkKeys(const json& obj, std::span<const std::string_view> allowed,
                            const std::string& where) const {
  // Looked up before the other keys: the mark is itself a key of the object and would otherwise be
  // reported as an unknown one. Its value is the name of the repeated key.
  if (auto it = obj.find(kDuplicateMark); it != obj.end())
    refuse(where, "duplicate key " + inQuotes(it->get<std::string>()));
  for (auto& [key, value] : obj.items())
    if (std::find(allowed.begin(), allowed.end(), key) == allowed.end()) {
      std::string list;
      for (auto a : allowed) list += (list.empty() ? "" : ", ") + std::string(a);
      refuse(where, "unknown key " + inQuotes(key) + " (expected " + list + ")");
    }
}

json SceneReader::parseJson(std::string_view text) const {
  json doc;
  std::string failure, where;
  // A syntax error in an included file is reported under that file's label, because include()
  // switches current_ before it calls readFile.
  if (!parseDocument(text, &doc, &failure, &where, &fileShape())) refuse(where, failure);
  return doc;
}

bool SceneReader::integral(const json& v, int64_t lo, int64_t hi, int64_t* out) {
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
  // A number written with a fraction or exponent counts when its value is whole: 3.0 gives 3, 3.5
  // is refused. The comparison is negated so that NaN fails as well, and it comes before the cast
  // because converting an out-of-range double to an integer is undefined.
  if (v.is_number_float()) {
    double d = v.get<double>();
    if (!(d >= static_cast<double>(lo) && d <= static_cast<double>(hi)) || std::floor(d) != d) return false;
    *out = static_cast<int64_t>(d);
    return true;
  }
  return false;
}

bool SceneReader::boolean(const json& v, const std::string& where) const {
  if (!v.is_boolean()) refuse(where, "expected true or false");
  return v.get<bool>();
}

// The final cast relies on `lo` and `hi` lying within 32 bits. They also shape the message: layer
// 40 is answered with "expected an integer from 0 to 31", the default limits with the general
// wording.
int32_t SceneReader::int32(const json& v, const std::string& where, int64_t lo, int64_t hi) const {
  int64_t out = 0;
  if (!integral(v, lo, hi, &out))
    refuse(where, lo == INT32_MIN && hi == INT32_MAX
                      ? std::string("expected a 32-bit integer")
                      : "expected an integer from " + std::to_string(lo) + " to " + std::to_string(hi));
  return static_cast<int32_t>(out);
}

float SceneReader::number(const json& v, const std::string& where) const {
  if (!v.is_number()) refuse(where, "expected a number");
  double d = v.get<double>();
  // Tested as a double, before narrowing: 1e39 is a valid double but too large for a float.
  // Written as a negation so that NaN is refused too.
  if (!(std::fabs(d) <= FLT_MAX)) refuse(where, "number out of range");
  return static_cast<float>(d);
}

std::string SceneReader::string(const json& v, const std::string& where) const {
  if (!v.is_string()) refuse(where, "expected a string");
  return v.get<std::string>();
}

Vec3 SceneReader::vec3(const json& v, const std::string& where) const {
  // The element types are tested here so that a wrong one gets the message about the whole triple;
  // number() below can then refuse only for range.
  if (!v.is_array() || v.size() != 3 || !v[0].is_number() || !v[1].is_number() || !v[2].is_number())
    refuse(where, "expected [x, y, z]");
  return {number(v[0], where), number(v[1], where), number(v[2], where)};
}

Color SceneReader::color(const json& v, const std::string& where) const {
  if (!v.is_array() || v.size() < 3 || v.size() > 4) refuse(where, "expected [r, g, b] or [r, g, b, a]");
  // Alpha starts at 1, so [1, 0, 0] becomes opaque red.
  float c[4] = {1, 1, 1, 1};
  for (size_t i = 0; i < v.size(); ++i) {
    if (!v[i].is_number()) refuse(where, "expected [r, g, b] or [r, g, b, a]");
    c[i] = number(v[i], where);
    // Catches colours written in 0-255 by mistake.
    if (c[i] < 0 || c[i] > 1) refuse(where, "colour components go from 0 to 1");
  }
  return {c[0], c[1], c[2], c[3]};
}

// Adds the object, then its children by way of readEntries, so a parent always has a smaller index
// than its children. Field values are not read here, only remembered for the last pass of run().
void SceneReader::readObject(const json& j, int32_t parent, const std::string& where, int depth) {
  // Roots have depth 0, so 64 levels (0 to 63) fit. An include passes its own depth on, so the
  // objects of an included file count from where they are placed. The limit also bounds the
  // recursion.
  if (depth >= kMaxDepth) refuse(where, "children nested deeper than " + std::to_string(kMaxDepth));
  if (data_->objects.size() >= kMaxObjects)
    refuse(where, "more than " + std::to_string(kMaxObjects) + " objects in the scene");
  if (!j.is_object()) refuse(where, "expected an object");
  // The name is read before the other keys are checked, so that later messages can give the
  // object's path; until then `where` is a position such as "objects[2]".
  auto nameIt = j.find("name");
  if (nameIt == j.end()) refuse(where, "name: missing");
  std::string name = string(*nameIt, where + ": name");
  if (name.empty()) refuse(where, "name: an object needs a name");
  // A slash would make the object unreachable by path.
  if (name.find('/') != std::string::npos) refuse(where, "name: " + inQuotes(name) + " contains '/'");
  std::string path = parent < 0 ? name : paths_[parent] + "/" + name;
  checkKeys(j, keys::object, path);

  Data::ObjectSpec o;
  o.name = name;
  o.parent = parent;
  if (auto it = j.find("tag"); it != j.end()) o.tag = string(*it, path + ": tag");
  if (auto it = j.find("layer"); it != j.end()) o.layer = int32(*it, path + ": layer", 0, 31);
  if (auto it = j.find("active"); it != j.end()) o.active = boolean(*it, path + ": active");
  if (auto it = j.find("position"); it != j.end()) o.position = vec3(*it, path + ": position");
  if (auto it = j.find("rotation"); it != j.end()) o.rotation = vec3(*it, path + ": rotation");
  if (auto it = j.find("scale"); it != j.end()) o.scale = vec3(*it, path + ": scale");

  // These pointers lead into a document held in docs_. That is a deque, so the push_back for a
  // later include does not move documents already there. Entry k here belongs to o.components[k],
  // and the two must stay in step.
  std::vector<const json*> entries;
  if (auto it = j.find("components"); it != j.end()) {
    if (!it->is_array()) refuse(path + ": components", "expected an array");
    for (size_t k = 0; k < it->size(); ++k) {
      const json& c = (*it)[k];
      std::string at = path + ": components[" + std::to_string(k) + "]";
      if (!c.is_object()) refuse(at, "expected an object with \"class\"");
      // checkKeys does not fit here, since the allowed keys depend on the component's class; the
      // duplicate mark has to be looked for separately.
      if (auto d = c.find(kDuplicateMark); d != c.end())
        refuse(at, "duplicate key " + inQuotes(d->get<std::string>()));
      auto cls = c.find("class");
      if (cls == c.end()) refuse(at, "class: missing");
      std::string className = string(*cls, at + ": class");
      Data::ComponentSpec component;
      component.cls = ClassRegistry::get().find(className);
      if (!component.cls) refuse(at, "unknown class " + inQuotes(className));
      // A class without a create function is registered but cannot be built, so it is refused at
      // reading; build() has no way to report a failure.
      if (!component.cls->create) refuse(at, "class " + className + " is abstract: name a concrete class");
      if (auto e = c.find("enabled"); e != c.end())
        component.enabled = boolean(*e, path + ": " + className + ".enabled");
      o.components.push_back(std::move(component));
      entries.push_back(&c);
    }
  }

  // The object's index is shared by data_->objects, paths_, objectFile_, componentJson_ and
  // children_, so all five grow together. This must happen before the children are read: they look
  // up paths_ and children_ by this index and append to the same vectors. For that reason `self`
  // is kept as an index, as a reference could dangle after growth.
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
int32_t SceneReader::resolve(const std::string& path, const std::string& where) const {
  if (path.empty()) refuse(where, "empty object path (use null for none)");
  const std::vector<int32_t>* candidates = &roots_;
  int32_t at = -1;
  size_t start = 0;
  while (true) {
    size_t slash = path.find('/', start);
    std::string_view part =
        std::string_view(path).substr(start, slash == std::string::npos ? path.npos : slash - start);
    // Catches a leading, trailing or doubled slash: "/Room", "Room/" and "Room//Lamp" each yield
    // an empty part.
    if (part.empty()) refuse(where, "malformed object path " + inQuotes(path));
    std::string under = at < 0 ? "among the root objects" : "under " + inQuotes(paths_[at]);
    int32_t found = -1;
    int count = 0;
    // The search goes on after the first match, because the count is needed to detect and report
    // repeated names.
    for (int32_t c : *candidates)
      if (data_->objects[c].name == part) {
        if (found < 0) found = c;
        ++count;
      }
    if (count == 0) {
      // A miss under an object of another file says which file was looked in.
      std::string in = at >= 0 && objectFile_[at] != current_ ? ", in " + files_[objectFile_[at]].label : "";
      refuse(where,
             "no object at path " + inQuotes(path) + " (no " + inQuotes(part) + " " + under + in + ")");
    }
    // Refused at the step where the name repeats, even if only one of the namesakes has a child
    // that would match the rest of the path.
    if (count > 1)
      refuse(where, "object path " + inQuotes(path) + " is ambiguous: " + std::to_string(count) +
                        " objects named " + inQuotes(part) + " " + under);
    at = found;
    if (slash == std::string::npos) return at;
    candidates = &children_[at];
    start = slash + 1;
  }
}

// Returns null on refusal, with the message in `error` if the caller gave one; on success `error`
// is not touched. The reader is a temporary, so its parsed documents are gone once this returns
// and the scene data must not point into them.
std::shared_ptr<const SceneData> readScene(std::string_view text, const std::string& label,
                                           const std::string& name, const SceneFiles* includes,
                                           std::string* error) {
  try {
    return SceneReader(label, name, includes).run(text);
  } catch (const Refusal& r) {
    if (error) *error = r.message;
  } catch (const std::exception& e) {
    // A check that slipped: still one message, never a crash.
    if (error) *error = label + ": " + e.what();
  }
  return nullptr;
}

}  // namespace hush::scene
