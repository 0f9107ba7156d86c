// Scene objects and components: the engine as the game sees it.
//
// Every object and component lives in a World and is owned by it; game code holds plain
// references. A Ref<T> reads as empty once its target has been destroyed, so a component that
// keeps a target can test it instead of dangling.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "platform/assets.h"
#include "platform/math.h"

namespace hush {

class World;
class GameObject;
class Component;
class Collider;
struct Collision;
struct ClassInfo;
class Routine;

// The common base of objects and components: a lifetime token that references watch.
class Object {
 public:
  Object() : life_(std::make_shared<char>(0)) {}
  // A copy is a new thing with a life of its own.
  Object(const Object&) : Object() {}
  Object& operator=(const Object&) { return *this; }
  virtual ~Object() = default;

  std::weak_ptr<const void> lifeToken() const { return life_; }

 private:
  std::shared_ptr<const void> life_;
};

// A reference that turns empty when its target is destroyed.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* p) : ptr_(p) {
    if (p) life_ = static_cast<const Object*>(p)->lifeToken();
  }
  Ref(T& p) : Ref(&p) {}

  T* get() const { return (ptr_ && !life_.expired()) ? ptr_ : nullptr; }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  bool operator==(const Ref& o) const { return get() == o.get(); }
  bool operator==(const T* p) const { return get() == p; }
  // The pointer as set, alive or not; used only for identity (copy remapping).
  T* raw() const { return ptr_; }

 private:
  T* ptr_ = nullptr;
  std::weak_ptr<const void> life_;
};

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

class GameObject final : public Object {
 public:
  GameObject(const GameObject&) = delete;
  GameObject& operator=(const GameObject&) = delete;
  ~GameObject() override;

  World& world() const { return *world_; }

  const std::string& name() const { return name_; }
  void setName(std::string name);
  const std::string& tag() const { return tag_; }
  void setTag(std::string tag) { tag_ = std::move(tag); }
  bool compareTag(std::string_view tag) const { return tag_ == tag; }
  int layer() const { return layer_; }
  void setLayer(int layer) { layer_ = layer; }

  // The object's own on/off setting, and whether it and all its ancestors are on.
  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const { return activeInHierarchy_; }
  void setActive(bool active);

  GameObject* parent() const { return parent_; }
  // Keeps the world position and rotation unless told otherwise.
  void setParent(GameObject* parent, bool keepWorld = true);
  const std::vector<GameObject*>& children() const { return children_; }
  GameObject* child(std::string_view name) const;
  // A descendant by a path of names, "Panel/OK".
  GameObject* findPath(std::string_view path) const;
  // "Root/Panel/OK": the names from the scene root down to this object.
  std::string path() const;
  bool isDescendantOf(const GameObject& ancestor) const;

  // Transform. Rotations are quaternions; Euler forms are in degrees.
  Vec3 localPosition() const { return localPosition_; }
  void setLocalPosition(Vec3 p);
  Quat localRotation() const { return localRotation_; }
  void setLocalRotation(Quat q);
  // Scale sizes widgets and drawn things and spaces out the children's positions, as a parent's
  // scale does in any engine; colliders take their sizes as given.
  Vec3 localScale() const { return localScale_; }
  void setLocalScale(Vec3 s);
  // The scales of this object and its ancestors, multiplied axis by axis.
  Vec3 lossyScale() const;
  Vec3 localEulerAngles() const { return localRotation_.eulerAngles(); }
  void setLocalEulerAngles(Vec3 deg) { setLocalRotation(Quat::euler(deg)); }
  Vec3 position() const;
  void setPosition(Vec3 p);
  Quat rotation() const;
  void setRotation(Quat q);
  Vec3 eulerAngles() const { return rotation().eulerAngles(); }
  Vec3 forward() const { return rotation() * Vec3::forward(); }
  Vec3 right() const { return rotation() * Vec3::right(); }
  Vec3 up() const { return rotation() * Vec3::up(); }
  // Turns about the object's own axes by Euler degrees (relative to itself).
  void rotate(Vec3 eulerDegrees);
  // Turns about a world axis through the object's position.
  void rotateAround(Vec3 axis, float degrees);
  void lookAt(Vec3 worldTarget, Vec3 worldUp = Vec3::up());
  void translate(Vec3 worldDelta) { setPosition(position() + worldDelta); }
  Vec3 transformPoint(Vec3 local) const { return position() + rotation() * local; }

