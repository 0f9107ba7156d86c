// Bullet's block pool: blocks handed back are handed out again, large ones and foreign ones go to
// malloc, and worlds on several threads share it safely.
#include "engine/bullet_memory.h"

#include <LinearMath/btAlignedAllocator.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace hush {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPooled = false;
#else
constexpr bool kPooled = true;
#endif

TEST(BulletMemory, BlocksComeBackAndLargeOnesPassThrough) {
  if (!kPooled) GTEST_SKIP() << "Bullet keeps malloc under the address sanitizer";
  useBulletBlockPool();
  BulletPoolCounts before = bulletPoolCounts();
  for (std::size_t size : {1u, 48u, 100u, 300u, 480u}) {
    SCOPED_TRACE(size);
    void* a = btAlignedAlloc(size, 16);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a) % 16, 0u);
    std::memset(a, 0xab, size);
    EXPECT_EQ(bulletPoolCounts().inUse, before.inUse + 1);
    btAlignedFree(a);
    EXPECT_EQ(bulletPoolCounts().inUse, before.inUse);
    void* b = btAlignedAlloc(size, 16);
    EXPECT_EQ(b, a) << "a block handed back is the next one handed out";
    btAlignedFree(b);
  }
  // An array's worth is malloc's, and leaves the pool as it was: freeing it takes the path a block
  // Bullet took from malloc before the pool was set up takes.
  void* big = btAlignedAlloc(1 << 20, 16);
  ASSERT_NE(big, nullptr);
  std::memset(big, 0, 1 << 20);
  EXPECT_EQ(bulletPoolCounts().inUse, before.inUse);
  btAlignedFree(big);
}

TEST(BulletMemory, ThreadsShareThePool) {
  if (!kPooled) GTEST_SKIP() << "Bullet keeps malloc under the address sanitizer";
  useBulletBlockPool();
  std::size_t inUse = bulletPoolCounts().inUse;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      std::vector<unsigned char*> held;
      for (int round = 0; round < 2000; ++round) {
        auto* p = static_cast<unsigned char*>(btAlignedAlloc(32 + 16 * ((round + t) % 20), 16));
        *p = static_cast<unsigned char>(t);
        held.push_back(p);
        if (held.size() > 50) {
          for (unsigned char* q : held) EXPECT_EQ(*q, t) << "a block shared between threads";
          for (unsigned char* q : held) btAlignedFree(q);
          held.clear();
        }
      }
      for (unsigned char* q : held) btAlignedFree(q);
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(bulletPoolCounts().inUse, inUse);
}

}  // namespace
}  // namespace hush
