// Engine-internal access to the private state of objects and components.
#pragma once

#include "platform/world.h"

namespace hush {

// The accessors that return references write straight into the object's private field; kept,
// awoken and destroyMarked hand back copies, so they can only be read.
struct WorldAccess {
  static uint32_t& firstRoutine(GameObject& o) { return o.firstRoutine_; }
  static bool& physicsDirty(GameObject& o) { return o.physicsDirty_; }
  static int& colliderCount(GameObject& o) { return o.colliderCount_; }
  static int& firstCollider(GameObject& o) { return o.firstCollider_; }
  static bool kept(const GameObject& o) { return o.kept_; }
  // Overloaded on constness: a const component gives its number by value, a mutable one a
  // reference to assign through.
  static uint64_t sequence(const Component& c) { return c.sequence_; }
  static uint64_t& sequence(Component& c) { return c.sequence_; }
  static bool awoken(const Component& c) { return c.awoken_; }
  static bool destroyMarked(const GameObject& o) { return o.destroyMarked_; }
};

}  // namespace hush
