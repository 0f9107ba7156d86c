// The debug view of the neighbour's perception, over the map: the noticing range in force and the
// catch range as circles, this frame's sight ray and what it hit, his waypoints and path, and a
// line with his state and the distance to the player.
//
// The neighbour's behaviour is read through its class's field table by name, so the view shows
// whatever the controller in the scene has (and says what it misses) instead of depending on it.
#pragma once

#include <string>

#include "app/terminal/screen.h"
#include "app/terminal/view_common.h"

namespace hush {

struct Perception {
  bool found = false;      // a neighbour with a controller is in the scene
  std::string state;       // walking, pausing, chasing, caught (or what is known)
  float distance = -1;     // to the player, in metres
  float followRange = -1;  // the noticing range in force
  float caughtRange = -1;
  int currentPoint = -1, waypointCount = 0;
  bool rayCast = false;  // the controller would cast its sight ray this frame
  std::string rayHit;    // what the ray hit, "nothing" when it hit nothing
};

// Reads the neighbour's state (no drawing).
Perception readPerception(World& world);

// Draws the circles, ray, waypoints and path corners into the map area.
void drawPerception(World& world, const MapFrame& frame, Screen& screen);
// The summary line and a key to the marks, at the top of the map area, over everything.
void drawPerceptionSummary(World& world, const MapFrame& frame, Screen& screen);

// One line describing the state, for the summary and for tests.
std::string describe(const Perception& p);

}  // namespace hush
