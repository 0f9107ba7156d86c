// Assets named in a scene's asset table. Components hold them by shared pointer so that a
// component kept across scene loads keeps its clip or picture after the scene that named it is gone.
#pragma once

#include <memory>
#include <string>

#include "platform/math.h"

namespace hush {

struct AudioClip {
  std::string name;
  float length = 0;  // seconds
};

struct Picture {
  std::string name;
  int width = 0, height = 0;
};

// Materials and textures: see platform/rendering.h.
class Material;
class Texture;

template <class T>
using Asset = std::shared_ptr<T>;

}  // namespace hush
