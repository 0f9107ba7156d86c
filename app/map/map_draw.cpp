/*
 * Turns a house plan into a PNG. layoutMap comes first: it picks one scale for all storeys and
 * places their panels, the legend and the scale bar. drawMap then paints by that layout, panel by
 * panel: the building, then the level's marks, with an overlay's own layers under and over those
 * marks. A Canvas hands the cairo context, the layout and the plan to the drawing functions; since
 * colour, dash and line width stay set in the context, a step sets what it needs and clears its
 * dashes. readPng goes the other way, from a file to pixels.
 */
#include "app/map/map_draw.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <memory>

namespace hush {

namespace {

// These are picture pixels. layoutMap reserves room with them and the drawing code places things
// by them, so a change here moves both together.
constexpr double kMargin = 24;
constexpr double kTitleHeight = 44;
constexpr double kPanelTitle = 26;
constexpr double kLegendWidth = 270;
constexpr double kLegendRow = 19;
constexpr double kPi = 3.14159265358979;

struct Rgb {
  double r, g, b;
};
// Splits 0xRRGGBB into the 0 to 1 parts cairo takes: 0xd9401f gives 217/255, 64/255 and 31/255,
// about 0.85, 0.25 and 0.12.
constexpr Rgb rgb(uint32_t c) {
  return {((c >> 16) & 0xff) / 255.0, ((c >> 8) & 0xff) / 255.0, (c & 0xff) / 255.0};
}

// The plan and the legend draw from the same constants, so a swatch cannot differ from what it
// explains.
const Rgb kWall = rgb(kMapWallColor), kWindow = rgb(kMapWindowColor), kFloor = rgb(kMapFloorColor);
const Rgb kLawn = rgb(0xcfe3b8), kRoad = rgb(0xbdbdbd), kGround = rgb(0xdde3c4), kRamp = rgb(0xd9c8a8);
const Rgb kLowWall = rgb(0x7a7a7a), kFurniture = rgb(0xc8a880), kTallFurniture = rgb(0x7f5c38),
          kFurnitureEdge = rgb(0x5a4330);
const Rgb kDoor = rgb(0xd9401f), kText = rgb(0x222222), kAreaText = rgb(0x556b3a);
const Rgb kStart = rgb(0x1f9e3a), kNeighbour = rgb(0xc0161b), kNotice = rgb(0xf08c00), kChase = rgb(0x8c1010);
const Rgb kDestination = rgb(0x1f5fd1), kFinal = rgb(0x1f9e3a), kHiding = rgb(0x8a3fc2), kTip = rgb(0xe8c20c);

// Furniture at least this tall hides a standing player from the neighbour's eyes.
constexpr float kSightHeight = 1.7f;

void set(cairo_t* cr, Rgb c, double alpha = 1) { cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha); }

// Holds references to the layout and the plan and does not own the context, so all three must
// outlive it.
struct Canvas {
  cairo_t* cr;
  const MapLayout& layout;
  const HousePlan& plan;

