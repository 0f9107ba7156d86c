// Reading a game component's fields by class and field name, through the class descriptions:
// front ends know the game's components by their names, never by their headers.
#pragma once

#include <string_view>

#include "platform/class_description.h"
#include "platform/object.h"
#include "platform/world.h"

namespace hush {

// The value of a plain field of type T, or null when the class has no such field of that type.
template <class T>
const T* fieldOf(const Component& c, std::string_view name) {
  const FieldInfo* f = c.classInfo().field(name);
  if (!f || f->array || f->type != detail::FieldTraits<T>::type) return nullptr;
  return static_cast<const T*>(f->member(const_cast<Component&>(c)));
}

template <class T>
T fieldOr(const Component& c, std::string_view name, T otherwise) {
  const T* v = fieldOf<T>(c, name);
  return v ? *v : otherwise;
}

// What an object or component reference field points at, or null.
GameObject* objectFieldOf(const Component& c, std::string_view name);
Component* componentFieldOf(const Component& c, std::string_view name);

// The first component of a class whose object is switched on, or null.
Component* firstActive(World& world, std::string_view className);

}  // namespace hush
