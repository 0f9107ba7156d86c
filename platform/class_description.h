// Class descriptions: one per component class, giving its name, execution order, field table
// and operation table. The same table drives scene loading, copying, remapping and replays.
//
//   Arg, Binding               a value handed to an operation, and a button's click binding
//   FieldInfo, OperationInfo   one entry of a field or operation table
//   ClassInfo                  a class's description; ClassRegistry finds one by name
//   ClassBuilder<T>            fills a description from member pointers
//   HUSH_COMPONENT(Type)       in the class body: declares the description
//   HUSH_CLASS(Type, order)    in the .cpp: registers it and opens the body listing fields and
//                              operations (HUSH_FIELD, HUSH_OP, HUSH_CLASS_FIELD inside)
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "platform/assets.h"
#include "platform/component.h"
#include "platform/math.h"

namespace hush {

// A value passed to an operation by a button binding, a replay `call` or a timed call. An object
// argument (a door's opener) is held by reference, so a binding never keeps a destroyed object.
using Arg = std::variant<std::monostate, bool, double, std::string, Ref<GameObject>>;

// A button's click binding: a target object, a component class on it, an operation of that
// class, and an optional argument.
struct Binding {
  Ref<GameObject> target;
  std::string className;
  std::string operation;
  Arg argument;
};

enum class FieldType {
  Bool,
  Int,
  Float,
  String,
  Vec3,
  Color,
  Object,
  Component,
  Clip,
  Picture,
  Texture,
  Material,
  Animation,
  Binding
};

struct FieldInfo {
  std::string name;
  FieldType type;
  bool array = false;
  // The class a Component reference must point at. A function, so that a class may refer to
  // its own kind without its description depending on itself.
  const ClassInfo* (*refClass)() = nullptr;
  // Pointer to the member in a component (a std::vector for arrays).
  void* (*member)(Component&) = nullptr;
  // Array helpers (null for scalars).
  size_t (*size)(const void* vec) = nullptr;
  void (*resize)(void* vec, size_t n) = nullptr;
  void* (*at)(void* vec, size_t i) = nullptr;
  // Copies the member from one component to another of the same class.
  void (*copy)(Component& dst, const Component& src) = nullptr;
  // Component references: read the target, set it (false when it is not of the field's class).
  Component* (*readComponent)(const void* element) = nullptr;
  bool (*assignComponent)(void* element, Component* target) = nullptr;
  // Class-wide fields (ClassInfo::classFields) only: the one variable, shared by every instance.
  void* (*classMember)() = nullptr;
  // The least value a scene may give a number (every coordinate of a Vec3), as set by atLeast.
  double least = -std::numeric_limits<double>::infinity();
};

using OperationFn = bool (*)(Component&, const Arg&, std::string* error);

enum class ArgKind { None, Bool, Int, Float, String, Object };

struct OperationInfo {
  std::string name;
  ArgKind arg = ArgKind::None;
  OperationFn call = nullptr;
};

struct ClassInfo {
  std::string name;
  const ClassInfo* base = nullptr;  // the component class it extends, if any (see inherit)
  int executionOrder = 0;           // lower runs earlier
  bool hasUpdate = false;
  Component* (*create)() = nullptr;
  std::vector<FieldInfo> fields;
  std::vector<OperationInfo> operations;
  // Results a class keeps for all its instances (a gesture calculator's amounts), readable by
  // replays; never set from scenes.
  std::vector<FieldInfo> classFields;

  const FieldInfo* field(std::string_view n) const {
    for (auto& f : fields)
      if (f.name == n) return &f;
    return nullptr;
  }
  const FieldInfo* classField(std::string_view n) const {
    for (auto& f : classFields)
      if (f.name == n) return &f;
    return nullptr;
  }
  const OperationInfo* operation(std::string_view n) const {
    for (auto& o : operations)
      if (o.name == n) return &o;
    return nullptr;
  }
  // This class or one that it extends.
  bool isA(const ClassInfo& other) const {
    for (const ClassInfo* c = this; c; c = c->base)
      if (c == &other) return true;
    return false;
  }
};

// All component classes by name; filled at start-up by HUSH_CLASS and read-only afterwards.
class ClassRegistry {
 public:
  static ClassRegistry& get();
  void add(const ClassInfo& cls);
  const ClassInfo* find(std::string_view name) const;
  std::vector<const ClassInfo*> all() const;