  // Components.
  template <class T>
  T* component() const {
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> components() const {
    std::vector<T*> out;
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    return out;
  }
  // The first T on this object or a descendant, depth first; switched-off ones too when asked.
  template <class T>
  T* componentInChildren(bool includeInactive = false) const {
    if (!includeInactive && !activeInHierarchy_) return nullptr;
    if (auto* t = component<T>()) return t;
    for (auto* c : children_)
      if (auto* t = c->componentInChildren<T>(includeInactive)) return t;
    return nullptr;
  }
  template <class T>
  T* addComponent() {
    return static_cast<T*>(addComponent(T::staticClass()));
  }
  Component* addComponent(const ClassInfo& cls);
  Component* componentOfClass(std::string_view className) const;
  const std::vector<std::unique_ptr<Component>>& allComponents() const { return components_; }

 private:
  friend class World;
  friend class Component;
  friend struct WorldAccess;
  GameObject(World& world, std::string name);

  void refreshActive(bool parentActive);
  void markTransformChanged();

  World* world_;
  std::string name_;
  std::string tag_ = "Untagged";
  int layer_ = 0;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = false;
  bool kept_ = false;  // survives scene loads
  bool destroyMarked_ = false;
  bool awakened_ = false;
  bool physicsDirty_ = false;  // queued for the physics to pick up its new pose
  int colliderCount_ = 0;
  uint32_t sceneGeneration_ = 0;
  size_t worldIndex_ = 0;
  GameObject* parent_ = nullptr;
  std::vector<GameObject*> children_;
  std::vector<std::unique_ptr<Component>> components_;
  Vec3 localPosition_;
  Quat localRotation_;
  Vec3 localScale_{1, 1, 1};
  uint32_t firstRoutine_ = UINT32_MAX;  // intrusive list of the routines of its components
};

// Optional references: a step on an object the scene left unassigned is skipped, silently.
// Switches the object on or off when it is assigned.
inline void setShown(const Ref<GameObject>& object, bool shown) {
  if (object) object->setActive(shown);
}
// The first T on the object, or null when the object is unassigned or carries none.
template <class T>
T* componentOn(const Ref<GameObject>& object) {
  return object ? object->component<T>() : nullptr;
}

class Component : public Object {
 public:
  Component() = default;
  // A component copy starts as a fresh component: fields are copied through the field table.
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;
  ~Component() override = default;

  virtual const ClassInfo& classInfo() const = 0;

  // Components come from the engine's block pool (see engine/block_pool.h).
  static void* operator new(std::size_t size);
  static void operator delete(void* p, std::size_t size) noexcept;

  GameObject& gameObject() const { return *object_; }
  World& world() const { return object_->world(); }
  bool enabled() const { return enabled_; }
  void setEnabled(bool enabled);
  bool isActiveAndEnabled() const { return enabled_ && object_->activeInHierarchy(); }
  bool started() const { return started_; }

  template <class T>
  T* component() const {
    return object_->component<T>();
  }

  // Calls from the frame loop.
  virtual void awake() {}
  virtual void onEnable() {}
  virtual void onDisable() {}
  virtual void start() {}
  virtual void update() {}
  virtual void onTriggerEnter(Collider& /*other*/) {}
  virtual void onTriggerExit(Collider& /*other*/) {}
  virtual void onCollisionEnter(const Collision& /*collision*/) {}
  virtual void onDestroy() {}

  // Resumable routines: the first step runs at once, inside this call.
  struct RoutineId {
    uint32_t slot = UINT32_MAX, generation = 0;
  };
  RoutineId startRoutine(Routine routine);
  void stopRoutine(RoutineId id);
  bool routineRunning(RoutineId id) const;
  void stopAllRoutines();

  // Timed calls of one of this class's operations by name, on the game clock.
  void invoke(std::string_view operation, float delay);
  bool isInvoking(std::string_view operation) const;
  void cancelInvoke(std::string_view operation);
  void cancelInvoke();

  // Writes one plain line to the debug log.
  void log(std::string_view line) const;
  // Writes a line that reports an error (see Log::error).
  void logError(std::string_view line) const;

 private:
  friend class World;
  friend class GameObject;
  friend struct WorldAccess;
  void refreshRunnable();

  GameObject* object_ = nullptr;
  bool enabled_ = true;
  bool started_ = false;
  bool awoken_ = false;
  bool destroyMarked_ = false;
  bool runnable_ = false;           // enabled, started and active in hierarchy: what update() needs
  bool activeEnabledSeen_ = false;  // last state reported through onEnable/onDisable
  uint64_t sequence_ = 0;           // creation order, for ties in execution order
  size_t updateIndex_ = SIZE_MAX;
};

// ---------------------------------------------------------------------------------------------
// Class descriptions: one per component class, giving its name, execution order, field table
// and operation table. The same table drives scene loading, copying, remapping and replays.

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

  // A class-wide (static) variable, e.g. `classField<&TouchHandler::pinchDistance>("pinchDistance")`.
  template <auto Variable>
  ClassBuilder& classField(std::string name) {
    using M = std::remove_pointer_t<decltype(Variable)>;
    static_assert(!detail::IsVector<M>::value, "class-wide fields are single values");
    FieldInfo f;
    f.name = std::move(name);
    f.type = detail::FieldTraits<M>::type;
    f.classMember = []() -> void* { return Variable; };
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
#define HUSH_CLASS_FIELD(Type, name) c.classField<&Type::name>(#name)
