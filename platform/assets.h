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
  // What the picture shows, in words, for a front end that draws no pictures (a story page).
  std::string caption;
};

// Materials and textures: see platform/rendering.h.
class Material;
class Texture;

// A keyed call on an animation's timeline: `time` seconds into the clip, the operation of that
// name (one without an argument) on the animated object's first component that has it.
struct AnimationEvent {
  float time = 0;
  std::string operation;
};

// A named clip on a timeline: its length in seconds and its events, in time order.
struct AnimationClip {
  std::string name;
  float length = 0;
  std::vector<AnimationEvent> events;
};

template <class T>
using Asset = std::shared_ptr<T>;

}  // namespace hush
