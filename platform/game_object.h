// Scene objects: the things a scene is made of.
//
//   GameObject                 name, tag, layer, on/off, parent and children, the transform
//                              (local and world position, rotation, scale) and the components it
//                              carries, found by type or by class name.
//   setShown, componentOn      steps on an optional object reference, skipped when the scene
//                              left it unassigned.
//
// Objects are made, found by name, copied, destroyed and kept across scene loads through the
// World (platform/world.h); components are declared in platform/component.h.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/math.h"
#include "platform/ref.h"

namespace hush {

class World;
class Component;
struct ClassInfo;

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
  Vec3 position() const {
    if (worldPoseStale_) refreshWorldPose();
    return worldPosition_;
  }
  void setPosition(Vec3 p);
  Quat rotation() const {
    if (worldPoseStale_) refreshWorldPose();
    return worldRotation_;
  }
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
  // Changes whenever a component is added to or removed from this object.
  uint64_t componentsVersion() const { return componentsVersion_; }

 private:
  friend class World;
  friend class Component;
  friend struct WorldAccess;
  GameObject(World& world, std::string name);

  void refreshActive(bool parentActive);
  void markTransformChanged();
  void refreshWorldPose() const;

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
  // The intrusive list of the routines of its components; beside the active flag, which a start
  // reads too, so that starting a routine touches one line of the object.
  uint32_t firstRoutine_ = UINT32_MAX;
  int colliderCount_ = 0;
  int firstCollider_ = -1;  // the physics' entry of its newest collider, which links to the others
  uint32_t sceneGeneration_ = 0;
  size_t worldIndex_ = 0;
  GameObject* parent_ = nullptr;
  std::vector<GameObject*> children_;
  std::vector<std::unique_ptr<Component>> components_;
  Vec3 localPosition_;
  Quat localRotation_;
  Vec3 localScale_{1, 1, 1};
  // The world pose, composed up the parents when first asked after a change of this object's or
  // an ancestor's transform: a frame asks the walkers' and doors' poses many times over.
  mutable Vec3 worldPosition_;
  mutable Quat worldRotation_;
  mutable bool worldPoseStale_ = true;
  uint64_t componentsVersion_ = 0;
};

// A component of an object looked up once and again only after that object's components change:
// a per-frame lookup of something the object does not carry would otherwise walk every component
// with a dynamic cast, every frame, and fail.
template <class T>
class ComponentCache {
 public:
  T* get(const GameObject& object) {
    if (object_ != &object || version_ != object.componentsVersion()) {
      found_ = object.component<T>();
      object_ = &object;
      version_ = object.componentsVersion();
    }
    return found_;
  }

 private:
  const GameObject* object_ = nullptr;
  uint64_t version_ = 0;
  T* found_ = nullptr;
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

}  // namespace hush
