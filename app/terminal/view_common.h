// Pieces shared by the layers of the terminal view: the map's scale and placement, and reads of
// components that the front end knows only by their class and field names.
#pragma once

#include <cmath>
#include <string_view>
#include <vector>

#include "app/frontend/screen_state.h"
#include "platform/world.h"

namespace hush {

// The top-down map: north (+Z) up, east (+X) right, centred on a world point. A terminal cell is
// about twice as tall as it is wide, so two columns make a metre across and one row a metre down:
// distances then look the same both ways.
struct MapFrame {
  static constexpr float kColsPerMetre = 2;
  static constexpr float kRowsPerMetre = 1;

  int x = 0, y = 0, w = 0, h = 0;  // the screen area the map fills
  float centreX = 0, centreZ = 0;  // the world point at its middle

  float colOf(float wx) const { return static_cast<float>(x + w / 2) + (wx - centreX) * kColsPerMetre; }
  float rowOf(float wz) const { return static_cast<float>(y + h / 2) - (wz - centreZ) * kRowsPerMetre; }
  int col(float wx) const { return static_cast<int>(std::floor(colOf(wx) + 0.5f)); }
  int row(float wz) const { return static_cast<int>(std::floor(rowOf(wz) + 0.5f)); }
  // The world point at the middle of a cell.
  float worldX(int c) const { return centreX + (static_cast<float>(c - (x + w / 2))) / kColsPerMetre; }
  float worldZ(int r) const { return centreZ - (static_cast<float>(r - (y + h / 2))) / kRowsPerMetre; }
  bool contains(int c, int r) const { return c >= x && c < x + w && r >= y && r < y + h; }
  // Centres the map on the cell holding a world point. The cells stay where they are in the
  // world while the point moves inside one, so a step redraws the same walls in the same cells,
  // only shifted by whole cells.
  void centreOn(float wx, float wz) {
    centreX = std::round(wx * kColsPerMetre) / kColsPerMetre;
    centreZ = std::round(wz * kRowsPerMetre) / kRowsPerMetre;
  }
};

// The component of a class (by name) on an object, or null.
inline Component* componentNamed(const GameObject& o, std::string_view className) {
  return o.componentOfClass(className);
}

// Typed reads of a field by name; false when the class has no such field of that type.
bool readFloatField(Component& c, std::string_view name, float* out);
bool readBoolField(Component& c, std::string_view name, bool* out);
bool readIntField(Component& c, std::string_view name, int32_t* out);
// The objects of an object-reference array field (empty entries skipped).
std::vector<GameObject*> readObjectsField(Component& c, std::string_view name);

}  // namespace hush