  void pixel(const MapLayout::Panel& p, float x, float z, double* px, double* py) const {
    layout.toPixel(p, x, z, px, py);
  }
  // Leaves a closed path in the context without painting it; the caller fills or strokes. The
  // points are x and z in metres.
  void outline(const MapLayout::Panel& p, const std::vector<std::array<float, 2>>& pts) {
    for (size_t i = 0; i < pts.size(); ++i) {
      double x, y;
      pixel(p, pts[i][0], pts[i][1], &x, &y);
      i == 0 ? cairo_move_to(cr, x, y) : cairo_line_to(cr, x, y);
    }
    cairo_close_path(cr);
  }
  // Centred text puts the middle of its ink on (x, y): with x 100, a width of 40 and a bearing of
  // 2 it starts at 100 - 20 - 2 = 78. Otherwise x is the left start and y the baseline.
  void text(double x, double y, const std::string& s, double size, Rgb c, bool bold = false,
            bool centred = true, bool italic = false) {
    cairo_select_font_face(cr, "DejaVu Sans", italic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    cairo_text_extents_t e;
    cairo_text_extents(cr, s.c_str(), &e);
    set(cr, c);
    if (centred)
      cairo_move_to(cr, x - e.width / 2 - e.x_bearing, y - e.height / 2 - e.y_bearing);
    else
      cairo_move_to(cr, x, y);
    cairo_show_text(cr, s.c_str());
  }
  // The new sub-path keeps cairo from drawing a line from the last point to the start of the arc.
  void circle(double x, double y, double r) { cairo_new_sub_path(cr), cairo_arc(cr, x, y, r, 0, 2 * kPi); }
  void diamond(double x, double y, double r) {
    cairo_move_to(cr, x, y - r);
    cairo_line_to(cr, x + r, y);
    cairo_line_to(cr, x, y + r);
    cairo_line_to(cr, x - r, y);
    cairo_close_path(cr);
  }
  void triangle(double x, double y, double yawDeg, double size) {
    // Pointing along the yaw: 0 is north (up), 90 east (right).
    double a = yawDeg * kPi / 180;
    // (dx, dy) is the unit direction on the picture, where y grows downward. At yaw 0 it is (0,
    // -1): the tip lies `size` above the centre, and the two base corners lie 0.6 of `size` below
    // it and as far to either side.
    double dx = std::sin(a), dy = -std::cos(a);
    cairo_move_to(cr, x + dx * size, y + dy * size);
    cairo_line_to(cr, x - dx * size * 0.6 - dy * size * 0.6, y - dy * size * 0.6 + dx * size * 0.6);
    cairo_line_to(cr, x - dx * size * 0.6 + dy * size * 0.6, y - dy * size * 0.6 - dx * size * 0.6);
    cairo_close_path(cr);
  }
};

// "House/Kitchen/Table" gives "Table"; a path without a slash is returned whole.
std::string lastName(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "NeighbourCar" as "neighbour car".
std::string words(const std::string& name) {
  std::string out;
  // A capital other than the first opens a new word, so a run of capitals falls apart: "TVSet"
  // becomes "t v set".
  for (size_t i = 0; i < name.size(); ++i) {
    char ch = name[i];
    if (std::isupper(static_cast<unsigned char>(ch))) {
      if (i > 0) out += ' ';
      out += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    } else {
      out += ch;
    }
  }
  return out;
}

// The ground is told apart by the exact last name in its path; a floor with another name gets the
// house floor's colour.
Rgb floorColor(const PlanBox& b) {
  std::string n = lastName(b.path);
  if (n == "Lawn") return kLawn;
  if (n == "Road") return kRoad;
  if (n == "Ground") return kGround;
  return kFloor;
}

std::string storeyTitle(float storey, bool main) {
  // Heights within 5 cm of zero count as the ground floor, so rounding does not change the title.
  // A storey at -2.6 reads "Basement (floor at -2.6 m)".
  if (std::fabs(storey) < 0.05f) return "Ground floor and plot";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s (floor at %.1f m)", storey < 0 ? "Basement" : "Upper floor", storey);
  return main ? std::string(buf) : buf;
}

// Draws the building on one storey. The boxes are walked again for the different kinds, so what
// covers what depends on the kind and not on the order of the boxes in the plan. The caller has
// already clipped to the panel.
void drawPanel(Canvas& c, const MapLayout::Panel& p) {
  cairo_t* cr = c.cr;
  const HousePlan& plan = c.plan;
  double s = c.layout.scale;
  auto on = [&](const PlanBox& b) { return HousePlan::onStorey(b, p.storey); };

  // Floors first, then the ramp, furniture, walls and doors over them. Floors meet edge to edge:
  // smoothed edges would show a seam where two rooms' floors touch.
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  for (auto& b : plan.boxes)
    if (b.kind == PlanBox::Kind::Floor && on(b)) {
      c.outline(p, b.outline);
      set(cr, floorColor(b));
      cairo_fill(cr);
    }
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
  for (auto& b : plan.boxes)
    if (b.kind == PlanBox::Kind::Ramp && on(b)) {
      c.outline(p, b.outline);
      set(cr, kRamp);
      cairo_fill_preserve(cr);
      set(cr, kFurnitureEdge);
      cairo_set_line_width(cr, 1);
      cairo_stroke(cr);
      // Treads across the slope, 0.3 m apart, and an arrow pointing down it.
      Vec3 along = b.rotation * Vec3::forward();
      Vec3 across = b.rotation * Vec3::right();
      // The ramp's length as seen from above: a 5 m ramp tilted by 30 degrees covers 5 x 0.866,
      // about 4.33 m.
      float len = 2 * b.half.z * std::sqrt(along.x * along.x + along.z * along.z);
      Vec3 flat = Vec3{along.x, 0, along.z}.normalized();
      // `t` runs from one end to the other with the centre at 0. A length of 1 m puts treads at
      // -0.2, 0.1 and 0.4.
      for (float t = -len / 2 + 0.3f; t < len / 2; t += 0.3f) {
        Vec3 m = b.center + flat * t;
        double x0, y0, x1, y1;
        c.pixel(p, m.x - across.x * b.half.x, m.z - across.z * b.half.x, &x0, &y0);
        c.pixel(p, m.x + across.x * b.half.x, m.z + across.z * b.half.x, &x1, &y1);
        cairo_move_to(cr, x0, y0);
        cairo_line_to(cr, x1, y1);
      }
      cairo_set_line_width(cr, 0.8);
      cairo_stroke(cr);
      double cx, cy;
      c.pixel(p, b.center.x, b.center.z, &cx, &cy);
      // When the forward axis climbs it is turned round. 0.35 of the length, counted from the
      // centre, keeps the tip short of the ramp's end at half the length.
      Vec3 lowDir = (along.y > 0 ? flat * -1.0f : flat) * (len * 0.35f);  // toward its low end
      double ax, ay;
      c.pixel(p, b.center.x + lowDir.x, b.center.z + lowDir.z, &ax, &ay);
      cairo_move_to(cr, cx, cy);
      cairo_line_to(cr, ax, ay);
      set(cr, kText);
      cairo_set_line_width(cr, 1.5);
      cairo_stroke(cr);
      // The head's two back corners lie 7 pixels behind the tip, half a radian to either side of
      // the shaft.
      double ang = std::atan2(ay - cy, ax - cx);
      cairo_move_to(cr, ax, ay);
      cairo_line_to(cr, ax - 7 * std::cos(ang - 0.5), ay - 7 * std::sin(ang - 0.5));
      cairo_line_to(cr, ax - 7 * std::cos(ang + 0.5), ay - 7 * std::sin(ang + 0.5));
      cairo_close_path(cr);
      cairo_fill(cr);
    }
  for (auto& b : plan.boxes)
    if (b.kind == PlanBox::Kind::Furniture && on(b)) {
      // The colour goes by the height of the top above the storey's floor, not by the box's own
      // height: with the floor at -2.6, a top at -0.8 is 1.8 m up and counts as tall.
      c.outline(p, b.outline);
      set(cr, b.yMax - p.storey >= kSightHeight ? kTallFurniture : kFurniture);
      cairo_fill_preserve(cr);
      set(cr, kFurnitureEdge);
      cairo_set_line_width(cr, 1);
      cairo_stroke(cr);
    }
  // Walls, windows and low walls share one pass and cover each other in plan order; the other
  // kinds have passes of their own.
  for (auto& b : plan.boxes) {
    if (!on(b)) continue;
    Rgb col;
    if (b.kind == PlanBox::Kind::Wall)
      col = kWall;
    else if (b.kind == PlanBox::Kind::Window)
      col = kWindow;
    else if (b.kind == PlanBox::Kind::LowWall)
      col = kLowWall;
    else
      continue;
    c.outline(p, b.outline);
    set(cr, col);
    cairo_fill(cr);
  }
  for (auto& b : plan.boxes)
    if (b.kind == PlanBox::Kind::Door && on(b)) {
      c.outline(p, b.outline);
      set(cr, kDoor);
      cairo_fill(cr);
      // The swing: a half circle about the hinge, as far as the leaf reaches, either way.
      double hx, hy;
      c.pixel(p, b.hinge.x, b.hinge.z, &hx, &hy);
      Vec3 leafDir = b.center - b.hinge;
      leafDir.y = 0;
      // The box's centre is halfway along the leaf, hence the doubling: a centre 0.45 m from the
      // hinge at 40 pixels a metre gives a reach of 36 pixels.
      double reach = leafDir.length() * 2 * s;
      double a = std::atan2(-leafDir.z, leafDir.x);  // pixel y grows southward
      cairo_new_sub_path(cr);
      cairo_arc(cr, hx, hy, reach, a - kPi / 2, a + kPi / 2);
      double dash[] = {3, 3};
      cairo_set_dash(cr, dash, 2, 0);
      cairo_set_line_width(cr, 1);
      set(cr, kDoor, 0.8);
      cairo_stroke(cr);
      // The dash pattern stays in the context until it is cleared; left on, it would break up the
      // lines stroked later.
      cairo_set_dash(cr, nullptr, 0, 0);
      c.circle(hx, hy, 2.5);
      set(cr, kDoor);
      cairo_fill(cr);
    }
  // Room names, on the storey of each room's floor; outdoors, the names of the larger things too.
  for (auto& r : plan.rooms) {
    // Compares storeys rather than raw floor heights, with 5 cm of slack for rounding.
    if (std::fabs(plan.storeyOf(r.floorY) - p.storey) > 0.05f) continue;
    double x, y;
    c.pixel(p, (r.x0 + r.x1) / 2, (r.z0 + r.z1) / 2, &x, &y);
    // The size follows the scale within limits: indoors, 30 pixels a metre gives 12.6, while 10
    // would give 4.2 and is raised to 9.
    c.text(x, y, r.name, std::clamp(s * (r.outdoors ? 0.55 : 0.42), 9.0, 18.0),
           r.outdoors ? kAreaText : kText, !r.outdoors, true, r.outdoors);
  }
  for (auto& b : plan.boxes) {
    // Half-sizes are compared, so a thing less than 1 m wide in either direction gets no name.
    if (b.kind != PlanBox::Kind::Furniture || !on(b) || std::min(b.half.x, b.half.z) < 0.5f) continue;
    // Rooms are matched by name, and a box whose room is not in the plan stays unlabelled.
    auto room = std::find_if(plan.rooms.begin(), plan.rooms.end(), [&](auto& r) { return r.name == b.room; });
    if (room == plan.rooms.end() || !room->outdoors) continue;
    double x, y;
    c.pixel(p, b.center.x, b.center.z, &x, &y);
    c.text(x, y, words(lastName(b.path)), std::clamp(s * 0.3, 7.0, 11.0), rgb(0xffffff), true);
  }
}

// Runs once for each panel and draws the marks of all storeys each time. panelOf places a mark in
// its own storey's panel, so the caller's clip cuts off those that belong elsewhere. Without that
// clip the marks would be painted again with every panel.
void drawLevel(Canvas& c, const PlanLevel& L) {
  cairo_t* cr = c.cr;
  const HousePlan& plan = c.plan;
  double s = c.layout.scale;
  auto panelOf = [&](Vec3 at) -> const MapLayout::Panel& { return c.layout.panelFor(plan.storeyOf(at.y)); };

  // Trigger volumes of the level's places, as dashed outlines.
  for (auto& t : plan.triggers) {
    // The bottom of the volume picks the storey; the centre of a tall one could lie nearer to the
    // floor above.
    const MapLayout::Panel& p = panelOf({t.center.x, t.yMin, t.center.z});
    c.outline(p, t.outline);
    double dash[] = {2, 2};
    cairo_set_dash(cr, dash, 2, 0);
    set(cr, kDestination, 0.7);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    cairo_set_dash(cr, nullptr, 0, 0);
  }
  if (L.hasNeighbour && L.neighbourStart) {
    const auto& p = panelOf(L.neighbourStart->position);
    double x, y;
    c.pixel(p, L.neighbourStart->position.x, L.neighbourStart->position.z, &x, &y);
    struct Ring {
      float r;
      Rgb col;
      bool dashed;
      const char* what;
    } rings[] = {{L.caughtRange, kNeighbour, false, "caught"},
                 {L.minFollowRange, kNotice, true, "notices"},
                 {L.maxFollowRange, kChase, true, "chases"}};
    for (auto& ring : rings) {
      // A range of zero or less has no ring and no label.
      if (ring.r <= 0) continue;
      c.circle(x, y, ring.r * s);
      if (!ring.dashed) {
        set(cr, ring.col, 0.10);
        cairo_fill_preserve(cr);
      }
      double dash[] = {6, 4};
      // A dash count of 0 makes cairo draw a solid line, so one call serves both kinds of ring.
      cairo_set_dash(cr, dash, ring.dashed ? 2 : 0, 0);
      set(cr, ring.col, 0.9);
      cairo_set_line_width(cr, 1.6);
      cairo_stroke(cr);
      cairo_set_dash(cr, nullptr, 0, 0);
      char label[48];
      // %g drops needless zeros: 3 reads "3 m" and 2.5 reads "2.5 m".
      std::snprintf(label, sizeof label, "%s %g m", ring.what, ring.r);
      c.text(x, y - ring.r * s - 7, label, 11, ring.col, true);
    }
    // His path, in order, back and forth.
    if (!L.waypoints.empty()) {
      // The path is one line even across storeys. A stretch between two floors runs from one panel
      // toward the other, and each panel shows the part inside its own frame.
      for (size_t i = 0; i < L.waypoints.size(); ++i) {
        double wx, wy;
        c.pixel(panelOf(L.waypoints[i].position), L.waypoints[i].position.x, L.waypoints[i].position.z, &wx,
                &wy);
        i == 0 ? cairo_move_to(cr, wx, wy) : cairo_line_to(cr, wx, wy);
      }
      set(cr, kNeighbour, 0.85);
      cairo_set_line_width(cr, 2.5);
      cairo_stroke(cr);
      // A second loop, after the line is stroked, so that the white dots lie on top of it. The
      // numbers start at 1.
      for (size_t i = 0; i < L.waypoints.size(); ++i) {
        double wx, wy;
        c.pixel(panelOf(L.waypoints[i].position), L.waypoints[i].position.x, L.waypoints[i].position.z, &wx,
                &wy);
        c.circle(wx, wy, 5);
        set(cr, rgb(0xffffff));
        cairo_fill_preserve(cr);
        set(cr, kNeighbour);
        cairo_set_line_width(cr, 2);
        cairo_stroke(cr);
        c.text(wx + 8, wy - 8, std::to_string(i + 1), 10, kNeighbour, true);
      }
    }
  }
  // Needs only a start position, so the arrow appears even when hasNeighbour is false and the
  // rings and path are left out.
  if (L.neighbourStart) {
    double x, y;
    c.pixel(panelOf(L.neighbourStart->position), L.neighbourStart->position.x, L.neighbourStart->position.z,
            &x, &y);
    c.triangle(x, y, L.neighbourStart->yaw, 11);
    set(cr, kNeighbour);
    cairo_fill(cr);
  }
  for (auto& d : L.destinations) {
    double x, y;
    c.pixel(panelOf(d.position), d.position.x, d.position.z, &x, &y);
    c.circle(x, y, 10);
    set(cr, d.final ? kFinal : kDestination);
    cairo_fill(cr);
    c.text(x, y, d.label, 11, rgb(0xffffff), true);
  }
  for (auto& h : L.hidingSpots) {
    double x, y;
    c.pixel(panelOf(h.position), h.position.x, h.position.z, &x, &y);
    cairo_rectangle(cr, x - 6, y - 6, 12, 12);
    set(cr, kHiding);
    cairo_fill(cr);
    c.text(x, y, "H", 9, rgb(0xffffff), true);
  }
  for (auto& t : L.tips) {
    double x, y;
    c.pixel(panelOf(t.position), t.position.x, t.position.z, &x, &y);
    c.diamond(x, y, 8);
    set(cr, kTip);
    cairo_fill(cr);
    c.text(x, y, t.label, 9, kText, true);
  }
  // Drawn last, with a white edge, so that it stays visible where other marks crowd the same
  // place.
  if (L.start) {
    double x, y;
    c.pixel(panelOf(L.start->position), L.start->position.x, L.start->position.z, &x, &y);
    c.triangle(x, y, L.start->yaw, 12);
    set(cr, kStart);
    cairo_fill_preserve(cr);
    set(cr, rgb(0xffffff));
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
  }
}

void drawScaleBar(Canvas& c, const MapLayout::Panel& p) {
  cairo_t* cr = c.cr;
  double s = c.layout.scale;
  // The bar has to fit the legend column less 20 pixels, which is 250. At 20 pixels a metre 10 m
  // take 200 and fit; at 30 they would take 300, so the bar shows 5 m.
  int metres = s * 10 > kLegendWidth - 20 ? 5 : 10;
  double x = c.layout.legendLeft + 4, y = c.layout.scaleTop;
  // One block for each metre, dark and white in turn, starting dark.
  for (int i = 0; i < metres; ++i) {
    cairo_rectangle(cr, x + i * s, y, s, 6);
    set(cr, i % 2 ? rgb(0xffffff) : kText);
    cairo_fill_preserve(cr);
    set(cr, kText);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
  }
  c.text(x, y - 4, "0", 10, kText, false, false);
  c.text(x + metres * s - 8, y - 4, std::to_string(metres) + " m", 10, kText, false, false);
  // North.
  double nx = p.left + (p.x1 - p.x0) * s - 16, ny = p.top + 18;
  cairo_move_to(cr, nx, ny - 12);
  cairo_line_to(cr, nx + 6, ny + 4);
  cairo_line_to(cr, nx - 6, ny + 4);
  cairo_close_path(cr);
  set(cr, kText);
  cairo_fill(cr);
  c.text(nx, ny + 14, "N", 11, kText, true);
}

// Draws nine rows for the building and ten more for a level. layoutMap puts the scale bar below
// them by a fixed row count, so a row added here needs the counts there raised too.
void drawLegend(Canvas& c, bool withLevel) {
  cairo_t* cr = c.cr;
  double x = c.layout.legendLeft, y = c.layout.legendTop;
  c.text(x, y + 4, "Legend", 14, kText, true, false);
  y += 14;
  // Moves down one row, then lets `swatch` paint round a point 4 pixels above the text's baseline,
  // which is about the middle of the letters.
  auto row = [&](const char* label, auto swatch) {
    y += kLegendRow;
    swatch(x + 10, y - 4);
    c.text(x + 28, y, label, 11.5, kText, false, false);
  };
  auto fillRect = [&](Rgb col) {
    // The colour is captured by value because this function is returned and runs after fillRect's
    // parameter is gone.
    return [cr, col](double sx, double sy) {
      cairo_rectangle(cr, sx - 9, sy - 6, 18, 12);
      set(cr, col);
      cairo_fill_preserve(cr);
      set(cr, kFurnitureEdge, 0.6);
      cairo_set_line_width(cr, 0.8);
      cairo_stroke(cr);
    };
  };
  row("floor (house)", fillRect(kFloor));
  row("lawn, ground, road", fillRect(kLawn));
  row("ramp down to the basement", fillRect(kRamp));
  row("wall (2.6 m), tall fence", fillRect(kWall));
  row("window (sill 1.1 m)", fillRect(kWindow));
  row("fence or wall under 2 m", fillRect(kLowWall));
  row("furniture under 1.7 m", fillRect(kFurniture));
  row("furniture that hides a standing man", fillRect(kTallFurniture));
  row("door leaf, hinge and swing", [&](double sx, double sy) {
    cairo_rectangle(cr, sx - 9, sy - 1.5, 14, 3);
    set(cr, kDoor);
    cairo_fill(cr);
    cairo_new_sub_path(cr);
    cairo_arc(cr, sx - 9, sy, 14, -kPi / 2, 0);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
  });
  if (!withLevel) return;
  row("player's start, facing", [&](double sx, double sy) {
    c.triangle(sx, sy, 0, 8);
    set(cr, kStart);
    cairo_fill(cr);
  });
  row("neighbour's start, facing", [&](double sx, double sy) {
    c.triangle(sx, sy, 0, 8);
    set(cr, kNeighbour);
    cairo_fill(cr);
  });
  row("his waypoints and path, in order", [&](double sx, double sy) {
    cairo_move_to(cr, sx - 9, sy);
    cairo_line_to(cr, sx + 9, sy);
    set(cr, kNeighbour);
    cairo_set_line_width(cr, 2.5);
    cairo_stroke(cr);
    c.circle(sx, sy, 4);
    set(cr, rgb(0xffffff));
    cairo_fill_preserve(cr);
    set(cr, kNeighbour);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
  });
  auto ring = [&](Rgb col, bool dashed) {
    // `col` and `dashed` are copied since they end with the outer call; `c` may be a reference
    // because it lasts for the whole of drawLegend.
    return [&c, cr, col, dashed](double sx, double sy) {
      c.circle(sx, sy, 6);
      double dash[] = {3, 2};
      cairo_set_dash(cr, dash, dashed ? 2 : 0, 0);
      set(cr, col);
      cairo_set_line_width(cr, 1.6);
      cairo_stroke(cr);
      cairo_set_dash(cr, nullptr, 0, 0);
    };
  };
  row("caughtRange around his start", ring(kNeighbour, false));
  row("minFollowRange: notices", ring(kNotice, true));
  row("maxFollowRange: keeps chasing", ring(kChase, true));
  row("destination, in hand-on order", [&](double sx, double sy) {
    c.circle(sx, sy, 7);
    set(cr, kDestination);
    cairo_fill(cr);
  });
  row("final destination", [&](double sx, double sy) {
    c.circle(sx, sy, 7);
    set(cr, kFinal);
    cairo_fill(cr);
  });
  row("hiding spot", [&](double sx, double sy) {
    cairo_rectangle(cr, sx - 6, sy - 6, 12, 12);
    set(cr, kHiding);
    cairo_fill(cr);
  });
  row("tutorial tip (its number)", [&](double sx, double sy) {
    c.diamond(sx, sy, 7);
    set(cr, kTip);
    cairo_fill(cr);
  });
}

// The metres a storey's panel shows: what stands on it, a little margin round it.
void boundsOf(const HousePlan& plan, float storey, MapLayout::Panel* p) {
  // Starting from infinities lets the first point set all four limits, and leaves them infinite
  // when nothing stands on the storey.
  float x0 = INFINITY, x1 = -INFINITY, z0 = INFINITY, z1 = -INFINITY;
  for (auto& b : plan.boxes)
    if (HousePlan::onStorey(b, storey))
      for (auto& pt : b.outline) {
        x0 = std::min(x0, pt[0]), x1 = std::max(x1, pt[0]);
        z0 = std::min(z0, pt[1]), z1 = std::max(z1, pt[1]);
      }
  // An empty storey still gets a square of 10 m, so the sizes that layoutMap divides by are never
  // zero.
  if (!std::isfinite(x0)) x0 = -5, x1 = 5, z0 = -5, z1 = 5;
  p->x0 = x0 - 0.6f, p->x1 = x1 + 0.6f, p->z0 = z0 - 0.6f, p->z1 = z1 + 0.6f;
}

}  // namespace

// Picks the panel nearest in height, so a height that matches none still finds one. On a tie the
// earlier panel wins, which after layoutMap's sort is the larger. `panels` must not be empty.
const MapLayout::Panel& MapLayout::panelFor(float storey) const {
  const Panel* best = &panels.front();
  for (auto& p : panels)
    if (std::fabs(p.storey - storey) < std::fabs(best->storey - storey)) best = &p;
  return *best;
}

// Puts the largest storey at the left and stacks the others in a column at the right, above the
// legend and the scale bar. The plan needs at least one storey. On false `out` is only partly
// filled and must not be drawn.
bool layoutMap(const HousePlan& plan, int width, int height, MapLayout* out, std::string* error) {
  MapLayout& L = *out;
  L = MapLayout{};
  L.width = width;
  L.height = height;
  for (float s : plan.storeys) {
    MapLayout::Panel p;
    p.storey = s;
    boundsOf(plan, s, &p);
    L.panels.push_back(p);
  }
  // The storey that covers most ground is the main panel.
  auto area = [](const MapLayout::Panel& p) { return (p.x1 - p.x0) * (p.z1 - p.z0); };
  // The sort is stable, so storeys of equal area keep the plan's order.
  std::stable_sort(L.panels.begin(), L.panels.end(), [&](auto& a, auto& b) { return area(a) > area(b); });
  // A reference into the vector, valid because no panel is added or moved from here on.
  MapLayout::Panel& main = L.panels.front();
  double mainW = main.x1 - main.x0, mainH = main.z1 - main.z0;
  // The side panels are stacked, so their column needs the greatest width but the sum of the
  // heights.
  double sideW = 0, sideH = 0;
  for (size_t i = 1; i < L.panels.size(); ++i) {
    sideW = std::max<double>(sideW, L.panels[i].x1 - L.panels[i].x0);
    sideH += L.panels[i].z1 - L.panels[i].z0;
  }
  size_t sides = L.panels.size() - 1;
  // 20 x 19 + 20 = 400 pixels, kept free under the side panels.
  double legendH = 20 * kLegendRow + 20;
  double byHeight = (height - kTitleHeight - kPanelTitle - kMargin) / mainH;
  double byWidth = (width - 3 * kMargin - kLegendWidth) / mainW;
  // The first width assumes that the right column is only as wide as the legend. If a side panel
  // needs more, both share the space: at 1600 pixels with a main panel of 30 m, (1600 - 72 - 270)
  // / 30 is 41.9; a side panel of 10 m would then take 419, over 270, so the scale becomes 1528 /
  // 40 = 38.2.
  if (sideW * byWidth > kLegendWidth) byWidth = (width - 3 * kMargin) / (mainW + sideW);
  double s = std::min(byHeight, byWidth);
  if (sides > 0)
    s = std::min(s, (height - kTitleHeight - kMargin - legendH - sides * (kPanelTitle + 8)) / sideH);
  // Under 2 pixels a metre the plan is refused. Too little room can make the scale negative, which
  // fails here too, and the negated test also catches a NaN.
  if (!(s >= 2)) {
    *error =
        "a " + std::to_string(width) + "x" + std::to_string(height) + " picture is too small for this plan";
    return false;
  }
  L.scale = s;
  main.left = kMargin;
  main.top = kTitleHeight + kPanelTitle;
  main.title = storeyTitle(main.storey, true);
  // The main panel's left margin, its width, and one more margin as the gap.
  double column = kMargin * 2 + mainW * s;
  double y = kTitleHeight;
  for (size_t i = 1; i < L.panels.size(); ++i) {
    MapLayout::Panel& p = L.panels[i];
    p.left = column;
    p.top = y + kPanelTitle;
    p.title = storeyTitle(p.storey, false);
    // The title height and these 8 pixels are the `kPanelTitle + 8` taken off for each side panel
    // when the scale was chosen.
    y = p.top + (p.z1 - p.z0) * s + 8;
  }
  L.legendLeft = column;
  L.legendTop = y + 10;
  // Room for the 19 rows of a full legend, or for the nine building rows and one spare.
  L.scaleTop = L.legendTop + (plan.level ? 19 : 10) * kLegendRow + 40;
  return true;
}

namespace {
// Kept apart from drawMap so that the surface and the context are destroyed on return, before
// drawMap resets cairo's static data, which must not happen while cairo objects are alive.
bool drawAndWrite(const HousePlan& plan, const MapLayout& layout, const std::string& title,
                  const std::string& png, std::string* error, const MapOverlay* overlay) {
  std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, layout.width, layout.height), cairo_surface_destroy);
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
    *error = cairo_status_to_string(cairo_surface_status(surface.get()));
    return false;
  }
  std::unique_ptr<cairo_t, decltype(&cairo_destroy)> context(cairo_create(surface.get()), cairo_destroy);
  cairo_t* cr = context.get();
  set(cr, rgb(0xffffff));
  cairo_paint(cr);
  Canvas c{cr, layout, plan};
  c.text(kMargin, kTitleHeight - 14, title, 20, kText, true, false);
  for (auto& p : layout.panels) {
    cairo_save(cr);
    cairo_rectangle(cr, p.left, p.top, (p.x1 - p.x0) * layout.scale, (p.z1 - p.z0) * layout.scale);
    set(cr, rgb(0xf4f4f0));
    // Keeps the rectangle as the current path, which the clip on the next line then uses.
    cairo_fill_preserve(cr);
    cairo_clip(cr);
    drawPanel(c, p);
    if (overlay && overlay->under) overlay->under(cr, layout, p);
    if (plan.level) drawLevel(c, *plan.level);
    if (overlay && overlay->over) overlay->over(cr, layout, p);
    cairo_restore(cr);
    // The frame is drawn after the restore because the clip would cut away the outer half of its
    // line. The rectangle is built again since clipping used up the path.
    cairo_rectangle(cr, p.left, p.top, (p.x1 - p.x0) * layout.scale, (p.z1 - p.z0) * layout.scale);
    set(cr, rgb(0x999999));
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    c.text(p.left, p.top - 8, p.title, 13, kText, true, false);
  }
  drawScaleBar(c, layout.panels.front());
  drawLegend(c, plan.level.has_value());
  if (overlay && overlay->legend) overlay->legend(cr, layout.legendLeft, overlayLegendTop(layout));

