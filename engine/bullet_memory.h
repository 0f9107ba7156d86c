// Bullet's heap, kept off malloc in a frame. Engine-internal.
//
// Bullet's broadphase trees keep a single spare node, so a frame that moves two proxies from the
// tree of resting ones to the tree of moving ones (a walker setting off, a door starting to swing)
// takes nodes from malloc and hands them back a moment later. Bullet's small blocks come from the
// engine's block pool (engine/block_pool.h) instead, which keeps what it is given back: a steady
// frame allocates nothing.
#pragma once

#include <cstddef>

namespace hush {

// Routes Bullet's allocations through the pool, once for the process (the first physics world
// does it); any thread may call it. Blocks Bullet took from malloc before that are still given
// back to free. Under the address sanitizer Bullet keeps malloc, so that its faults are caught.
void useBulletBlockPool();

// What the pool holds, for tests: the blocks it has cut and how many of them are in use.
struct BulletPoolCounts {
  std::size_t blocks = 0;
  std::size_t inUse = 0;
};
BulletPoolCounts bulletPoolCounts();

}  // namespace hush