 private:
  std::vector<const ClassInfo*> classes_;
};

struct ClassRegistration {
  explicit ClassRegistration(const ClassInfo& (*get)()) { ClassRegistry::get().add(get()); }
};

namespace detail {

template <class M>
struct FieldTraits;
template <>
struct FieldTraits<bool> {
  static constexpr FieldType type = FieldType::Bool;
};
template <>
struct FieldTraits<int32_t> {
  static constexpr FieldType type = FieldType::Int;
};
template <>
struct FieldTraits<float> {
  static constexpr FieldType type = FieldType::Float;
};
template <>
struct FieldTraits<std::string> {
  static constexpr FieldType type = FieldType::String;
};
template <>
struct FieldTraits<Vec3> {
  static constexpr FieldType type = FieldType::Vec3;
};
template <>
struct FieldTraits<Color> {
  static constexpr FieldType type = FieldType::Color;
};
template <>
struct FieldTraits<Ref<GameObject>> {
  static constexpr FieldType type = FieldType::Object;
};
template <>
struct FieldTraits<Asset<const AudioClip>> {
  static constexpr FieldType type = FieldType::Clip;
};
template <>
struct FieldTraits<Asset<const Picture>> {
  static constexpr FieldType type = FieldType::Picture;
};
template <>
struct FieldTraits<Asset<Texture>> {
  static constexpr FieldType type = FieldType::Texture;
};
template <>
struct FieldTraits<Asset<const Material>> {
  static constexpr FieldType type = FieldType::Material;
};
template <>
struct FieldTraits<Asset<const AnimationClip>> {
  static constexpr FieldType type = FieldType::Animation;
};
template <>
struct FieldTraits<Binding> {
  static constexpr FieldType type = FieldType::Binding;
};
template <class T>
struct FieldTraits<Ref<T>> {
  static_assert(std::is_base_of_v<Component, T>, "references are to objects or components");
  static constexpr FieldType type = FieldType::Component;
  static const ClassInfo* refClass() { return &T::staticClass(); }
};

template <class M>
struct IsVector : std::false_type {
  using Element = M;
};
template <class E>
struct IsVector<std::vector<E>> : std::true_type {
  using Element = E;
};

template <class A>
struct ArgTraits;
template <>
struct ArgTraits<bool> {
  static constexpr ArgKind kind = ArgKind::Bool;
};
template <>
struct ArgTraits<int32_t> {
  static constexpr ArgKind kind = ArgKind::Int;
};
template <>
struct ArgTraits<float> {
  static constexpr ArgKind kind = ArgKind::Float;
};
template <>
struct ArgTraits<std::string> {
  static constexpr ArgKind kind = ArgKind::String;
};
template <>
struct ArgTraits<GameObject*> {
  static constexpr ArgKind kind = ArgKind::Object;
};

template <class A>
bool convertArg(const Arg& in, A& out) {
  if constexpr (std::is_same_v<A, bool>) {
    if (auto* b = std::get_if<bool>(&in)) return out = *b, true;
    if (auto* d = std::get_if<double>(&in)) return out = *d != 0, true;
  } else if constexpr (std::is_same_v<A, std::string>) {
    if (auto* s = std::get_if<std::string>(&in)) return out = *s, true;
  } else if constexpr (std::is_same_v<A, GameObject*>) {
    // An object destroyed since the binding was made does not fit: the operation is not run.
    if (auto* r = std::get_if<Ref<GameObject>>(&in)) return (out = r->get()) != nullptr;
  } else {
    if (auto* d = std::get_if<double>(&in)) return out = static_cast<A>(*d), true;
    if (auto* b = std::get_if<bool>(&in)) return out = static_cast<A>(*b), true;
  }
  return false;
}

template <class M>
struct MemberTraits;
template <class C, class T>
struct MemberTraits<T C::*> {
  using Class = C;
  using Type = T;
};

template <class F>
struct MethodTraits;
template <class C>
struct MethodTraits<void (C::*)()> {
  using Class = C;
  using ArgType = void;
  static constexpr bool classWide = false;
};
template <class C, class A>
struct MethodTraits<void (C::*)(A)> {
  using Class = C;
  using ArgType = std::remove_cvref_t<A>;
  static constexpr bool classWide = false;
};
// Class-wide operations (static functions) are called the same way, with no component needed.
template <>
struct MethodTraits<void (*)()> {
  using Class = void;
  using ArgType = void;
  static constexpr bool classWide = true;
};
template <class A>
struct MethodTraits<void (*)(A)> {
  using Class = void;
  using ArgType = std::remove_cvref_t<A>;
  static constexpr bool classWide = true;
};

}  // namespace detail

template <class T>
class ClassBuilder {
 public:
  ClassBuilder(std::string name, int executionOrder) {
    info_.name = std::move(name);
    info_.executionOrder = executionOrder;
    info_.hasUpdate = !std::is_same_v<decltype(&T::update), decltype(&Component::update)>;
    if constexpr (!std::is_abstract_v<T>) info_.create = [] { return static_cast<Component*>(new T()); };
  }

  // Names the component class this one extends and takes over its fields and operations.
  // Every class that derives from another component class says so.
  template <class Base>
  ClassBuilder& inherit() {
    static_assert(std::is_base_of_v<Base, T>, "inherit<Base>() names a base class of this class");
    info_.base = &Base::staticClass();
    for (auto& f : Base::staticClass().fields) info_.fields.push_back(f);
    for (auto& o : Base::staticClass().operations) info_.operations.push_back(o);
    return *this;
  }

