// The fields of the components: each value read as its field's type, within its least value,
// references resolved to objects and components, animations checked against the operations of
// the object that plays them, and bindings checked against their target.
#include "engine/scene_reader.h"

#include <cstdint>
#include <sstream>
#include <string>

namespace hush::scene {

// Turns the JSON of a component into field settings that the builder can assign without looking up
// names. readFields walks one component's entry, matches each key to a field of its class and
// passes the value, or each element of an array, to readElement, which picks the reading by the
// field's type. References become indices into data_, so the asset tables and the component lists
// of the objects must be complete before fields are read. checkEvents also depends on
// fieldObject_, which readFields sets to the object being read. Whatever does not fit ends in
// refuse, which does not return.
template <class N>
N SceneReader::atLeast(const FieldInfo& f, N value, const std::string& where) const {
  // The bound itself is allowed: with a least value of 0, 0 passes and -1 is refused. Every
  // int32_t is exact as a double, so integers lose nothing in the comparison.
  if (static_cast<double>(value) < f.least) {
    std::ostringstream least;
    // A stream writes a bound of 0.5 as "0.5", where std::to_string would give "0.500000".
    least << f.least;
    refuse(where, "cannot be below " + least.str());
  }
  return value;
}

// Whether a component of class `candidate` fits the component reference `field`.
bool SceneReader::fits(const FieldInfo& field, const ClassInfo& candidate) {
  // A field without a refClass fits no component, so it takes only null. isA decides here, while
  // readBinding asks for the very same class.
  return field.refClass && candidate.isA(*field.refClass());
}

Data::Value SceneReader::readElement(const FieldInfo& f, const json& v, const std::string& where) {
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
      // Each coordinate is held to the same bound by itself: with a least value of 0, (1, -0.5, 2)
      // is refused.
      for (float c : {p.x, p.y, p.z}) atLeast(f, c, where);
      return p;
    }
    case FieldType::Color:
      return color(v, where);
    case FieldType::Object:
      // Null gives index -1, which the builder assigns as an empty reference. It is still a
      // setting, unlike a key left out, which leaves the member as the component was created.
      if (v.is_null()) return Data::ObjectIndex{};
      if (!v.is_string()) refuse(where, "expected an object path or null");
      return Data::ObjectIndex{resolve(v.get<std::string>(), where)};
    case FieldType::Component: {
      if (v.is_null()) return Data::ComponentSlot{};
      const std::string refName = f.refClass ? f.refClass()->name : "?";
      if (!v.is_string()) refuse(where, "expected the path of an object with a " + refName + ", or null");
      int32_t target = resolve(v.get<std::string>(), where);
      auto& comps = data_->objects[target].components;
      // The first component that fits wins. k is its place in the object's list, and the builder
      // keeps its own list in the same order to find it again.
      for (size_t k = 0; k < comps.size(); ++k)
        if (fits(f, *comps[k].cls)) return Data::ComponentSlot{target, static_cast<int32_t>(k)};
      refuse(where, inQuotes(paths_[target]) + " has no " + refName + " component");
    }
    case FieldType::Clip:
    case FieldType::Picture:
    case FieldType::Texture:
    case FieldType::Material:
      if (v.is_null()) return Data::AssetIndex{};
      if (!v.is_string()) refuse(where, "expected a " + std::string(fieldTypeWord(f.type)) + " name or null");
      return Data::AssetIndex{assetIndex(f.type, v.get<std::string>(), where)};
    case FieldType::Animation: {
      if (v.is_null()) return Data::AssetIndex{};
      if (!v.is_string()) refuse(where, "expected an animation name or null");
      int32_t index = assetIndex(f.type, v.get<std::string>(), where);
      // Checked for every field that uses the animation and not once per clip, because the same
      // clip may suit one object and name operations another lacks.
      checkEvents(data_->animations[index], where);
      return Data::AssetIndex{index};
    }
    case FieldType::Binding:
      return readBinding(v, where);
  }
  // Reached only for a type without a case above. With no default in the switch, a compiler can
  // warn when a new FieldType is not handled.
  refuse(where, "field of an unsupported type");
}

// An animation's events call operations on the object that plays it: each must name an
// operation without an argument of some component on that object, checked like a binding.
void SceneReader::checkEvents(const AnimationClip& clip, const std::string& where) const {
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
      // The number follows the time order made in readAssets, not the order in the file: of events
      // written at 2 s and then 1 s, event 0 is the one at 1 s. The time is given too, so the
      // author can find it.
      refuse(where, "animation " + inQuotes(clip.name) + " event " + std::to_string(i) + " (at " + at.str() +
                        " s): no component on " + inQuotes(paths_[fieldObject_]) + " has an operation " +
                        inQuotes(e.operation) + " without an argument");
    }
  }
}

Data::BindingSpec SceneReader::readBinding(const json& v, const std::string& where) {
  if (!v.is_object()) refuse(where, "expected {\"target\", \"class\", \"operation\", \"argument\"}");
  checkKeys(v, keys::binding, where);
  Data::BindingSpec b;
  for (const char* key : {"target", "class", "operation"})
    if (!v.contains(key)) refuse(where, std::string(key) + ": missing");
  // The object must be resolved before the class is checked, since the search for the component
  // below indexes the objects with it.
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
  // An explicit null counts as no argument: fine for an operation that takes none, refused for the
  // others.
  bool given = arg != v.end() && !arg->is_null();
  std::string at = where + ": argument";
  switch (op->arg) {
    case ArgKind::None:
      if (given) refuse(at, b.className + "." + b.operation + " takes no argument");
      break;
    case ArgKind::Bool:
      if (!given || !arg->is_boolean()) refuse(at, b.className + "." + b.operation + " takes true or false");
      b.argument = arg->get<bool>();
      break;
    case ArgKind::Int: {
      int64_t i = 0;
      if (!given || !integral(*arg, INT32_MIN, INT32_MAX, &i))
        refuse(at, b.className + "." + b.operation + " takes an integer");
      // Kept as a double like a Float argument; the range asked of integral fits a double exactly,
      // so 2147483647 stays itself.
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
      // Only the index is kept, as no GameObject exists yet. An index of 0 or more makes the
      // builder use it in place of b.argument.
      b.argumentObject = resolve(arg->get<std::string>(), at);
      break;
  }
  return b;
}

void SceneReader::readFields(size_t objectIndex, size_t componentIndex) {
  Data::ComponentSpec& component = data_->objects[objectIndex].components[componentIndex];
  const ClassInfo& cls = *component.cls;
  const json& entry = *componentJson_[objectIndex][componentIndex];
  const std::string& path = paths_[objectIndex];
  // Makes the file this object came from the current one, since objects of one scene may come from
  // different files.
  current_ = objectFile_[objectIndex];
  fieldObject_ = static_cast<int32_t>(objectIndex);
  for (auto& [key, value] : entry.items()) {
    // These two belong to the component itself, so a class field with either name could not be set
    // from a scene.
    if (key == "class" || key == "enabled") continue;
    std::string where = path + ": " + cls.name + "." + key;
    // An unknown key is refused with the class's known fields listed, so that a misspelt name is
    // not silently dropped.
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
      // Checked before the reserve, so an overlong array costs no memory for its values. An empty
      // array is fine and leaves the member with no elements.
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

}  // namespace hush::scene
