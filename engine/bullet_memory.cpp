#include "engine/bullet_memory.h"

#include <LinearMath/btAlignedAllocator.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>

namespace hush {

namespace {

// Blocks of up to 512 bytes (Bullet's tree nodes, proxies, shapes and collision objects), in
// classes of 16 bytes, cut in order from chunks that are never returned; larger ones (arrays)
// go to malloc. A lock, because worlds may live on several threads: Bullet asks here only when
// something is made or unmade, never on a steady frame's path.
class Pool {
 public:
  void* allocate(std::size_t size) {
    std::size_t cls = classOf(size);
    if (cls >= kClasses) return std::malloc(size);
    std::lock_guard lock(mutex_);
    Free*& head = heads_[cls];
    if (!head && !refill(cls)) return nullptr;
    Free* b = head;
    head = b->next;
    ++inUse_;
    return b;
  }

  void release(void* p) {
    if (!p) return;
    std::lock_guard lock(mutex_);
    // A block is the pool's when it lies in one of its chunks; the others came from malloc, a
    // large one or one Bullet took before the pool was set up.
    auto it = std::upper_bound(chunks_.begin(), chunks_.end(), static_cast<char*>(p),
                               [](char* q, const Chunk& c) { return q < c.begin; });
    if (it == chunks_.begin() || static_cast<char*>(p) >= std::prev(it)->begin + kChunkBytes) {
      std::free(p);
      return;
    }
    const Chunk& c = *std::prev(it);
    auto* b = static_cast<Free*>(p);
    b->next = heads_[c.cls];
    heads_[c.cls] = b;
    --inUse_;
  }

  BulletPoolCounts counts() {
    std::lock_guard lock(mutex_);
    return {blocks_, inUse_};
  }

 private:
  struct Free {
    Free* next;
  };
  struct Chunk {
    char* begin;
    std::size_t cls;
  };
  static constexpr std::size_t kGranule = 16;
  static constexpr std::size_t kClasses = 32;  // blocks up to 512 bytes
  static constexpr std::size_t kChunkBytes = 64 * 1024;

  static std::size_t classOf(std::size_t size) { return size == 0 ? 0 : (size - 1) / kGranule; }

  bool refill(std::size_t cls) {
    auto* chunk = static_cast<char*>(std::malloc(kChunkBytes));
    if (!chunk) return false;
    Chunk c{chunk, cls};
    chunks_.insert(std::upper_bound(chunks_.begin(), chunks_.end(), chunk,
                                    [](char* q, const Chunk& k) { return q < k.begin; }),
                   c);
    std::size_t block = (cls + 1) * kGranule;
    std::size_t count = kChunkBytes / block;
    blocks_ += count;
    // Threaded back to front, so that blocks are handed out in address order.
    for (std::size_t i = count; i-- > 0;) {
      auto* b = reinterpret_cast<Free*>(chunk + i * block);
      b->next = heads_[cls];
      heads_[cls] = b;
    }
    return true;
  }

  std::mutex mutex_;
  Free* heads_[kClasses] = {};
  std::vector<Chunk> chunks_;  // by address
  std::size_t blocks_ = 0;
  std::size_t inUse_ = 0;
};

// Never destroyed: Bullet objects in statics may be freed after main returns.
Pool& pool() {
  static Pool* p = new Pool;
  return *p;
}

void* poolAllocate(std::size_t size) { return pool().allocate(size); }
void poolRelease(void* p) { pool().release(p); }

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

BulletPoolCounts bulletPoolCounts() { return pool().counts(); }

}  // namespace hush
