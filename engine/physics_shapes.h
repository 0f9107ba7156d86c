// The shapes colliders have, placed in the world, and the exact tests on them: whether two
// overlap, where a ray enters one, how far one reaches along the world axes. Plain maths, no
// Bullet: the query tree's broadphase only proposes candidates, these decide. Engine-internal.
#pragma once

#include <cstdint>

#include "platform/math.h"

namespace hush {

class Collider;

enum class ShapeKind : uint8_t { Box, Sphere, Capsule };

// A shape at a world pose: its centre, its three world axes and its extents.
struct PlacedShape {
  Vec3 pos;
  Vec3 ax[3];
  Vec3 ext;  // box: half extents; sphere: radius in x; capsule: radius in x, half segment in y
  ShapeKind kind = ShapeKind::Box;
};

// A collider component's shape, its extents kept off zero; false for a collider of no known kind.
bool readShape(const Collider& collider, ShapeKind* kind, Vec3* ext);

// Half the size of the world-axis box around the shape.
Vec3 reachOf(const PlacedShape& p);

bool overlaps(const PlacedShape& p, const PlacedShape& q);

// Where a ray from `o` along the unit `d` enters the shape, no farther than tMax: the distance
// and the surface normal there. A ray that starts inside a shape does not hit it (the
// neighbour's sight ray starts inside his own capsule).
bool rayShape(const PlacedShape& p, Vec3 o, Vec3 d, float tMax, float* t, Vec3* n);

}  // namespace hush
