/*
 * Turns text that names objects, components and fields into pointers to them, and turns field
 * values into text and back. Object references are split at colons, then at slashes, and resolved
 * left to right: each step starts from the object the previous one found, and a name that fits
 * several candidates is refused, not guessed. Member references reuse that path for what stands
 * before their last colon and then pick a component. Failing resolvers return null or false and
 * fill the optional error text at the step that failed. Nothing is cached between calls, so every
 * lookup sees the world as it then is.
 */
#include "engine/refs.h"

#include <charconv>
#include <cstdio>
#include <vector>

#include "platform/rendering.h"

namespace hush {

namespace {

// The parts are views into the caller's text, so that text must outlive them. An empty path gives
// no parts, which callers report as an empty reference. A trailing slash adds nothing ("a/" gives
// just "a"), but a leading or doubled one gives an empty part: "a//b" is "a", "", "b".
std::vector<std::string_view> splitPath(std::string_view path) {
  std::vector<std::string_view> parts;
  while (!path.empty()) {
    size_t slash = path.find('/');
    parts.push_back(path.substr(0, slash));
    if (slash == std::string_view::npos) break;
    path = path.substr(slash + 1);
  }
  return parts;
}

// Walks names down from `from` (or the roots), refusing a step that two siblings share.
GameObject* descend(World& world, GameObject* from, const std::vector<std::string_view>& parts, size_t first,
                    std::string_view ref, std::string* error) {
  // A null `at` stands for the level above the roots, so the first name is then looked up among
  // the roots. When `first` is already past the last part, `from` itself comes back.
  GameObject* at = from;
  // Fetched only for a walk from the top; with `from` set the list is never read, because `at` is
  // then non-null from the start and stays so.
  const std::vector<GameObject*> roots = from ? std::vector<GameObject*>{} : world.roots();
  for (size_t i = first; i < parts.size(); ++i) {
    const std::vector<GameObject*>& candidates = at ? at->children() : roots;
    GameObject* found = nullptr;
    int matches = 0;
    for (auto* c : candidates)
      if (c->name() == parts[i]) {
        found = c;
        ++matches;
      }
    // Every candidate is counted, with no stop at the first match, so that a shared name fails
    // here instead of depending on sibling order.
    if (matches != 1) {
      if (error)
        *error = std::string(matches == 0 ? "no object named '" : "more than one object named '") +
                 std::string(parts[i]) + "' in '" + std::string(ref) + "'";
      return nullptr;
    }
    at = found;
  }
  return at;
}

// Strips a trailing "[i]" from `name` and gives its number: "doors[2]" becomes "doors" and 2.
// Without a bracket it succeeds with -1, which callers read as no index given. On failure `name`
// is left as it was.
bool parseIndex(std::string_view& name, int* index) {
  *index = -1;
  size_t open = name.find('[');
  if (open == std::string_view::npos) return true;
  if (name.back() != ']') return false;
  // The last character is known to be ']' and lies after `open`, so the subtraction cannot wrap:
  // for "doors[2]" it is 8 - 5 - 2 = 1 digit.
  std::string_view digits = name.substr(open + 1, name.size() - open - 2);
  int v = 0;
  auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  // The number must fill the brackets: "[]", "[2x]" and "[1][2]" all fail, as does a value too
  // large for an int. from_chars accepts a minus sign, hence the test for a negative.
  if (ec != std::errc() || p != digits.data() + digits.size() || v < 0) return false;
  *index = v;
  name = name.substr(0, open);
  return true;
}

// The one live component of a class among the loaded scenes.
Component* onlyComponent(World& world, std::string_view className, std::string* error) {
  auto all = world.componentsOfClass(className);
  // None and several are both failures: with no object to narrow the search, the class name alone
  // must settle which component is meant.
  if (all.size() == 1) return all[0];
  if (error)
    *error = all.empty() ? "no component of class " + std::string(className)
                         : std::to_string(all.size()) + " components of class " + std::string(className);
  return nullptr;
}

// The component of a class on a given object, or the one of that class in the loaded scenes.
Component* pickComponent(World& world, GameObject* on, std::string_view className, std::string* error) {
  if (!on) return onlyComponent(world, className, error);
  Component* c = on->componentOfClass(className);
  if (!c && error) *error = on->path() + " carries no " + std::string(className);
  return c;
}

// Follows a reference field to the object it holds; for a component field, that is the object
// carrying the component. An array field needs an index and a plain field must not have one, so -1
// fails on the first and passes on the second.
GameObject* objectOfField(Component& c, std::string_view fieldName, int index, std::string* error) {
  const FieldInfo* f = c.classInfo().field(fieldName);
  if (!f) {
    if (error) *error = "no field '" + std::string(fieldName) + "' on class " + c.classInfo().name;
    return nullptr;
  }
  if (f->type != FieldType::Object && f->type != FieldType::Component) {
    if (error) *error = c.classInfo().name + "." + std::string(fieldName) + " is not a reference";
    return nullptr;
  }
  void* member = f->member(c);
  if (f->array) {
    // The sign is tested before the cast, which would turn -1 into a huge size.
    if (index < 0 || static_cast<size_t>(index) >= f->size(member)) {
      if (error) *error = c.classInfo().name + "." + std::string(fieldName) + ": index out of range";
      return nullptr;
    }
    // From here `member` points at a single element, so the reads below serve arrays and plain
    // fields alike.
    member = f->at(member, static_cast<size_t>(index));
  } else if (index >= 0) {
    if (error) *error = c.classInfo().name + "." + std::string(fieldName) + " is not an array";
    return nullptr;
  }
  GameObject* target = nullptr;
  if (f->type == FieldType::Object) {
    target = static_cast<Ref<GameObject>*>(member)->get();
  } else if (Component* t = f->readComponent(member)) {
    target = &t->gameObject();
  }
  if (!target && error) *error = c.classInfo().name + "." + std::string(fieldName) + " is empty";
  return target;
}

// "Class", "Class.field", "Class.field[i]" with optional "/Child" parts, on a given component
// when `on` is set.
GameObject* resolveClassRef(World& world, GameObject* on, std::string_view ref, std::string* error) {
  // Split at slashes first, so a dot or an index counts only in the first part. In
  // "Door.hinges[1]/Pin" the class is "Door", the field text is "hinges[1]", and "Pin" is then
  // sought among the children of the object found.
  auto parts = splitPath(ref);
  if (parts.empty()) {
    if (error) *error = "empty reference";
    return nullptr;
  }
  std::string_view head = parts[0];
  size_t dot = head.find('.');
  std::string_view className = head.substr(0, dot);
  Component* c = pickComponent(world, on, className, error);
  if (!c) return nullptr;
  GameObject* at = &c->gameObject();
  if (dot != std::string_view::npos) {
    std::string_view field = head.substr(dot + 1);
    int index;
    if (!parseIndex(field, &index)) {
      if (error) *error = "bad index in '" + std::string(ref) + "'";
      return nullptr;
    }
    at = objectOfField(*c, field, index, error);
    if (!at) return nullptr;
  }
  // Starts at part 1, part 0 being the class and field already used. With no child parts it
  // returns `at` unchanged.
  return descend(world, at, parts, 1, ref, error);
}

// A REF without a colon.
GameObject* resolvePlain(World& world, std::string_view ref, std::string* error) {
  auto parts = splitPath(ref);
  if (parts.empty()) {
    if (error) *error = "empty reference";
    return nullptr;
  }
  // A root object of that name wins over a class of that name.
  bool rootNamed = false;
  // The whole first part is compared, dot included, so a root named "Door.old" is found as an
  // object even when a class "Door" exists. Two roots of that name also count here, and the
  // descent then reports the ambiguity.
  for (auto* r : world.roots())
    if (r->name() == parts[0]) rootNamed = true;
  std::string_view head = parts[0].substr(0, parts[0].find('.'));
  if (!rootNamed && ClassRegistry::get().find(head)) return resolveClassRef(world, nullptr, ref, error);
  return descend(world, nullptr, parts, 0, ref, error);
}

}  // namespace

GameObject* resolveObject(World& world, std::string_view ref, std::string* error) {
  // "A:B.f:C.g" is ((A):B.f):C.g, each colon picking a component on what the text before it
  // names. A loop, not a recursion per colon: a REF may be any text, thousands of colons long.
  size_t colon = ref.find(':');
  GameObject* at = resolvePlain(world, ref.substr(0, colon), error);
  while (at && colon != std::string_view::npos) {
    // For "A:B.f:C.g" the first colon is at 1 and the next at 5, so "B.f" is resolved on A; the
    // last round finds no further colon and takes the rest, "C.g". A text ending in a colon leaves
    // an empty last piece, which fails as an empty reference.
    size_t next = ref.find(':', colon + 1);
    at = resolveClassRef(world, at, ref.substr(colon + 1, next == ref.npos ? ref.npos : next - colon - 1),
                         error);
    colon = next;
  }
  return at;
}

// Splits at the last colon, so that what precedes it may itself hold colons: "A:B.f:C.g" resolves
// "A:B.f" to an object and takes component C on it, with member "g". Whether the class has such a
// member is not checked here. `out` is written only once everything has succeeded.
bool resolveMember(World& world, std::string_view text, MemberRef* out, std::string* error) {
  size_t colon = text.rfind(':');
  std::string_view tail = colon == std::string_view::npos ? text : text.substr(colon + 1);
  size_t dot = tail.find('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == tail.size()) {
    if (error) *error = "expected Class.member in '" + std::string(text) + "'";
    return false;
  }
  std::string_view className = tail.substr(0, dot);
  std::string_view member = tail.substr(dot + 1);
  int index;
  if (!parseIndex(member, &index)) {
    if (error) *error = "bad index in '" + std::string(text) + "'";
    return false;
  }
  GameObject* on = nullptr;
  if (colon != std::string_view::npos) {
    on = resolveObject(world, text.substr(0, colon), error);
    if (!on) return false;
  }
  Component* c = pickComponent(world, on, className, error);
  if (!c) return false;
  out->component = c;
  out->member = std::string(member);
  out->index = index;
  return true;
}

namespace {
// Nine significant digits are enough for a float to read back as the same value; 0.1f therefore
// prints as 0.100000001.
std::string number(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.9g", v);
  return buf;
}

// `e` points at one value, never at a whole array; formatField does the stepping. The casts rely
// on `f.type` matching what is stored there.
std::string formatElement(const FieldInfo& f, const void* e) {
  switch (f.type) {
    case FieldType::Bool:
      return *static_cast<const bool*>(e) ? "true" : "false";
    case FieldType::Int:
      return std::to_string(*static_cast<const int32_t*>(e));
    case FieldType::Float:
      return number(*static_cast<const float*>(e));
    case FieldType::String:
      return *static_cast<const std::string*>(e);
    case FieldType::Vec3: {
      auto v = *static_cast<const Vec3*>(e);
      return number(v.x) + " " + number(v.y) + " " + number(v.z);
    }
    case FieldType::Color: {
      auto c = *static_cast<const Color*>(e);
      return number(c.r) + " " + number(c.g) + " " + number(c.b) + " " + number(c.a);
    }
    case FieldType::Object: {
      auto* o = static_cast<const Ref<GameObject>*>(e)->get();
      return o ? o->path() : "null";
    }
    case FieldType::Component: {
      auto* c = f.readComponent(e);
      return c ? c->gameObject().path() : "null";
    }
    case FieldType::Clip: {
      auto& a = *static_cast<const Asset<const AudioClip>*>(e);
      return a ? a->name : "null";
    }
    case FieldType::Picture: {
      auto& a = *static_cast<const Asset<const Picture>*>(e);
      return a ? a->name : "null";
    }
    case FieldType::Texture: {
      auto& a = *static_cast<const Asset<Texture>*>(e);
      return a ? a->name : "null";
    }
    case FieldType::Material: {
      auto& a = *static_cast<const Asset<const Material>*>(e);
      return a ? a->name : "null";
    }
    case FieldType::Animation: {
      auto& a = *static_cast<const Asset<const AnimationClip>*>(e);
      return a ? a->name : "null";
    }
    case FieldType::Binding: {
      auto& b = *static_cast<const Binding*>(e);
      // Follows the "object:Class.member" shape that resolveMember reads, with "null" in place of
      // a missing target.
      return (b.target ? b.target->path() : std::string("null")) + ":" + b.className + "." + b.operation;
    }
  }
  return "?";
}
}  // namespace

std::string formatField(Component& component, const FieldInfo& field, int index) {
  void* member = field.member(component);
  if (!field.array) return formatElement(field, member);
  size_t n = field.size(member);
  // A negative index falls through to the whole list, written like "[1, 2, 3]"; one past the end
  // gives "?".
  if (index >= 0) return static_cast<size_t>(index) < n ? formatElement(field, field.at(member, index)) : "?";
  std::string out = "[";
  for (size_t i = 0; i < n; ++i) {
    if (i) out += ", ";
    out += formatElement(field, field.at(member, i));
  }
  return out + "]";
}

bool formatClassField(std::string_view text, std::string* out) {
  size_t dot = text.find('.');
  // A colon means the text goes through an object, so it is no class field. `out` is left
  // untouched whenever false is returned.
  if (dot == std::string_view::npos || text.find(':') != std::string_view::npos) return false;
  const ClassInfo* cls = ClassRegistry::get().find(text.substr(0, dot));
  const FieldInfo* f = cls ? cls->classField(text.substr(dot + 1)) : nullptr;
  if (!f) return false;
  *out = formatElement(*f, f->classMember());
  return true;
}

// Each case checks the whole text before it writes, so a refused text leaves the field with its
// old value.
bool parseField(Component& component, const FieldInfo& field, std::string_view text, std::string* error) {
  if (field.array) {
    if (error) *error = "cannot set the array field " + field.name;
    return false;
  }
  void* m = field.member(component);
  // An owned copy, because strtof needs a terminating zero, which a string_view does not promise.
  std::string s(text);
  auto fail = [&] {
    if (error) *error = "'" + s + "' does not fit " + component.classInfo().name + "." + field.name;
    return false;
  };
  switch (field.type) {
    case FieldType::Bool:
      if (s == "true" || s == "1")
        *static_cast<bool*>(m) = true;
      else if (s == "false" || s == "0")
        *static_cast<bool*>(m) = false;
      else
        return fail();
      return true;
    case FieldType::Int: {
      int32_t v;
      auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
      // Requires the number to use up the text: "12a", an empty text and values beyond 32 bits are
      // refused.
      if (ec != std::errc() || p != s.data() + s.size()) return fail();
      *static_cast<int32_t*>(m) = v;
      return true;
    }
    case FieldType::Float: {
      char* end = nullptr;
      float v = std::strtof(s.c_str(), &end);
      // Empty text needs its own test: strtof reads nothing from it, yet `end` then points at the
      // terminating zero just as after a full read.
      if (s.empty() || *end) return fail();
      *static_cast<float*>(m) = v;
      return true;
    }
    case FieldType::String:
      *static_cast<std::string*>(m) = s;
      return true;
    default:
      if (error) *error = "cannot set " + component.classInfo().name + "." + field.name + " from text";
      return false;
  }
}

// Picks the argument's type from its text, and the order matters: quotes are looked at before
// numbers, so "12" in quotes stays a string while a bare 12 becomes a double. Text that fits
// nothing else, such as 12a, is passed as a string.
Arg parseArg(std::string_view text) {
  // Must come before the number test, since strtod on an empty text would end on the terminating
  // zero and give 0.
  if (text.empty()) return {};
  if (text == "true") return true;
  if (text == "false") return false;
  // The length test keeps a lone quote mark from serving as both the opening and the closing one.
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
    return std::string(text.substr(1, text.size() - 2));
  std::string s(text);
  char* end = nullptr;
  double v = std::strtod(s.c_str(), &end);
  if (*end == 0) return v;
  return s;
}

}  // namespace hush
