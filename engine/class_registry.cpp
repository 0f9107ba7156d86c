// The class registry: every component class's description, by name.
#include <string_view>
#include <vector>

#include "platform/class_description.h"

namespace hush {

ClassRegistry& ClassRegistry::get() {
  static ClassRegistry registry;
  return registry;
}

void ClassRegistry::add(const ClassInfo& cls) {
  if (!find(cls.name)) classes_.push_back(&cls);
}

const ClassInfo* ClassRegistry::find(std::string_view name) const {
  for (auto* c : classes_)
    if (c->name == name) return c;
  return nullptr;
}

std::vector<const ClassInfo*> ClassRegistry::all() const { return classes_; }

}  // namespace hush
