/*
 * Looks up a component's reference fields, and a world's active components, by name; a name that
 * matches nothing gives null, not an error.
 */
#include "app/frontend/fields.h"

namespace hush {

GameObject* objectFieldOf(const Component& c, std::string_view name) {
  const Ref<GameObject>* r = fieldOf<Ref<GameObject>>(c, name);
  return r ? r->get() : nullptr;
}

Component* componentFieldOf(const Component& c, std::string_view name) {
  const FieldInfo* f = c.classInfo().field(name);
  // Arrays are refused as well, since one pointer could not stand for their elements.
  if (!f || f->array || f->type != FieldType::Component || !f->readComponent) return nullptr;
  return f->readComponent(f->member(const_cast<Component&>(c)));
}

Component* firstActive(World& world, std::string_view className) {
  for (Component* c : world.componentsOfClass(className))
    if (c->gameObject().activeInHierarchy()) return c;
  return nullptr;
}

}  // namespace hush
