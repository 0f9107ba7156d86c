// Size-classed free lists for the engine's small, often made things: coroutine frames and
// components. A malloc each would make starting a routine or copying an object cost more than
// the work it does, and blocks cut from one chunk in order keep things made together close in
// memory, which is what a frame's walk over them wants. Main thread only: no lock.
//
// Under the address sanitizer the pool steps aside, so that a use after free is still caught.
#pragma once

#include <cstddef>
#include <vector>

namespace hush {

class BlockPool {
 public:
  BlockPool() = default;
  BlockPool(const BlockPool&) = delete;
  BlockPool& operator=(const BlockPool&) = delete;
  ~BlockPool() {
    for (void* c : chunks_) ::operator delete(c);
  }

  void* allocate(std::size_t size) {
    std::size_t cls = classOf(size);
    if (kBypass || cls >= kClasses) return ::operator new(size);
    Free*& head = heads_[cls];
    if (!head) refill(cls);
    Free* b = head;
    head = b->next;
    return b;
  }

  void release(void* p, std::size_t size) noexcept {
    std::size_t cls = classOf(size);
    if (kBypass || cls >= kClasses) {
      ::operator delete(p);
      return;
    }
    auto* b = static_cast<Free*>(p);
    b->next = heads_[cls];
    heads_[cls] = b;
  }

 private:
  struct Free {
    Free* next;
  };
#if defined(__SANITIZE_ADDRESS__)
  static constexpr bool kBypass = true;
#else
  static constexpr bool kBypass = false;
#endif
  static constexpr std::size_t kGranule = 16;
  static constexpr std::size_t kClasses = 128;  // blocks up to 2 KiB
  static constexpr std::size_t kChunkBytes = 32 * 1024;

  static std::size_t classOf(std::size_t size) { return size == 0 ? 0 : (size - 1) / kGranule; }

  void refill(std::size_t cls) {
    std::size_t block = (cls + 1) * kGranule;
    std::size_t count = kChunkBytes / block;
    char* chunk = static_cast<char*>(::operator new(block* count));
    chunks_.push_back(chunk);
    // Threaded back to front, so that blocks are handed out in address order.
    for (std::size_t i = count; i-- > 0;) {
      auto* b = reinterpret_cast<Free*>(chunk + i * block);
      b->next = heads_[cls];
      heads_[cls] = b;
    }
  }

  Free* heads_[kClasses] = {};
  std::vector<void*> chunks_;
};

}  // namespace hush
