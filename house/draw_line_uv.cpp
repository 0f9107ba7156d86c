#include "house/draw_line_uv.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace hush {

HUSH_CLASS(DrawLineUV, 0) {}

namespace {

// Pixel coordinates beyond this are refused: a float holds every whole number up to it, and the
// doubled extents of a line between two such points still fit 32 bits. Not a number, or infinity,
// would have no pixel at all.
constexpr float kMaxPixel = 16777216.0f;  // 2^24

bool drawable(float pixel) { return std::isfinite(pixel) && std::fabs(pixel) <= kMaxPixel; }

}  // namespace

void DrawLineUV::LineUV(Texture& tex, Vec2 p1, Vec2 p2, Color col) {
  const float w = static_cast<float>(tex.width()), h = static_cast<float>(tex.height());
  const float px0 = p1.x * w, py0 = p1.y * h, px1 = p2.x * w, py1 = p2.y * h;
  if (!drawable(px0) || !drawable(py0) || !drawable(px1) || !drawable(py1)) return;
  // Truncated toward zero: a point a little left of the texture lands on column 0.
  int32_t x0 = static_cast<int32_t>(px0), y0 = static_cast<int32_t>(py0);
  int32_t x1 = static_cast<int32_t>(px1), y1 = static_cast<int32_t>(py1);
  int32_t dy = y1 - y0, dx = x1 - x0;
  int32_t stepy = dy < 0 ? -1 : 1, stepx = dx < 0 ? -1 : 1;
  int32_t DY = 2 * std::abs(dy), DX = 2 * std::abs(dx);

  tex.setPixel(x0, y0, col);
  if (DX > DY) {
    int32_t fraction = DY - (DX >> 1);
    while (x0 != x1) {
      if (fraction >= 0) {
        y0 += stepy;
        fraction -= DX;
      }
      x0 += stepx;
      fraction += DY;
      tex.setPixel(x0, y0, col);
    }
  } else {
    // Diagonals too: one pixel per row.
    int32_t fraction = DX - (DY >> 1);
    while (y0 != y1) {
      if (fraction >= 0) {
        x0 += stepx;
        fraction -= DY;
      }
      y0 += stepy;
      fraction += DX;
      tex.setPixel(x0, y0, col);
    }
  }
}

}  // namespace hush
