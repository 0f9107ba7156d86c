// A frame of the terminal game as a grid of character cells, drawn in memory and handed to the
// terminal whole once a frame, so that nothing half-drawn ever shows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hush {

// What a cell means, not how it looks: the terminal picks colours for each (see terminal.cpp),
// and a text capture of the screen shows only the characters.
enum class Style : uint8_t {
  Plain,
  Dim,
  Floor,
  Wall,
  Furniture,
  DoorShut,
  DoorOpen,
  Doorway,
  Player,
  Neighbour,
  Destination,
  Hiding,
  Panel,
  PanelTitle,
  Button,
  ButtonFocus,
  ButtonLocked,
  Status,
  Help,
  Debug,
  DebugHot,
  Blood,
  Count
};

struct Cell {
  char ch = ' ';
  Style style = Style::Plain;
  bool operator==(const Cell&) const = default;
};

class Screen {
 public:
  Screen() = default;
  Screen(int width, int height) { resize(width, height); }

  void resize(int width, int height);
  int width() const { return width_; }
  int height() const { return height_; }
  void clear();

  bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
  Cell& at(int x, int y) { return cells_[static_cast<size_t>(y) * width_ + x]; }
  const Cell& at(int x, int y) const { return cells_[static_cast<size_t>(y) * width_ + x]; }
  // Writes that fall outside the grid are dropped, so callers may draw past the edges.
  void put(int x, int y, char ch, Style style) {
    if (inside(x, y)) at(x, y) = {ch, style};
  }
  // Writes a text from (x, y) rightward, clipped at the edges; control bytes show as '?'.
  void text(int x, int y, std::string_view s, Style style);
  // Fills a rectangle (clipped).
  void fill(int x, int y, int w, int h, char ch, Style style);
  // A frame of '+', '-' and '|' around a rectangle, its inside cleared.
  void box(int x, int y, int w, int h, Style border, Style inside);
  // Restyles every cell of a rectangle, keeping its characters.
  void restyle(int x, int y, int w, int h, Style style);

  // The characters only, one line per row with trailing blanks dropped.
  std::string textDump() const;

 private:
  int width_ = 0, height_ = 0;
  std::vector<Cell> cells_;
};

}  // namespace hush
