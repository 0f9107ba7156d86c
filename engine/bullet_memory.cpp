// Bullet's memory hooks, on the engine's block pool (see engine/bullet_memory.h).
#include "engine/bullet_memory.h"

#include <LinearMath/btAlignedAllocator.h>

#include <mutex>

#include "engine/block_pool.h"

namespace hush {

namespace {

// Blocks of up to 512 bytes (Bullet's tree nodes, proxies, shapes and collision objects) come
// from the pool; larger ones (arrays) go to malloc. A lock, because worlds may live on several
// threads: Bullet asks here only when something is made or unmade, never on a steady frame's path.
struct SharedPool {
  std::mutex mutex;
  BlockPool blocks{512, 64 * 1024};
};

// Never destroyed: Bullet objects in statics may be freed after main returns.
SharedPool& pool() {
  static auto* p = new SharedPool;
  return *p;
}

void* poolAllocate(std::size_t size) {
  SharedPool& p = pool();
  std::lock_guard lock(p.mutex);
  return p.blocks.tryAllocate(size);
}

void poolRelease(void* block) {
  SharedPool& p = pool();
  std::lock_guard lock(p.mutex);
  p.blocks.release(block);
}

}  // namespace

void useBulletBlockPool() {
#if !defined(__SANITIZE_ADDRESS__)
  static std::once_flag once;
  std::call_once(once, [] {
    pool();
    btAlignedAllocSetCustom(poolAllocate, poolRelease);
  });
#endif
}

BulletPoolCounts bulletPoolCounts() {
  SharedPool& p = pool();
  std::lock_guard lock(p.mutex);
  BlockPool::Counts c = p.blocks.counts();
  return {c.blocks, c.inUse};
}

}  // namespace hush
