// Size-classed free lists for the engine's small, often made things: coroutine frames,
// components, and Bullet's tree nodes, proxies and shapes. A malloc each would make starting a
// routine or copying an object cost more than the work it does, and Bullet's broadphase would
// take nodes from malloc and hand them back within a frame. The pool keeps every block it is
// given back, so a steady frame allocates nothing; and blocks cut from one chunk in order keep
// things made together close in memory, which is what a frame's walk over them wants.
//
// No lock: a pool is used from one thread (threadPool below gives each thread its own), or its
// owner guards it (Bullet's hooks do).
// Under the address sanitizer the pool steps aside, so that a use after free is still caught.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <iterator>
#include <mutex>
#include <new>
#include <vector>

namespace hush {

class BlockPool {
 public:
  // Blocks of up to `largestBlock` bytes come from the free lists, in classes of 16 bytes, cut
  // from chunks of about `chunkBytes`; larger ones come from malloc, each on its own. The
  // defaults fit coroutine frames and components.
  explicit BlockPool(std::size_t largestBlock = 2048, std::size_t chunkBytes = 32 * 1024)
      : classes_(std::min(classOf(largestBlock) + 1, kMaxClasses)), chunkBytes_(chunkBytes) {
    // Room for the pieces of a typical process, so that recording one rarely grows the list.
    chunks_.reserve(256);
    arenas_.reserve(16);
  }
  BlockPool(const BlockPool&) = delete;
  BlockPool& operator=(const BlockPool&) = delete;
  ~BlockPool() {
    for (char* a : arenas_) std::free(a);
  }

  // nullptr when the heap has no room.
  void* tryAllocate(std::size_t size) noexcept {
    std::size_t cls = classOf(size);
    if (kBypass || cls >= classes_) return std::malloc(size == 0 ? 1 : size);
    Free*& head = heads_[cls];
    if (!head && !refill(cls)) return nullptr;
    Free* b = head;
    head = b->next;
    ++inUse_;
    return b;
  }

  void* allocate(std::size_t size) {
    if (void* p = tryAllocate(size)) return p;
    throw std::bad_alloc();
  }

  // `size` is the one the block was asked with.
  void release(void* p, std::size_t size) noexcept {
    std::size_t cls = classOf(size);
    if (kBypass || cls >= classes_) {
      std::free(p);
      return;
    }
    push(p, cls);
  }

  // For callers that do not keep the size (Bullet's free hook): the block's chunk tells its
  // class. A block that is not from a chunk (a large one, or one taken from malloc before the
  // pool was in use) goes back to free.
  void release(void* p) noexcept {
    if (!p) return;
    char* q = static_cast<char*>(p);
    auto it = std::upper_bound(chunks_.begin(), chunks_.end(), q,
                               [](const char* a, const Chunk& c) { return a < c.begin; });
    if (it == chunks_.begin() || q >= std::prev(it)->end) {
      std::free(p);
      return;
    }
    push(p, std::prev(it)->cls);
  }

  // What the pool holds, for tests: the blocks it has cut and how many of them are in use.
  struct Counts {
    std::size_t blocks = 0;
    std::size_t inUse = 0;
  };
  Counts counts() const { return {blocks_, inUse_}; }

 private:
  struct Free {
    Free* next;
  };
  struct Chunk {
    char* begin;
    char* end;
    std::size_t cls;
  };
#if defined(__SANITIZE_ADDRESS__)
  static constexpr bool kBypass = true;
#else
  static constexpr bool kBypass = false;
#endif
  static constexpr std::size_t kGranule = 16;
  static constexpr std::size_t kMaxClasses = 128;  // blocks up to 2 KiB

  static std::size_t classOf(std::size_t size) { return size == 0 ? 0 : (size - 1) / kGranule; }

  void push(void* p, std::size_t cls) noexcept {
    auto* b = static_cast<Free*>(p);
    b->next = heads_[cls];
    heads_[cls] = b;
    --inUse_;
  }

  // A class's blocks are cut in pieces from a shared arena: a first piece small, so that a class
  // first asked for late (a routine that starts only after a level has run a while) is served
  // from room the arena already has instead of a malloc in that frame; later pieces a whole
  // chunk, for the classes in demand.
  bool refill(std::size_t cls) noexcept {
    std::size_t block = (cls + 1) * kGranule;
    std::size_t want = cut_[cls] ? chunkBytes_ : chunkBytes_ / 8;
    std::size_t count = std::max<std::size_t>(want / block, 1);
    std::size_t bytes = block * count;
    if (static_cast<std::size_t>(arenaEnd_ - arenaNext_) < bytes) {
      std::size_t arenaBytes = std::max(bytes, 4 * chunkBytes_);
      auto* arena = static_cast<char*>(std::malloc(arenaBytes));
      if (!arena) return false;
      try {
        arenas_.push_back(arena);
      } catch (...) {
        std::free(arena);
        return false;
      }
      arenaNext_ = arena;
      arenaEnd_ = arena + arenaBytes;
    }
    char* piece = arenaNext_;
    // Kept by address, for the release that is not told the size.
    Chunk c{piece, piece + bytes, cls};
    try {
      chunks_.insert(std::upper_bound(chunks_.begin(), chunks_.end(), piece,
                                      [](const char* a, const Chunk& k) { return a < k.begin; }),
                     c);
    } catch (...) {
      return false;
    }
    arenaNext_ += bytes;
    cut_[cls] = true;
    blocks_ += count;
    // Threaded back to front, so that blocks are handed out in address order.
    for (std::size_t i = count; i-- > 0;) {
      auto* b = reinterpret_cast<Free*>(piece + i * block);
      b->next = heads_[cls];
      heads_[cls] = b;
    }
    return true;
  }

  std::size_t classes_;
  std::size_t chunkBytes_;
  Free* heads_[kMaxClasses] = {};
  bool cut_[kMaxClasses] = {};
  std::vector<Chunk> chunks_;  // by address
  std::vector<char*> arenas_;
  char* arenaNext_ = nullptr;
  char* arenaEnd_ = nullptr;
  std::size_t blocks_ = 0;
  std::size_t inUse_ = 0;
};

// The calling thread's pool of a kind (components, routine frames). Worlds on several threads
// must not share one, whose free lists have no lock. Pools are never destroyed, so a world kept
// in a static still frees into its pool after the thread's own objects are gone; a thread that
// ends hands its pool on to the next one that starts, so threads that come and go (the level
// analysis's) do not pile up pools. Under the address sanitizer every pool steps aside to malloc
// and keeps no state, so one is shared.
template <class Kind>
BlockPool& threadPool() {
#if defined(__SANITIZE_ADDRESS__)
  static BlockPool pool;
  return pool;
#else
  struct Spares {
    std::mutex mutex;
    std::vector<BlockPool*> pools;
  };
  static Spares* spares = new Spares;
  struct Holder {
    BlockPool* pool = nullptr;
    Holder() {
      std::lock_guard lock(spares->mutex);
      if (spares->pools.empty()) {
        pool = new BlockPool;
      } else {
        pool = spares->pools.back();
        spares->pools.pop_back();
      }
    }
    ~Holder() {
      std::lock_guard lock(spares->mutex);
      spares->pools.push_back(pool);
    }
  };
  // The plain pointer outlives the holder on this thread, for what is freed after it.
  thread_local BlockPool* mine = nullptr;
  if (!mine) {
    thread_local Holder holder;
    mine = holder.pool;
  }
  return *mine;
#endif
}

}  // namespace hush
