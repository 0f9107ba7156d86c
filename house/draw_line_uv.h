// Draws a straight one-pixel line into a texture between two points in texture coordinates (0 to
// 1 across the width and the height), stepping in whole pixels. The drawing is class-wide; the
// component itself carries nothing.
#pragma once

#include "platform/object.h"
#include "platform/rendering.h"

namespace hush {

class DrawLineUV : public Component {
  HUSH_COMPONENT(DrawLineUV)
 public:
  // Writes max(|dx|, |dy|) + 1 pixels through the texture's pixel write, from p1's pixel to p2's,
  // so pixels off the texture follow its wrap mode. Only the pixel buffer changes: uploading the
  // texture for display is the caller's task. An end point that is not a number, or lies more
  // than 2^24 pixels out, draws nothing.
  static void LineUV(Texture& tex, Vec2 p1, Vec2 p2, Color col);
};

}  // namespace hush
