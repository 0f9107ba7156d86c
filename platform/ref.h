// References that know when their target is gone.
//
//   Object   the common base of scene objects and components: it carries a lifetime token.
//   Ref<T>   a plain reference to an Object that reads as empty once its target is destroyed, so
//            a component that keeps a target can test it instead of dangling.
//
// The world owns every object and component; game code only ever holds references.
#pragma once

#include <cstddef>
#include <memory>

namespace hush {

// The common base of objects and components: a lifetime token that references watch.
class Object {
 public:
  Object() : life_(std::make_shared<char>(0)) {}
  // A copy is a new thing with a life of its own.
  Object(const Object&) : Object() {}
  Object& operator=(const Object&) { return *this; }
  virtual ~Object() = default;

  std::weak_ptr<const void> lifeToken() const { return life_; }

 private:
  std::shared_ptr<const void> life_;
};

// A reference that turns empty when its target is destroyed.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* p) : ptr_(p) {
    if (p) life_ = static_cast<const Object*>(p)->lifeToken();
  }
  Ref(T& p) : Ref(&p) {}

  T* get() const { return (ptr_ && !life_.expired()) ? ptr_ : nullptr; }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  bool operator==(const Ref& o) const { return get() == o.get(); }
  bool operator==(const T* p) const { return get() == p; }
  // The pointer as set, alive or not; used only for identity (copy remapping).
  T* raw() const { return ptr_; }

 private:
  T* ptr_ = nullptr;
  std::weak_ptr<const void> life_;
};

}  // namespace hush