  template <auto Member>
  ClassBuilder& field(std::string name) {
    using M = typename detail::MemberTraits<decltype(Member)>::Type;
    using Owner = typename detail::MemberTraits<decltype(Member)>::Class;
    FieldInfo f;
    f.name = std::move(name);
    f.member = [](Component& c) -> void* { return &(static_cast<Owner&>(static_cast<T&>(c)).*Member); };
    f.copy = [](Component& d, const Component& s) {
      static_cast<Owner&>(static_cast<T&>(d)).*Member =
          static_cast<const Owner&>(static_cast<const T&>(s)).*Member;
    };
    using E = typename detail::IsVector<M>::Element;
    if constexpr (detail::IsVector<M>::value) {
      f.array = true;
      f.size = [](const void* v) { return static_cast<const M*>(v)->size(); };
      f.resize = [](void* v, size_t n) { static_cast<M*>(v)->resize(n); };
      f.at = [](void* v, size_t i) -> void* { return &(*static_cast<M*>(v))[i]; };
    }
    f.type = detail::FieldTraits<E>::type;
    if constexpr (detail::FieldTraits<E>::type == FieldType::Component) {
      f.refClass = &detail::FieldTraits<E>::refClass;
      f.readComponent = [](const void* e) -> Component* { return static_cast<const E*>(e)->get(); };
      f.assignComponent = [](void* e, Component* target) {
        using Target = std::remove_pointer_t<decltype(std::declval<E>().get())>;
        auto* t = dynamic_cast<Target*>(target);
        if (target && !t) return false;
        *static_cast<E*>(e) = E(t);
        return true;
      };
    }
    info_.fields.push_back(std::move(f));
    return *this;
  }

  // A class-wide (static) variable, e.g. `classField<float>("pinchDistance", address)`, where
  // `address` returns the variable's address each time it is asked, so that a thread_local one
  // (a world per thread) is read on the asking thread. HUSH_CLASS_FIELD writes it out.
  template <typename M>
  ClassBuilder& classField(std::string name, void* (*address)()) {
    static_assert(!detail::IsVector<M>::value, "class-wide fields are single values");
    FieldInfo f;
    f.name = std::move(name);
    f.type = detail::FieldTraits<M>::type;
    f.classMember = address;
    info_.classFields.push_back(std::move(f));
    return *this;
  }

  template <auto Method>
  ClassBuilder& operation(std::string name) {
    using Traits = detail::MethodTraits<decltype(Method)>;
    using Owner = typename Traits::Class;
    using A = typename Traits::ArgType;
    OperationInfo o;
    o.name = std::move(name);
    if constexpr (std::is_void_v<A>) {
      o.arg = ArgKind::None;
      o.call = [](Component& c, const Arg&, std::string*) {
        if constexpr (Traits::classWide)
          (void)c, Method();
        else
          (static_cast<Owner&>(static_cast<T&>(c)).*Method)();
        return true;
      };
    } else {
      o.arg = detail::ArgTraits<A>::kind;
      o.call = [](Component& c, const Arg& arg, std::string* error) {
        A value{};
        if (!detail::convertArg(arg, value)) {
          if (error) *error = "wrong argument type";
          return false;
        }
        if constexpr (Traits::classWide)
          (void)c, Method(value);
        else
          (static_cast<Owner&>(static_cast<T&>(c)).*Method)(value);
        return true;
      };
    }
    info_.operations.push_back(std::move(o));
    return *this;
  }

  // The field just listed refuses, at load, values below `value` (a size or a radius below 0).
  ClassBuilder& atLeast(double value) {
    info_.fields.back().least = value;
    return *this;
  }

  ClassInfo build() { return std::move(info_); }

 private:
  ClassInfo info_;
};

}  // namespace hush

// In a component class body: declares its class description.
#define HUSH_COMPONENT(Type)                                                    \
 public:                                                                        \
  static const ::hush::ClassInfo& staticClass();                                \
  const ::hush::ClassInfo& classInfo() const override { return staticClass(); } \
                                                                                \
 private:                                                                       \
  friend class ::hush::ClassBuilder<Type>;                                      \
  static void describe(::hush::ClassBuilder<Type>& c);                          \
                                                                                \
 public:

// In the component's .cpp: registers the class and opens the body that lists its fields and
// operations, e.g. `HUSH_CLASS(Door, 0) { c.field<&Door::speed>("speed"); }`.
#define HUSH_CLASS(Type, order)                                                        \
  const ::hush::ClassInfo& Type::staticClass() {                                       \
    static const ::hush::ClassInfo info = [] {                                         \
      ::hush::ClassBuilder<Type> c(#Type, order);                                      \
      Type::describe(c);                                                               \
      return c.build();                                                                \
    }();                                                                               \
    return info;                                                                       \
  }                                                                                    \
  static const ::hush::ClassRegistration hush_registration_##Type{&Type::staticClass}; \
  void Type::describe([[maybe_unused]] ::hush::ClassBuilder<Type>& c)

// Shorthands inside a HUSH_CLASS body.
#define HUSH_FIELD(Type, name) c.field<&Type::name>(#name)
#define HUSH_OP(Type, name) c.operation<&Type::name>(#name)
#define HUSH_CLASS_FIELD(Type, name) \
  c.classField<std::remove_cv_t<decltype(Type::name)>>(#name, []() -> void* { return &Type::name; })
