// Scene objects: hierarchy, transform and the components they carry.
#include <algorithm>

#include "engine/world_impl.h"
#include "platform/world.h"

namespace hush {

GameObject::GameObject(World& world, std::string name) : world_(&world), name_(std::move(name)) {}

GameObject::~GameObject() = default;

void GameObject::setName(std::string name) {
  auto& impl = world_->impl();
  // Done while name_ still holds the old name; the object is filed again under the new one below.
  impl.removeFromName(*this);
  ++impl.structureEpoch;
  name_ = std::move(name);
  impl.byName[name_].push_back(this);
}

void GameObject::setActive(bool active) {
  if (activeSelf_ == active) return;
  activeSelf_ = active;
  refreshActive(parent_ ? parent_->activeInHierarchy_ : true);
}

// Effective state is the object's own flag and its parent's: a child switched off itself stays off
// when its parent goes on. Where the result does not change the walk stops, since nothing below
// depends on anything else from here.
void GameObject::refreshActive(bool parentActive) {
  bool now = activeSelf_ && parentActive;
  if (now == activeInHierarchy_) return;
  activeInHierarchy_ = now;
  if (!now) world_->impl().scheduler.stopAllOf(*this);
  if (now) world_->impl().awakeScanNeeded = true;
  // Index loops: an onEnable/onDisable may add components or children.
  for (size_t i = 0; i < components_.size(); ++i) components_[i]->refreshRunnable();
  for (size_t i = 0; i < children_.size(); ++i) children_[i]->refreshActive(now);
}

void GameObject::setParent(GameObject* parent, bool keepWorld) {
  if (parent == parent_ || parent == this) return;
  if (parent && parent->isDescendantOf(*this)) return;  // would make a cycle
  // Read before the links change, because the world pose is worked out through the present parent.
  Vec3 p = position();
  Quat r = rotation();
  auto& impl = world_->impl();
  ++impl.structureEpoch;
  if (parent_) {
    auto& siblings = parent_->children_;
    // An object stands in exactly one list, its parent's children_ or the world's roots. The erase
    // relies on that: find must succeed, as erasing end() is undefined.
    siblings.erase(std::find(siblings.begin(), siblings.end(), this));
  } else {
    impl.roots.erase(std::find(impl.roots.begin(), impl.roots.end(), this));
  }
  parent_ = parent;
  if (parent_)
    parent_->children_.push_back(this);
  else
    impl.roots.push_back(this);
  // The old world pose is turned into local values under the new parent. localScale_ is left alone
  // either way, so the size in the world can change with the parent's scale.
  if (keepWorld) {
    setPosition(p);
    setRotation(r);
  } else {
    markTransformChanged();
  }
  refreshActive(parent_ ? parent_->activeInHierarchy_ : true);
}

GameObject* GameObject::child(std::string_view name) const {
  for (auto* c : children_)
    if (c->name_ == name) return c;
  return nullptr;
}

// Walks one child name per step: "a/b" finds child a, then b below it. An empty path gives this
// object, a trailing slash changes nothing, and a missing part ends the walk with null.
GameObject* GameObject::findPath(std::string_view path) const {
  const GameObject* at = this;
  while (!path.empty() && at) {
    size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    at = at->child(part);
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
  }
  return const_cast<GameObject*>(at);
}

std::string GameObject::path() const {
  std::string p = name_;
  for (const GameObject* a = parent_; a; a = a->parent_) p = a->name_ + "/" + p;
  return p;
}

// The walk starts at the parent, so an object is not its own descendant; setParent tests for
// itself separately.
bool GameObject::isDescendantOf(const GameObject& ancestor) const {
  for (const GameObject* a = parent_; a; a = a->parent_)
    if (a == &ancestor) return true;
  return false;
}

void GameObject::setLocalPosition(Vec3 p) {
  localPosition_ = p;
  markTransformChanged();
}

void GameObject::setLocalRotation(Quat q) {
  localRotation_ = q.normalized();
  markTransformChanged();
}

namespace {
Vec3 scaled(Vec3 v, Vec3 s) { return {v.x * s.x, v.y * s.y, v.z * s.z}; }
// An axis scaled to zero cannot be undone, so it gives 0 instead of an infinity or NaN.
float unscale(float v, float s) { return s != 0 ? v / s : 0; }
}  // namespace

void GameObject::setLocalScale(Vec3 s) {
  if (s == localScale_) return;
  localScale_ = s;
  // Children sit farther apart or closer now.
  for (auto* c : children_) c->markTransformChanged();
}

Vec3 GameObject::lossyScale() const {
  // Scales multiply axis by axis up the chain, with rotations left out: 2 above 3 gives 6.
  return parent_ ? scaled(parent_->lossyScale(), localScale_) : localScale_;
}

// The local offset is scaled, then turned, then moved by the parent. With an unrotated parent at x
// = 10 and scale 2, a local x of 3 lands at 16.
void GameObject::refreshWorldPose() const {
  if (!parent_) {
    worldPosition_ = localPosition_;
    worldRotation_ = localRotation_;
  } else {
    Quat parentRotation = parent_->rotation();
    worldPosition_ = parent_->position() + parentRotation * scaled(localPosition_, parent_->lossyScale());
    worldRotation_ = parentRotation * localRotation_;
  }
  worldPoseStale_ = false;
}

void GameObject::setPosition(Vec3 p) {
  if (!parent_)
    localPosition_ = p;
  else {
    // Undoes refreshWorldPose in reverse order: take off the parent's position, turn back, then
    // divide by its scale, so 16 becomes (16 - 10) / 2 = 3.
    Vec3 local = parent_->rotation().inverse() * (p - parent_->position());
    Vec3 s = parent_->lossyScale();
    localPosition_ = {unscale(local.x, s.x), unscale(local.y, s.y), unscale(local.z, s.z)};
  }
  markTransformChanged();
}

void GameObject::setRotation(Quat q) {
  localRotation_ = parent_ ? (parent_->rotation().inverse() * q).normalized() : q.normalized();
  markTransformChanged();
}

// The new turn is multiplied on the right, so it goes about the object's own axes; rotateAround
// multiplies on the left, for a world axis, and leaves the position as it is.
void GameObject::rotate(Vec3 eulerDegrees) { setLocalRotation(localRotation_ * Quat::euler(eulerDegrees)); }

void GameObject::rotateAround(Vec3 axis, float degrees) {
  setRotation(Quat::angleAxis(degrees, axis) * rotation());
}

void GameObject::lookAt(Vec3 worldTarget, Vec3 worldUp) {
  Vec3 d = worldTarget - position();
  // A target at the object's own position gives no direction, so the rotation is kept.
  if (d.length() < 1e-6f) return;
  setRotation(Quat::lookRotation(d, worldUp));
}

void GameObject::markTransformChanged() {
  worldPoseStale_ = true;
  // physicsDirty_ keeps an object from being queued in `moved` again while it is still set. The
  // children are visited regardless, as their world poses hang on this one.
  if (colliderCount_ > 0 && !physicsDirty_) {
    physicsDirty_ = true;
    world_->impl().moved.push_back(this);
  }
  for (auto* c : children_) c->markTransformChanged();
}

Component* GameObject::addComponent(const ClassInfo& cls) {
  if (!cls.create) {
    world_->log().error("cannot add a component of abstract class " + cls.name + " to " + path());
    return nullptr;
  }
  Component* c = cls.create();
  // The owner is set and the component stored before registerComponent sees it.
  c->object_ = this;
  components_.emplace_back(c);
  ++componentsVersion_;
  world_->impl().registerComponent(*c);
  return c;
}

Component* GameObject::componentOfClass(std::string_view className) const {
  // Compares the exact class name, so a derived class is not found under its base's name; of
  // several matches the earliest in the list wins.
  for (auto& c : components_)
    if (c->classInfo().name == className) return c.get();
  return nullptr;
}

}  // namespace hush
