// What the game changes in how things look: materials, the renderer that wears them, and textures
// whose pixels it writes. Nothing is drawn headless; the state is what a front end (or a test)
// reads.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/object.h"

namespace hush {

// A named set of colour and float properties ("color", "glow", ...). Materials in a scene's asset
// table are shared by every field that names them; a renderer changes only its own copy.
class Material {
 public:
  Material() { setColor(kMainColor, Color::white()); }
  explicit Material(std::string materialName) : Material() { name = std::move(materialName); }

  static constexpr const char* kMainColor = "color";

  std::string name;

  Color color() const { return getColor(kMainColor); }
  void setColor(std::string_view property, Color value);
  void setFloat(std::string_view property, float value);
  bool hasColor(std::string_view property) const;
  bool hasFloat(std::string_view property) const;
  // White and 0 for a property the material does not have.
  Color getColor(std::string_view property) const;
  float getFloat(std::string_view property) const;

  const std::vector<std::pair<std::string, Color>>& colors() const { return colors_; }
  const std::vector<std::pair<std::string, float>>& floats() const { return floats_; }

  // Sets every colour and float property of `from` and `to` to the value the fraction `t` (clamped
  // to 0..1) of the way from one to the other; a property only one of them has is taken from it
  // as it is. Properties of this material that neither has are left alone. Changing an existing
  // property allocates nothing, so a pulse every frame costs no memory.
  void lerp(const Material& from, const Material& to, float t);

 private:
  std::vector<std::pair<std::string, Color>> colors_;
  std::vector<std::pair<std::string, float>> floats_;
};

// Draws its object with materials. `materials` are the shared ones as the scene names them; the
// first material the game changes is the renderer's own copy, made on first use, so that a door
// that glows does not make every door wearing the same material glow.
class MeshRenderer : public Component {
  HUSH_COMPONENT(MeshRenderer)
 public:
  std::vector<Asset<const Material>> materials;

  // The first material, this renderer's own: a copy of the first shared one (or a plain white
  // material when there is none), made on first use.
  Material& material();
  // Makes the first material an own copy of `m`.
  void setMaterial(const Material& m);
  // What the first slot shows: the own copy once there is one, else the first shared material.
  const Material* shownMaterial() const;

 private:
  std::unique_ptr<Material> own_;
};

enum class WrapMode { Repeat, Clamp };

// A texture whose pixels the game writes one at a time. Writes go to the pixel buffer only; they
// show once the game uploads the texture (`apply`), as a phone's graphics memory needs. Headless
// an upload only counts, so tests can see that one was asked for. Writes are shared by every
// holder of the texture.
class Texture {
 public:
  Texture() = default;
  Texture(std::string textureName, int width, int height, WrapMode wrap = WrapMode::Repeat);
  virtual ~Texture() = default;
  Texture(const Texture&) = default;
  Texture& operator=(const Texture&) = default;

  std::string name;

  int width() const { return width_; }
  int height() const { return height_; }
  WrapMode wrapMode() const { return wrapMode_; }
  void setWrapMode(WrapMode mode) { wrapMode_ = mode; }

  // Writes one pixel. A position off the texture follows the wrap mode: repeat takes it modulo
  // the size (x = width is column 0), clamp takes the nearest edge pixel. A texture of no pixels
  // ignores writes. Virtual so that a test can watch the writes in their order.
  virtual void setPixel(int x, int y, Color color);
  // The pixel a position reads, by the same wrap rule; clear when the texture has no pixels or
  // none has been written yet.
  Color getPixel(int x, int y) const;
  // Row-major, width × height, allocated (all clear) by the first write.
  const std::vector<Color>& pixels() const { return pixels_; }

  // Uploads the pixel buffer for display.
  void apply() { ++uploads_; }
  int uploads() const { return uploads_; }

 private:
  // The buffer index a position lands on, or -1 when the texture has no pixels.
  int64_t indexOf(int x, int y) const;

  int width_ = 0, height_ = 0;
  WrapMode wrapMode_ = WrapMode::Repeat;
  std::vector<Color> pixels_;
  int uploads_ = 0;
};

}  // namespace hush
