// Drawing a house plan (app/map/map_plan.h) to a PNG: each storey from above, to one scale, north up,
// the largest on the left and the others in a column on the right above the legend.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/map/map_plan.h"

typedef struct _cairo cairo_t;

namespace hush {

struct MapLayout {
  struct Panel {
    float storey = 0;
    float x0 = 0, x1 = 0, z0 = 0, z1 = 0;  // metres shown
    double left = 0, top = 0;              // pixels of (x0, z1)
    std::string title;
  };
  int width = 0, height = 0;
  double scale = 0;  // pixels per metre
  std::vector<Panel> panels;
  double legendLeft = 0, legendTop = 0, scaleTop = 0;

  // The panel showing a storey (the nearest one), and a point's pixel in it.
  const Panel& panelFor(float storey) const;
  void toPixel(const Panel& p, float x, float z, double* px, double* py) const {
    *px = p.left + (x - p.x0) * scale;
    *py = p.top + (p.z1 - z) * scale;
  }
};

// False with the reason when the image is too small for the plan.
bool layoutMap(const HousePlan& plan, int width, int height, MapLayout* out, std::string* error);

// What another picture adds to the plan (the level analysis's danger map): `under` on each
// storey's panel after the building and before the level's places, `over` after them, both
// clipped to the panel; `legend` in the legend's column below the scale bar, from `top`.
struct MapOverlay {
  std::function<void(cairo_t*, const MapLayout&, const MapLayout::Panel&)> under, over;
  std::function<void(cairo_t*, double left, double top)> legend;
};
// Where an overlay's legend begins.
inline double overlayLegendTop(const MapLayout& layout) { return layout.scaleTop + 36; }

// Draws the plan and writes the PNG (through a temporary file beside it, so a failure leaves no
// half-written picture). False with the reason.
bool drawMap(const HousePlan& plan, const MapLayout& layout, const std::string& title, const std::string& png,
             std::string* error, const MapOverlay* overlay = nullptr);

// Reads a PNG's size and pixels (0xAARRGGBB, row by row), for checking what was drawn.
bool readPng(const std::string& png, int* width, int* height, std::vector<uint32_t>* pixels,
             std::string* error);

// The colours walls, windows and floors are drawn in (0xRRGGBB).
inline constexpr uint32_t kMapWallColor = 0x26262e;
inline constexpr uint32_t kMapWindowColor = 0x73b3f2;
inline constexpr uint32_t kMapFloorColor = 0xf5ebd6;

}  // namespace hush