  // The picture goes to a neighbouring file and is then renamed, so a failed write leaves an older
  // picture intact and a reader never meets half a file. Being in the same folder keeps the rename
  // within one file system.
  std::string temporary = png + ".part";
  cairo_status_t st = cairo_surface_write_to_png(surface.get(), temporary.c_str());
  if (st != CAIRO_STATUS_SUCCESS) {
    std::remove(temporary.c_str());
    *error = std::string("cannot write ") + png + ": " + cairo_status_to_string(st);
    return false;
  }
  if (std::rename(temporary.c_str(), png.c_str()) != 0) {
    std::remove(temporary.c_str());
    *error = "cannot write " + png;
    return false;
  }
  return true;
}
}  // namespace

bool drawMap(const HousePlan& plan, const MapLayout& layout, const std::string& title, const std::string& png,
             std::string* error, const MapOverlay* overlay) {
  bool written = drawAndWrite(plan, layout, title, png, error, overlay);
  // Nothing of cairo's is alive now: let go of its font caches and of the font configuration
  // cairo loaded, which would otherwise stay until the process ends (and show up as leaks to the
  // sanitizers). A later drawing loads them again.
  cairo_debug_reset_static_data();
  FcFini();
  return written;
}

// Returns the pixels row by row without padding, so pixel (x, y) is at y * width + x. On failure
// only `error` is written.
bool readPng(const std::string& png, int* width, int* height, std::vector<uint32_t>* pixels,
             std::string* error) {
  std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
      cairo_image_surface_create_from_png(png.c_str()), cairo_surface_destroy);
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
    *error = png + ": " + cairo_status_to_string(cairo_surface_status(surface.get()));
    return false;
  }
  // Cairo asks for a flush before the surface's memory is read directly.
  cairo_surface_flush(surface.get());
  *width = cairo_image_surface_get_width(surface.get());
  *height = cairo_image_surface_get_height(surface.get());
  // The stride is the row length in bytes and may include padding, so each row's start is found
  // with it and not with the width.
  int stride = cairo_image_surface_get_stride(surface.get());
  const unsigned char* data = cairo_image_surface_get_data(surface.get());
  pixels->assign(static_cast<size_t>(*width) * *height, 0);
  for (int y = 0; y < *height; ++y)
    for (int x = 0; x < *width; ++x)
      (*pixels)[static_cast<size_t>(y) * *width + x] =
          reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride)[x];
  return true;
}

}  // namespace hush
