// Components: their memory, enabled state and timed calls (their routines are started in
// routine_scheduler.cpp, where the start is inlined).
#include "engine/block_pool.h"
#include "engine/world_impl.h"
#include "platform/log.h"
#include "platform/world.h"

namespace hush {

namespace {
BlockPool& componentPool() { return threadPool<struct ComponentBlocks>(); }
}  // namespace

// The block comes from the calling thread's pool, and `allocate` throws bad_alloc rather than
// return null, so a failed allocation never reaches a constructor.
void* Component::operator new(std::size_t size) { return componentPool().allocate(size); }
// The size picks the free list the block goes back to, so it must be the one `operator new` was
// given.
void Component::operator delete(void* p, std::size_t size) noexcept { componentPool().release(p, size); }

void Component::setEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  refreshRunnable();
}

// Compares the state with the one last reported, so the hooks run on changes only. The new state
// is stored before the hook: an `onEnable` that disables its own component re-enters here, sees a
// change and gets its `onDisable`.
void Component::refreshRunnable() {
  bool activeEnabled = awoken_ && !destroyMarked_ && enabled_ && object_->activeInHierarchy_;
  runnable_ = activeEnabled && started_;
  if (activeEnabled != activeEnabledSeen_) {
    activeEnabledSeen_ = activeEnabled;
    if (activeEnabled)
      onEnable();
    else
      onDisable();
  }
}

// Leaves a null hole, so the other components' indices stay right. A component not in its slot of
// the list yet is left as it is.
void Component::rest() {
  if (resting_ || destroyMarked_) return;
  auto& impl = world().impl();
  if (updateIndex_ >= impl.updateList.size() || impl.updateList[updateIndex_] != this) return;
  impl.updateList[updateIndex_] = nullptr;
  ++impl.updateHoles;
  updateIndex_ = SIZE_MAX;
  resting_ = true;
}

// Clearing `resting_` first keeps a second call from queueing the component twice.
void Component::wakeUp() {
  if (!resting_ || destroyMarked_) return;
  resting_ = false;
  world().impl().pendingUpdate.push_back(this);
}

void Component::invoke(std::string_view operation, float delay) {
  auto& impl = world().impl();
  if (!classInfo().operation(operation)) {
    logError(objectFault(*this, "invoke", "no operation '" + std::string(operation) + "'"));
    return;
  }
  impl.invokes.push_back({Ref<Component>(this), std::string(operation), world().clock().time() + delay,
                          world().clock().frameCount()});
}

bool Component::isInvoking(std::string_view operation) const {
  for (auto& i : world().impl().invokes)
    if (!i.done && i.component.get() == this && i.operation == operation) return true;
  return false;
}

// Entries are only marked, so the list keeps its size and order.
void Component::cancelInvoke(std::string_view operation) {
  for (auto& i : world().impl().invokes)
    if (i.component.get() == this && i.operation == operation) i.done = true;
}

void Component::cancelInvoke() {
  for (auto& i : world().impl().invokes)
    if (i.component.get() == this) i.done = true;
}

void Component::log(std::string_view line) const { object_->world().log().write(line); }

void Component::logError(std::string_view line) const { object_->world().log().error(line); }

}  // namespace hush
