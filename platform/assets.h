// Assets named in a scene's asset table. Components hold them by shared pointer so that a
// component kept across scene loads keeps its clip or picture after the scene that named it is gone.
#pragma once

#include <memory>
#include <string>
#include <vector>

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

enum class WrapMode { Repeat, Clamp };

// A texture whose pixels can be written one at a time; writes are shared by every holder.
struct Texture {
  std::string name;
  int width = 0, height = 0;
  WrapMode wrapMode = WrapMode::Repeat;
  std::vector<Color> pixels;  // row-major, width * height once allocated
};

struct Material {
  std::string name;
  Color color;
};

template <class T>
using Asset = std::shared_ptr<T>;

}  // namespace hush
