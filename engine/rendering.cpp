/*
 * Keeps the looks of renderers and the pixels of textures. A material holds named colors and
 * floats in two lists searched by name, which its setters, getters and blending share. A renderer
 * shows the first of its listed materials until it gets a copy of its own, which then takes
 * precedence. A texture maps coordinates to one row-major pixel index, used alike for writing and
 * reading.
 */
#include "platform/rendering.h"

#include <algorithm>

namespace hush {

HUSH_CLASS(MeshRenderer, 0) { HUSH_FIELD(MeshRenderer, materials); }

namespace {

template <class V>
V* find(std::vector<std::pair<std::string, V>>& list, std::string_view property) {
  for (auto& [name, value] : list)
    if (name == property) return &value;
  return nullptr;
}

template <class V>
const V* find(const std::vector<std::pair<std::string, V>>& list, std::string_view property) {
  return find(const_cast<std::vector<std::pair<std::string, V>>&>(list), property);
}

// May append, which can move the list: a pointer from an earlier find() must not be used
// afterwards.
template <class V>
void set(std::vector<std::pair<std::string, V>>& list, std::string_view property, V value) {
  if (V* v = find(list, property))
    *v = value;
  else
    list.emplace_back(std::string(property), value);
}

float mix(float a, float b, float t) { return a + (b - a) * t; }
Color mix(Color a, Color b, float t) {
  return {mix(a.r, b.r, t), mix(a.g, b.g, t), mix(a.b, b.b, t), mix(a.a, b.a, t)};
}

// Every property of `from` and `to`, mixed where both have it.
template <class V>
void mixAll(std::vector<std::pair<std::string, V>>& into, const std::vector<std::pair<std::string, V>>& from,
            const std::vector<std::pair<std::string, V>>& to, float t) {
  // With 2 in `from`, 6 in `to` and t = 0.25 the result is 3. A property only one side has is
  // copied unmixed, whatever t is, and one that only `into` has stays as it was.
  for (auto& [name, a] : from) {
    const V* b = find(to, name);
    set(into, name, b ? mix(a, *b, t) : a);
  }
  for (auto& [name, b] : to)
    if (!find(from, name)) set(into, name, b);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Material

void Material::setColor(std::string_view property, Color value) { set(colors_, property, value); }
void Material::setFloat(std::string_view property, float value) { set(floats_, property, value); }
bool Material::hasColor(std::string_view property) const { return find(colors_, property) != nullptr; }
bool Material::hasFloat(std::string_view property) const { return find(floats_, property) != nullptr; }

Color Material::getColor(std::string_view property) const {
  // An unset color reads as white and an unset float as 0; hasColor and hasFloat tell unset from
  // set.
  const Color* c = find(colors_, property);
  return c ? *c : Color::white();
}

float Material::getFloat(std::string_view property) const {
  const float* f = find(floats_, property);
  return f ? *f : 0;
}

void Material::lerp(const Material& from, const Material& to, float t) {
  // NaN fails both tests and ends up as 0: the start look rather than a poisoned material.
  t = t > 0 ? std::min(t, 1.0f) : 0;
  mixAll(colors_, from.colors_, to.colors_, t);
  mixAll(floats_, from.floats_, to.floats_, t);
}

// ---------------------------------------------------------------------------------------------
// MeshRenderer

Material& MeshRenderer::material() {
  // The first call copies the first listed material, so changes made through the result leave the
  // listed one alone, and later changes to that one no longer show here.
  if (!own_) {
    const Material* first = !materials.empty() && materials[0] ? materials[0].get() : nullptr;
    own_ = std::make_unique<Material>(first ? *first : Material("Default"));
  }
  return *own_;
}

void MeshRenderer::setMaterial(const Material& m) {
  // Assigning in place keeps references handed out by material() valid.
  if (own_)
    *own_ = m;
  else
    own_ = std::make_unique<Material>(m);
}

const Material* MeshRenderer::shownMaterial() const {
  // Makes no copy, unlike material(), and gives null when the list is empty or its first entry is
  // null.
  if (own_) return own_.get();
  return !materials.empty() ? materials[0].get() : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Texture

Texture::Texture(std::string textureName, int width, int height, WrapMode wrap)
    : name(std::move(textureName)),
      width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      wrapMode_(wrap) {}

int64_t Texture::indexOf(int x, int y) const {
  if (width_ <= 0 || height_ <= 0) return -1;
  // For size 4, x = -1 clamps to 0 but otherwise wraps to 3: % gives -1 there, hence the added
  // size.
  auto wrap = [this](int v, int size) {
    if (wrapMode_ == WrapMode::Clamp) return std::clamp(v, 0, size - 1);
    int r = v % size;
    return r < 0 ? r + size : r;
  };
  // Widened before multiplying, since width times height can exceed an int.
  return int64_t{wrap(y, height_)} * width_ + wrap(x, width_);
}

void Texture::setPixel(int x, int y, Color color) {
  int64_t i = indexOf(x, y);
  if (i < 0) return;
  // Storage is made by the first write that lands; until then every pixel reads as clear.
  if (pixels_.empty())
    pixels_.assign(static_cast<size_t>(width_) * static_cast<size_t>(height_), Color::clear());
  pixels_[static_cast<size_t>(i)] = color;
}

Color Texture::getPixel(int x, int y) const {
  int64_t i = indexOf(x, y);
  if (i < 0 || pixels_.empty()) return Color::clear();
  return pixels_[static_cast<size_t>(i)];
}

}  // namespace hush
