/*
 * Reads component fields by name through the class's field information. Each reader first has
 * fieldOf() match the name, the type and whether it is an array, and only then casts the raw
 * member pointer, so a mismatch is reported as a missing field.
 */
#include "app/terminal/view_common.h"

namespace hush {

namespace {
const FieldInfo* fieldOf(Component& c, std::string_view name, FieldType type, bool array) {
  const FieldInfo* f = c.classInfo().field(name);
  return f && f->type == type && f->array == array ? f : nullptr;
}

}  // namespace

bool readFloatField(Component& c, std::string_view name, float* out) {
  const FieldInfo* f = fieldOf(c, name, FieldType::Float, false);
  // On failure `out` is left untouched, so a default the caller put there survives.
  if (!f) return false;
  *out = *static_cast<float*>(f->member(c));
  return true;
}

bool readBoolField(Component& c, std::string_view name, bool* out) {
  const FieldInfo* f = fieldOf(c, name, FieldType::Bool, false);
  if (!f) return false;
  *out = *static_cast<bool*>(f->member(c));
  return true;
}

bool readIntField(Component& c, std::string_view name, int32_t* out) {
  const FieldInfo* f = fieldOf(c, name, FieldType::Int, false);
  if (!f) return false;
  *out = *static_cast<int32_t*>(f->member(c));
  return true;
}

std::vector<GameObject*> readObjectsField(Component& c, std::string_view name) {
  std::vector<GameObject*> out;
  const FieldInfo* f = fieldOf(c, name, FieldType::Object, true);
  if (!f) return out;
  void* v = f->member(c);
  size_t n = f->size(v);
  // Null references are dropped, so positions in the result may not match those in the array.
  for (size_t i = 0; i < n; ++i)
    if (GameObject* o = static_cast<Ref<GameObject>*>(f->at(v, i))->get()) out.push_back(o);
  return out;
}

}  // namespace hush
