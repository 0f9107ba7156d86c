// The world and its frame loop. The order of the phases is described in platform/world.h.
#include <algorithm>
#include <chrono>
#include <unordered_map>

#include "engine/navigation.h"
#include "engine/world_access.h"
#include "engine/world_impl.h"

namespace hush {

namespace {
bool runsBefore(const Component* a, const Component* b) {
  int oa = a->classInfo().executionOrder, ob = b->classInfo().executionOrder;
  if (oa != ob) return oa < ob;
  return WorldAccess::sequence(*a) < WorldAccess::sequence(*b);
}
}  // namespace

World::Impl::Impl(World& w)
    : world(w),
      scheduler(w.clock_, w.log_),
      physics(std::make_unique<PhysicsWorld>(w)),
      navigation(std::make_unique<NavigationMesh>(w)),
      plugins(std::make_unique<WorldPlugins>(w)),
      loader(w) {
  updateList.reserve(1024);
  moved.reserve(256);
}

World::Impl::~Impl() = default;

World::World(Services services) : services_(services), impl_(std::make_unique<Impl>(*this)) {}

World::~World() {
  // Objects go first, while the physics and the scheduler they report to still exist.
  auto& m = *impl_;
  while (!m.roots.empty()) m.destroyNow(*m.roots.back());
  m.objects.clear();
}

PhysicsWorld& physicsOf(World& world) { return *world.impl().physics; }

void trackColliderMoves(GameObject& object, int delta) { WorldAccess::colliderCount(object) += delta; }

SceneLoader& World::scenes() { return impl_->loader; }
Physics& World::physics() { return *impl_->physics; }
Navigation& World::navigation() { return *impl_->navigation; }
Web& World::web() {
  if (services_.web) return *services_.web;
  if (!impl_->offlineWeb) impl_->offlineWeb = makeOfflineWeb();
  return *impl_->offlineWeb;
}
Plugins& World::plugins() { return *impl_->plugins; }

// ---------------------------------------------------------------------------------------------
// Objects

GameObject& World::createObject(std::string name, GameObject* parent) {
  auto& m = *impl_;
  auto* o = new GameObject(*this, std::move(name));
  o->worldIndex_ = m.objects.size();
  m.objects.emplace_back(o);
  m.byName[o->name_].push_back(o);
  o->parent_ = parent;
  if (parent)
    parent->children_.push_back(o);
  else
    m.roots.push_back(o);
  o->activeInHierarchy_ = parent ? parent->activeInHierarchy_ : true;
  return *o;
}

GameObject* World::find(std::string_view name) const {
  auto it = impl_->byName.find(name);
  if (it == impl_->byName.end()) return nullptr;
  for (auto* o : it->second)
    if (o->activeInHierarchy_) return o;
  return nullptr;
}

namespace {
struct CopyMap {
  std::unordered_map<const GameObject*, GameObject*> objects;
  std::unordered_map<const Component*, Component*> components;
};

// The subtree as it is before the copy begins, parents before children: a copy placed under the
// original or one of its descendants joins that subtree and must not be copied again.
struct SourceNode {
  const GameObject* object;
  size_t parent;  // index in the list; SIZE_MAX for the root
};

// In creation order of the copies: each object, then its children's subtrees in order.
std::vector<SourceNode> sourceTree(const GameObject& root) {
  std::vector<SourceNode> nodes;
  std::vector<SourceNode> stack{{&root, SIZE_MAX}};
  while (!stack.empty()) {
    SourceNode n = stack.back();
    stack.pop_back();
    size_t self = nodes.size();
    nodes.push_back(n);
    const auto& children = n.object->children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back({*it, self});
  }
  return nodes;
}

GameObject& copyTree(World& world, const GameObject& original, GameObject* parent, CopyMap& map) {
  std::vector<SourceNode> nodes = sourceTree(original);
  std::vector<std::vector<const Component*>> components(nodes.size());
  for (size_t i = 0; i < nodes.size(); ++i)
    for (auto& c : nodes[i].object->allComponents()) components[i].push_back(c.get());
  std::vector<GameObject*> copies(nodes.size());
  for (size_t i = 0; i < nodes.size(); ++i) {
    const GameObject& src = *nodes[i].object;
    GameObject& dst = world.createObject(src.name(), i == 0 ? parent : copies[nodes[i].parent]);
    copies[i] = &dst;
    map.objects[&src] = &dst;
    dst.setTag(src.tag());
    dst.setLayer(src.layer());
    dst.setLocalPosition(src.localPosition());
    dst.setLocalRotation(src.localRotation());
    dst.setLocalScale(src.localScale());
    dst.setActive(src.activeSelf());
    for (const Component* c : components[i]) {
      const ClassInfo& cls = c->classInfo();
      Component* copy = dst.addComponent(cls);
      if (!copy) continue;
      for (auto& f : cls.fields) f.copy(*copy, *c);
      copy->setEnabled(c->enabled());
      map.components[c] = copy;
    }
  }
  return *copies[0];
}

void remapElement(const FieldInfo& f, void* element, const CopyMap& map) {
  switch (f.type) {
    case FieldType::Object: {
      auto& ref = *static_cast<Ref<GameObject>*>(element);
      auto it = map.objects.find(ref.get());
      if (it != map.objects.end()) ref = Ref<GameObject>(it->second);
      break;
    }
    case FieldType::Binding: {
      auto& b = *static_cast<Binding*>(element);
      auto it = map.objects.find(b.target.get());
      if (it != map.objects.end()) b.target = Ref<GameObject>(it->second);
      break;
    }
    case FieldType::Component: {
      auto it = map.components.find(f.readComponent(element));
      if (it != map.components.end()) f.assignComponent(element, it->second);
      break;
    }
    default:
      break;
  }
}
}  // namespace

GameObject& World::instantiate(const GameObject& original, GameObject* parent) {
  CopyMap map;
  GameObject& root = copyTree(*this, original, parent, map);
  root.setName(original.name() + "(Clone)");
  root.setPosition(original.position());
  root.setRotation(original.rotation());
  // References into the copied subtree follow the copy; references outside it stay.
  for (auto& [src, copy] : map.components) {
    for (auto& f : copy->classInfo().fields) {
      if (f.type != FieldType::Object && f.type != FieldType::Component && f.type != FieldType::Binding)
        continue;
      void* member = f.member(*copy);
      if (f.array) {
        size_t n = f.size(member);
        for (size_t i = 0; i < n; ++i) remapElement(f, f.at(member, i), map);
      } else {
        remapElement(f, member, map);
      }
    }
  }
  return root;
}

void World::destroy(GameObject& object, float delay) {
  auto& m = *impl_;
  if (delay > 0) {
    m.delayedDestroys.push_back({Ref<GameObject>(&object), clock_.time() + delay});
    return;
  }
  if (object.destroyMarked_) return;
  object.destroyMarked_ = true;
  m.destroyQueue.push_back(Ref<GameObject>(&object));
}

void World::destroy(Component& component) {
  if (component.destroyMarked_) return;
  component.destroyMarked_ = true;
  component.refreshRunnable();
  impl_->componentDestroyQueue.push_back(Ref<Component>(&component));
}

void World::keepAcrossLoads(GameObject& object) {
  if (object.parent_) object.setParent(nullptr);
  object.kept_ = true;
}

std::vector<GameObject*> World::roots() const { return impl_->roots; }

std::vector<Component*> World::componentsOfClass(std::string_view className) const {
  std::vector<Component*> out;
  for (auto& o : impl_->objects)
    for (auto& c : o->components_)
      if (c->classInfo().name == className && !c->destroyMarked_) out.push_back(c.get());
  return out;
}

bool World::callOperation(Component& target, std::string_view operation, const Arg& arg, std::string* error) {
  const ClassInfo& cls = target.classInfo();
  const OperationInfo* op = cls.operation(operation);
  if (!op) {
    if (error) *error = "no operation '" + std::string(operation) + "' on class " + cls.name;
    return false;
  }
  std::string why;
  target.wakeUp();  // a call by name (a button, a timed call, a reference) wakes a resting component
  if (!op->call(target, arg, &why)) {
    if (error) *error = why + " for " + cls.name + "." + std::string(operation);
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Frame

void World::step(double realSeconds) {
  auto& m = *impl_;
  clock_.advance(realSeconds);
  input_.beginFrame();
  debugDraw_.clear();
  m.loader.apply();
  m.mergeUpdates();
  m.wake();
  m.navigation->update();
  m.startPending();
  // Plugin messages arrive between frames, to objects that have started.
  m.plugins->deliver();
  m.syncPhysics();
  m.physics->step(clock_.deltaTime());
  m.mergeUpdates();  // components woken this frame update this frame
  m.runUpdates();
  m.scheduler.resumeDue();
  m.runInvokes();
  m.flushDestroys();
}

void World::Impl::registerComponent(Component& c) {
  ++structureEpoch;
  WorldAccess::sequence(c) = nextSequence++;
  pendingAwake.push_back(&c);
  awakeScanNeeded = true;
  if (c.classInfo().hasUpdate) pendingUpdate.push_back(&c);
}

void World::Impl::mergeUpdates() {
  if (pendingUpdate.empty()) return;
  // The order is total (ties go by creation), so a plain sort is stable enough; and the merge is
  // done by hand from the back, because the library's merges take a buffer from the heap, and a
  // resting component woken in play comes through here.
  std::sort(pendingUpdate.begin(), pendingUpdate.end(), runsBefore);
  if (updateHoles) {
    std::erase(updateList, nullptr);
    updateHoles = 0;
  }
  size_t mid = updateList.size();
  updateList.resize(mid + pendingUpdate.size());
  size_t out = updateList.size(), a = mid, b = pendingUpdate.size();
  while (b > 0) {
    if (a > 0 && runsBefore(pendingUpdate[b - 1], updateList[a - 1]))
      updateList[--out] = updateList[--a];
    else
      updateList[--out] = pendingUpdate[--b];
  }
  pendingUpdate.clear();
  for (size_t i = 0; i < updateList.size(); ++i) updateList[i]->updateIndex_ = i;
}

void World::Impl::wake() {
  if (pendingAwake.empty() || !awakeScanNeeded) return;
  awakeScanNeeded = false;
  // Index loop: an awake may create objects, whose components join this list.
  size_t kept = 0;
  for (size_t i = 0; i < pendingAwake.size(); ++i) {
    Component* c = pendingAwake[i];
    if (!c) continue;
    if (c->destroyMarked_) continue;
    if (!c->object_->activeInHierarchy_ || c->object_->destroyMarked_) {
      pendingAwake[kept++] = c;
      continue;
    }
    c->awoken_ = true;
    c->awake();
    c->refreshRunnable();  // onEnable when enabled
    pendingStart.push_back(c);
    pendingStartSorted = false;
  }
  pendingAwake.resize(kept);
}

void World::Impl::startPending() {
  if (pendingStart.empty()) return;
  if (!pendingStartSorted) {
    std::stable_sort(pendingStart.begin(), pendingStart.end(), runsBefore);
    pendingStartSorted = true;
  }
  // Starts may wake nothing new (waking happens at frame start), so this list is stable here.
  size_t n = pendingStart.size();
  for (size_t i = 0; i < n; ++i) {
    Component* c = pendingStart[i];
    if (!c || c->destroyMarked_ || !c->enabled_ || !c->object_->activeInHierarchy_) continue;
    c->started_ = true;
    c->start();
    c->refreshRunnable();
  }
  std::erase_if(pendingStart, [](Component* c) { return !c || c->started_ || c->destroyMarked_; });
}

void World::Impl::syncPhysics() {
  for (size_t i = 0; i < moved.size(); ++i) {
    GameObject* o = moved[i];
    o->physicsDirty_ = false;
    physics->objectMoved(*o);
    navigation->objectMoved(*o);
  }
  moved.clear();
}

void World::Impl::runUpdates() {
  // The list does not change while walked: additions wait for the next merge, destruction for
  // the end of the frame.
  Component* const* list = updateList.data();
  size_t n = updateList.size();
  for (size_t i = 0; i < n; ++i) {
    Component* c = list[i];
    if (c && c->runnable_) c->update();
  }
}

void World::Impl::runInvokes() {
  if (invokes.empty()) return;
  double now = world.clock_.time();
  uint64_t frame = world.clock_.frameCount();
  // Index loop: a timed call may schedule another.
  for (size_t i = 0; i < invokes.size(); ++i) {
    if (invokes[i].done || invokes[i].due > now || invokes[i].frame >= frame) continue;
    invokes[i].done = true;
    Component* c = invokes[i].component.get();
    if (!c || c->destroyMarked_) continue;
    std::string op = invokes[i].operation;
    std::string error;
    if (!World::callOperation(*c, op, Arg{}, &error)) world.log_.error(objectFault(*c, "invoke", error));
  }
  std::erase_if(invokes, [](const Invoke& i) { return i.done || !i.component; });
}

void World::Impl::flushDestroys() {
  if (!delayedDestroys.empty()) {
    double now = world.clock_.time();
    for (auto& d : delayedDestroys)
      if (d.due <= now)
        if (GameObject* o = d.object.get()) world.destroy(*o);
    std::erase_if(delayedDestroys, [now](const DelayedDestroy& d) { return d.due <= now || !d.object; });
  }
  // onDestroy calls may destroy more: keep going until nothing is left.
  while (!destroyQueue.empty() || !componentDestroyQueue.empty()) {
    std::vector<Ref<Component>> comps;
    comps.swap(componentDestroyQueue);
    for (auto& c : comps)
      if (Component* live = c.get()) destroyComponentNow(*live);
    std::vector<Ref<GameObject>> objs;
    objs.swap(destroyQueue);
    for (auto& r : objs)
      if (GameObject* o = r.get()) destroyNow(*o);
  }
}

void World::Impl::removeFromName(GameObject& o) {
  auto it = byName.find(o.name_);
  if (it == byName.end()) return;
  // Searched from the back: scenes are torn down newest first, which makes each removal quick.
  auto& v = it->second;
  auto at = std::find(v.rbegin(), v.rend(), &o);
  if (at != v.rend()) v.erase(std::next(at).base());
  if (v.empty()) byName.erase(it);
}

void World::Impl::unregisterComponent(Component& c) {
  ++structureEpoch;
  if (c.updateIndex_ != SIZE_MAX && c.updateIndex_ < updateList.size() && updateList[c.updateIndex_] == &c) {
    updateList[c.updateIndex_] = nullptr;
    ++updateHoles;
  }
  std::erase(pendingUpdate, &c);
  std::erase(pendingAwake, &c);
  std::erase(pendingStart, &c);
}

void World::Impl::destroyComponentNow(Component& c) {
  GameObject& o = *c.object_;
  scheduler.stopAllOf(c);
  for (auto& i : invokes)
    if (i.component.get() == &c) i.done = true;
  if (c.activeEnabledSeen_) {
    c.activeEnabledSeen_ = false;
    c.onDisable();
  }
  if (c.awoken_) c.onDestroy();
  unregisterComponent(c);
  auto& v = o.components_;
  auto it = std::find_if(v.begin(), v.end(), [&](auto& p) { return p.get() == &c; });
  if (it != v.end()) v.erase(it);
  ++o.componentsVersion_;
}

void World::Impl::destroyNow(GameObject& o) {
  o.destroyMarked_ = true;
  // The callbacks below may add children or components to the dying object (index loops: the
  // lists may grow under them). Whatever they add goes with it, so that nothing is left pointing
  // at a freed parent; rounds repeat until a round adds nothing.
  size_t disabled = 0, destroyed = 0;
  auto& comps = o.components_;
  for (;;) {
    // Children first, so that a parent's onDestroy still finds a consistent subtree above it.
    while (!o.children_.empty()) destroyNow(*o.children_.back());
    scheduler.stopAllOf(o);
    if (disabled == comps.size() && destroyed == comps.size()) break;
    for (; disabled < comps.size(); ++disabled) {
      Component& c = *comps[disabled];
      c.destroyMarked_ = true;
      if (c.activeEnabledSeen_) {
        c.activeEnabledSeen_ = false;
        c.onDisable();
      }
    }
    if (disabled != comps.size()) continue;  // an onDisable added one: it is switched off first
    for (; destroyed < comps.size() && destroyed < disabled; ++destroyed) {
      Component& c = *comps[destroyed];
      for (auto& i : invokes)
        if (i.component.get() == &c) i.done = true;
      if (c.awoken_) c.onDestroy();
      unregisterComponent(c);
    }
  }
  if (o.physicsDirty_) std::erase(moved, &o);
  removeFromName(o);
  auto& list = o.parent_ ? o.parent_->children_ : roots;
  list.erase(std::next(std::find(list.rbegin(), list.rend(), &o)).base());
  // Swap-remove from the owning list; the unique_ptr frees the object and its components.
  size_t index = o.worldIndex_;
  std::swap(objects[index], objects.back());
  objects[index]->worldIndex_ = index;
  objects.pop_back();
}

// ---------------------------------------------------------------------------------------------
// Scene loading

void WorldSceneLoader::load(const std::string& scene) {
  Pending p;
  p.scene = scene;
  pending_.push_back(std::move(p));
}

std::shared_ptr<const SceneLoadOperation> WorldSceneLoader::loadAsync(const std::string& scene) {
  auto op = std::make_shared<SceneLoadOperation>();
  op->scene = scene;
  Pending p;
  p.scene = scene;
  p.operation = op;
  const SceneSource* source = world_.services_.scenes;
  p.reading = std::async(std::launch::async, [source, scene] {
    std::string error;
    std::shared_ptr<const SceneData> data;
    if (source)
      data = source->read(scene, &error);
    else
      error = "no scene source";
    return std::make_pair(data, error);
  });
  pending_.push_back(std::move(p));
  return op;
}

void WorldSceneLoader::apply() {
  // Loads apply in the order asked. A background load reads on another thread from the moment it
  // is asked, and arrives at the start of the first frame after its reading is done (or of the
  // next frame, waiting for the reading, when the host asks for the same frames on any machine).
  while (!pending_.empty()) {
    Pending& p = pending_.front();
    if (p.operation && !world_.services_.loadsArriveNextFrame &&
        p.reading.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
      break;  // later loads wait behind it, to keep the order
    std::shared_ptr<const SceneData> data;
    std::string error;
    if (p.operation) {
      std::tie(data, error) = p.reading.get();
    } else if (world_.services_.scenes) {
      data = world_.services_.scenes->read(p.scene, &error);
    } else {
      error = "no scene source";
    }
    Pending done = std::move(p);
    pending_.erase(pending_.begin());
    if (!data) {
      lastFailure_ = "scene load failed: " + done.scene + ": " + error;
      ++failedLoads_;
      world_.log().error(lastFailure_);
      if (done.operation) {
        done.operation->failed = true;
        done.operation->isDone = true;
      }
      continue;
    }
    replaceWith(done.scene, *data);
    if (done.operation) done.operation->isDone = true;
  }
}

void WorldSceneLoader::replaceWith(const std::string& scene, const SceneData& data) {
  auto& m = world_.impl();
  std::vector<GameObject*> old;
  for (auto* r : m.roots)
    if (!WorldAccess::kept(*r)) old.push_back(r);
  for (auto it = old.rbegin(); it != old.rend(); ++it) m.destroyNow(**it);
  active_ = scene;
  m.navigation->sceneLoaded();
  world_.services_.scenes->build(world_, data);
}

}  // namespace hush
