/*
 * Draws into a frame's cells, held row by row in a single vector that resize() sizes and blanks.
 * The drawing calls clip to the current width and height before they touch a cell, because at()
 * checks nothing. A default-built screen is 0 by 0, so drawing on it does nothing until it is
 * resized.
 */
#include "app/terminal/screen.h"

#include <algorithm>

namespace hush {

void Screen::resize(int width, int height) {
  width_ = std::max(0, width);
  height_ = std::max(0, height);
  cells_.assign(static_cast<size_t>(width_) * height_, Cell{});
}

void Screen::clear() { std::fill(cells_.begin(), cells_.end(), Cell{}); }

void Screen::text(int x, int y, std::string_view s, Style style) {
  if (y < 0 || y >= height_) return;
  for (char c : s) {
    if (x >= width_) break;
    unsigned char u = static_cast<unsigned char>(c);
    // Columns left of the grid are still counted: "hello" at x = -2 shows "llo" from column 0.
    if (x >= 0) at(x, y) = {u < 0x20 || u >= 0x7f ? '?' : c, style};
    ++x;
  }
}

void Screen::fill(int x, int y, int w, int h, char ch, Style style) {
  int x0 = std::max(0, x), y0 = std::max(0, y);
  // The far edges are exclusive: x = -1 with w = 3 covers columns 0 and 1.
  int x1 = std::min(width_, x + w), y1 = std::min(height_, y + h);
  for (int r = y0; r < y1; ++r)
    for (int c = x0; c < x1; ++c) at(c, r) = {ch, style};
}

void Screen::box(int x, int y, int w, int h, Style border, Style inside) {
  if (w < 2 || h < 2) return;
  fill(x + 1, y + 1, w - 2, h - 2, ' ', inside);
  for (int c = x + 1; c < x + w - 1; ++c) {
    put(c, y, '-', border);
    put(c, y + h - 1, '-', border);
  }
  for (int r = y + 1; r < y + h - 1; ++r) {
    put(x, r, '|', border);
    put(x + w - 1, r, '|', border);
  }
  put(x, y, '+', border);
  put(x + w - 1, y, '+', border);
  put(x, y + h - 1, '+', border);
  put(x + w - 1, y + h - 1, '+', border);
}

void Screen::restyle(int x, int y, int w, int h, Style style) {
  int x0 = std::max(0, x), y0 = std::max(0, y);
  int x1 = std::min(width_, x + w), y1 = std::min(height_, y + h);
  for (int r = y0; r < y1; ++r)
    for (int c = x0; c < x1; ++c) at(c, r).style = style;
}

std::string Screen::textDump() const {
  std::string out;
  for (int r = 0; r < height_; ++r) {
    std::string line;
    for (int c = 0; c < width_; ++c) line += at(c, r).ch;
    // On a blank row the search gives npos, and adding 1 wraps it to 0, so the whole row is
    // erased.
    line.erase(line.find_last_not_of(' ') + 1);
    out += line;
    out += '\n';
  }
  return out;
}

}  // namespace hush
