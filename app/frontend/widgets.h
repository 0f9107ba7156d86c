// Reads of the interface's widgets that every front end draws alike.
#pragma once

#include "platform/object.h"
#include "platform/ui.h"

namespace hush {

// The component of type T on an object when it is enabled, or null.
template <class T>
T* enabledOn(const GameObject& o) {
  T* t = o.component<T>();
  return t && t->enabled() ? t : nullptr;
}

// The label of a button: its own text, or the first text below it.
inline Text* labelOf(const GameObject& o) {
  if (auto* t = enabledOn<Text>(o)) return t;
  for (GameObject* c : o.children())
    if (c->activeInHierarchy())
      if (auto* t = enabledOn<Text>(*c)) return t;
  return nullptr;
}

}  // namespace hush
