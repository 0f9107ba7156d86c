// The danger map's picture: the `hush map` plan of the level with every walkable cell coloured by
// how soon a still player there is caught, standing (upper left half) and crouched (lower right),
// the solver's routes and the anomalies, with their legend under the map's.
#include <cairo.h>

#include <cmath>
#include <string>

#include "app/analyze/analysis.h"
#include "app/map/map_draw.h"

namespace hush {

namespace {

struct Colour {
  double r, g, b, a;
};
// Splits 0xRRGGBB into parts from 0 to 1: 0xc81e1e gives red 200 / 255 = 0.78 and green and blue
// 30 / 255 = 0.12.
Colour hex(uint32_t c, double a = 1) {
  return {((c >> 16) & 0xff) / 255.0, ((c >> 8) & 0xff) / 255.0, (c & 0xff) / 255.0, a};
}
void use(cairo_t* cr, Colour c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }

struct Band {
  double below;  // caught before this many seconds
  uint32_t colour;
  const char* label;
};
// The first band whose limit lies above the time wins, so the limits must rise. A catch at 12 s
// fails 5 and 10 and takes the third band; one at exactly 10 s does too. The huge last limit takes
// the rest.
const Band kBands[] = {
    {5, 0x6e0000, "caught within 5 s"},
    {10, 0xc81e1e, "caught in 5 to 10 s"},
    {20, 0xf06428, "caught in 10 to 20 s"},
    {1e9, 0xf5b324, "caught after 20 s or more"},
};
// Shared by the map and its legend, so a change of colour here reaches both.
const Colour kChased = hex(0xa77fd9, 0.85), kSafe = hex(0x3fa34d, 0.35), kCompletes = hex(0x3a78d8, 0.45);
const Colour kWin = hex(0x0b7a2a), kLose = hex(0x8c1010), kAnomaly = hex(0xd0109a);

// The order of the tests is the order of importance: completing the level hides a chase, and a
// catch hides the chase that led to it. A catch at 0 s is still a catch, hence the >= 0.
Colour colourOf(const StanceResult& r) {
  if (r.completed) return kCompletes;
  if (r.caughtAt >= 0) {
    for (const Band& b : kBands)
      if (r.caughtAt < b.below) return hex(b.colour, 0.85);
  }
  if (r.chaseSeconds > 0) return kChased;
  return kSafe;
}

// The y given is the text's baseline. The dark text colour stays set afterwards, so callers set
// their own colour before they paint again.
void label(cairo_t* cr, double x, double y, const std::string& s, double size, bool bold = false) {
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                         bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
  cairo_move_to(cr, x, y);
  use(cr, hex(0x222222));
  cairo_show_text(cr, s.c_str());
}

// Draws the part of a route that lies on one panel's storey. A point on another storey lifts the
// pen, so for storeys A, A, B, B the panel of A gets the first segment, that of B the last, and
// the step between them is on neither.
void polyline(cairo_t* cr, const MapLayout& L, const MapLayout::Panel& p, const HousePlan& plan,
              const std::vector<Vec3>& pts, Colour c, double width, bool dashed) {
  bool drawing = false;
  for (const Vec3& q : pts) {
    // Panels are compared by address, so p must be one of the panels of this same L. With a single
    // panel every point is drawn.
    if (L.panels.size() > 1 && &L.panelFor(plan.storeyOf(q.y)) != &p) {
      drawing = false;
      continue;
    }
    double x, y;
    L.toPixel(p, q.x, q.z, &x, &y);
    drawing ? cairo_line_to(cr, x, y) : cairo_move_to(cr, x, y);
    drawing = true;
  }
  double dash[] = {7, 4};
  // A count of 0 means a solid line.
  cairo_set_dash(cr, dash, dashed ? 2 : 0, 0);
  use(cr, c);
  cairo_set_line_width(cr, width);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_stroke(cr);
  // The dash pattern stays in the cairo context, and the anomaly crosses stroked later would be
  // dashed without this reset.
  cairo_set_dash(cr, nullptr, 0, 0);
}

}  // namespace

bool drawAnalysis(const LevelAnalysis& a, const std::string& scene, const std::string& png,
                  std::string* error) {
  MapLayout layout;
  if (!layoutMap(a.plan, 1600, 1200, &layout, error)) return false;
  // Room under the map's legend for this one's.
  double needed = overlayLegendTop(layout) + 19 * 16 + 20;
  // Has to happen before drawMap, which is handed the finished layout.
  if (needed > layout.height) layout.height = static_cast<int>(std::ceil(needed));

  // The callbacks hold references to a and to locals of this function; that works because drawMap
  // is called before it returns.
  MapOverlay overlay;
  overlay.under = [&](cairo_t* cr, const MapLayout& L, const MapLayout::Panel& p) {
    // The side of a cell in pixels: a scale of 40 and cells of 0.5 m give 20.
    double s = L.scale * a.cell;
    for (const CellResult& c : a.cells) {
      if (&L.panelFor(c.storey) != &p) continue;
      double x, y;
      L.toPixel(p, c.at.x, c.at.z, &x, &y);
      // toPixel gave the cell's point on the mesh, and the square is centred on it. That point can
      // be off the grid's centre by up to half a cell, so squares at the edge of a floor may sit
      // slightly askew.
      x -= s / 2, y -= s / 2;
      for (int st = 0; st < 2; ++st) {
        if (!c.stance[st].simulated) continue;
        // Standing fills the upper left triangle, crouched the lower right.
        cairo_move_to(cr, st ? x + s : x, st ? y + s : y);
        cairo_line_to(cr, x + s, y);
        cairo_line_to(cr, x, y + s);
        cairo_close_path(cr);
        use(cr, colourOf(c.stance[st]));
        cairo_fill(cr);
      }
    }
  };
  overlay.over = [&](cairo_t* cr, const MapLayout& L, const MapLayout::Panel& p) {
    // Drawn first, so the solver's track lies on top where the two overlap.
    if (a.solve.lost) polyline(cr, L, p, a.plan, a.solve.loseTrack, kLose, 3, true);
    // Without a win the track is dashed, as its legend row is.
    if (!a.solve.track.empty()) polyline(cr, L, p, a.plan, a.solve.track, kWin, 3.5, !a.solve.won);
    int n = 0;
    for (const Finding& f : a.findings) {
      // Counted before the storey test, so that a finding keeps the same number on every panel and
      // matches the !n of the text report.
      ++n;
      if (&L.panelFor(a.plan.storeyOf(f.where.y)) != &p) continue;
      double x, y;
      L.toPixel(p, f.where.x, f.where.z, &x, &y);
      use(cr, kAnomaly);
      cairo_set_line_width(cr, 3);
      cairo_move_to(cr, x - 8, y - 8), cairo_line_to(cr, x + 8, y + 8);
      cairo_move_to(cr, x + 8, y - 8), cairo_line_to(cr, x - 8, y + 8);
      cairo_stroke(cr);
      label(cr, x + 9, y - 6, "!" + std::to_string(n), 12, true);
    }
  };
  overlay.legend = [&](cairo_t* cr, double x, double y) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "Danger: a still player, %.0f s", a.seconds);
    label(cr, x, y, buf, 14, true);
    y += 8;
    // Moves down before drawing, so y is always the baseline of the last row written. The swatch
    // is centred 4 pixels above it to line up with the text.
    auto row = [&](const std::string& text, auto swatch) {
      y += 19;
      swatch(x + 10, y - 4);
      label(cr, x + 28, y, text, 11.5);
    };
    auto square = [cr](Colour c) {
      // Captures by value because this inner function is used after square has returned, when the
      // parameter c is gone.
      return [cr, c](double sx, double sy) {
        cairo_rectangle(cr, sx - 8, sy - 6, 16, 12);
        use(cr, c);
        cairo_fill(cr);
      };
    };
    row("cell: standing upper left, crouched lower right", [cr](double sx, double sy) {
      cairo_move_to(cr, sx - 8, sy - 8), cairo_line_to(cr, sx + 8, sy - 8), cairo_line_to(cr, sx - 8, sy + 8);
      cairo_close_path(cr);
      // Takes the second band as its sample of a caught cell, so the table's order matters here as
      // well.
      use(cr, hex(kBands[1].colour));
      cairo_fill(cr);
      cairo_move_to(cr, sx + 8, sy + 8), cairo_line_to(cr, sx + 8, sy - 8), cairo_line_to(cr, sx - 8, sy + 8);
      cairo_close_path(cr);
      use(cr, kSafe);
      cairo_fill(cr);
    });
    for (const Band& b : kBands) row(b.label, square(hex(b.colour, 0.85)));
    row("chased, never caught", square(kChased));
    row("never caught", square(kSafe));
    row("completes the level there", square(kCompletes));
    auto line = [cr](Colour c, bool dashed) {
      return [cr, c, dashed](double sx, double sy) {
        double dash[] = {5, 3};
        cairo_set_dash(cr, dash, dashed ? 2 : 0, 0);
        cairo_move_to(cr, sx - 9, sy), cairo_line_to(cr, sx + 9, sy);
        use(cr, c);
        cairo_set_line_width(cr, 3);
        cairo_stroke(cr);
        cairo_set_dash(cr, nullptr, 0, 0);
      };
    };
    // The rows for routes appear only if the solver ran, and the losing one only if such a route
    // was found.
    if (a.solve.tried) {
      if (a.solve.won) {
        std::snprintf(buf, sizeof buf, "solver's win, %.1f s", a.solve.winSeconds);
        row(buf, line(kWin, false));
      } else {
        row("solver: how far it got (no win)", line(kWin, true));
      }
      if (a.solve.lost) row("a route that gets caught", line(kLose, true));
    }
    row(a.findings.empty() ? "no anomaly" : "anomaly (!n: its number)", [cr](double sx, double sy) {
      use(cr, kAnomaly);
      cairo_set_line_width(cr, 3);
      cairo_move_to(cr, sx - 6, sy - 6), cairo_line_to(cr, sx + 6, sy + 6);
      cairo_move_to(cr, sx + 6, sy - 6), cairo_line_to(cr, sx - 6, sy + 6);
      cairo_stroke(cr);
    });
  };
  std::string title = scene + ", level " + std::to_string(a.level) + ": where a still player is caught";
  return drawMap(a.plan, layout, title, png, error, &overlay);
}

}  // namespace hush
