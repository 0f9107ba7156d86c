/*
 * Decides overlaps, ray hits and bounds for boxes, spheres and capsules. Spheres and capsules are
 * handled as a point or a segment with a radius, so their overlaps compare a squared distance with
 * a squared radius and need no square root. A box is mostly tested in its own frame, where its
 * faces lie along the axes. overlaps() orders the two shapes by kind before choosing a test, and
 * rayShape() picks the ray test by kind. The shapes' axes must be unit length and perpendicular,
 * and nothing is kept between calls.
 */
#include "engine/physics_shapes.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "platform/physics.h"

namespace hush {

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

float dot(Vec3 a, Vec3 b) { return Vec3::dot(a, b); }
float clamp01(float t) { return t < 0 ? 0 : (t > 1 ? 1 : t); }

Vec3 toLocal(const PlacedShape& p, Vec3 w) {
  // Dot products with the axes undo the rotation only because the axes are orthonormal; lengths
  // are kept, so the result compares directly with the extents.
  Vec3 d = w - p.pos;
  return {dot(d, p.ax[0]), dot(d, p.ax[1]), dot(d, p.ax[2])};
}
// No position is subtracted from a direction. Its length is unchanged, so a ray parameter found in
// the box's frame is also the distance in the world.
Vec3 dirToLocal(const PlacedShape& p, Vec3 d) { return {dot(d, p.ax[0]), dot(d, p.ax[1]), dot(d, p.ax[2])}; }
float at(Vec3 v, int i) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); }

// The ends are the centres of the round caps, not the tips: radius 0.5 and half segment 0.5 put
// them 0.5 from the centre and the tips at 1.
void capsuleEnds(const PlacedShape& c, Vec3* a, Vec3* b) {
  *a = c.pos - c.ax[1] * c.ext.y;
  *b = c.pos + c.ax[1] * c.ext.y;
}

float sqDistPointBox(Vec3 local, Vec3 e) {
  float s = 0;
  for (int i = 0; i < 3; ++i) {
    // Only the excess beyond a face counts, so a point inside gives 0. For (3, 0, 2) and half
    // extents of 1 the excesses are 2, -1 and 1, which gives 4 + 1 = 5.
    float v = std::fabs(at(local, i)) - at(e, i);
    if (v > 0) s += v * v;
  }
  return s;
}

Vec3 closestOnSegment(Vec3 p, Vec3 a, Vec3 b) {
  Vec3 ab = b - a;
  float l = dot(ab, ab);
  // A capsule without a straight part has a segment of length zero; t = 0 then avoids dividing by
  // zero.
  float t = l > 0 ? clamp01(dot(p - a, ab) / l) : 0;
  return a + ab * t;
}

float sqDistPointSegment(Vec3 p, Vec3 a, Vec3 b) {
  Vec3 d = p - closestOnSegment(p, a, b);
  return dot(d, d);
}

// Closest points of two segments (after Ericson, Real-Time Collision Detection 5.1.9).
float sqDistSegmentSegment(Vec3 p1, Vec3 q1, Vec3 p2, Vec3 q2) {
  Vec3 d1 = q1 - p1, d2 = q2 - p2, r = p1 - p2;
  float a = dot(d1, d1), e = dot(d2, d2), f = dot(d2, r);
  float s = 0, t = 0;
  constexpr float eps = 1e-12f;
  // A segment this short is treated as a point, which keeps its squared length out of the
  // divisions below.
  if (a <= eps && e <= eps) {
    s = t = 0;
  } else if (a <= eps) {
    t = clamp01(f / e);
  } else {
    float c = dot(d1, r);
    if (e <= eps) {
      s = clamp01(-c / a);
    } else {
      float b = dot(d1, d2), denom = a * e - b * b;
      // The closest point on the two endless lines, held to the first segment. For parallel lines
      // denom goes to zero and s = 0 serves as a start.
      s = denom > eps ? clamp01((b * f - c * e) / denom) : 0;
      t = (b * s + f) / e;
      // When t falls off the second segment it is held to that end, and s must be found again for
      // the end point, or the distance could come out too large.
      if (t < 0) {
        t = 0;
        s = clamp01(-c / a);
      } else if (t > 1) {
        t = 1;
        s = clamp01((b - c) / a);
      }
    }
  }
  Vec3 d = (p1 + d1 * s) - (p2 + d2 * t);
  return dot(d, d);
}

// Squared distance from the segment a + d t (t in [0, 1]) to the box [-e, e], both in the box's
// frame. Between the points where the segment crosses a face plane the distance is one quadratic,
// so each piece is minimised exactly; stops early once below `enough`.
float sqDistSegmentBox(Vec3 a, Vec3 d, Vec3 e, float enough) {
  // Room for 0, 1 and two face planes on each of three axes.
  float cuts[8];
  int n = 0;
  cuts[n++] = 0;
  for (int i = 0; i < 3; ++i) {
    float di = at(d, i);
    // Motion along a face plane never crosses it, and dividing by di would fail.
    if (di == 0) continue;
    for (float s : {-1.0f, 1.0f}) {
      float t = (s * at(e, i) - at(a, i)) / di;
      if (t > 0 && t < 1) cuts[n++] = t;
    }
  }
  cuts[n++] = 1;
  for (int i = 1; i < n; ++i)  // at most eight: an insertion sort
    for (int k = i; k > 0 && cuts[k - 1] > cuts[k]; --k) std::swap(cuts[k - 1], cuts[k]);
  float best = kInf;
  for (int k = 0; k + 1 < n; ++k) {
    float lo = cuts[k], hi = cuts[k + 1], mid = 0.5f * (lo + hi);
    float qa = 0, qb = 0;
    for (int i = 0; i < 3; ++i) {
      // No face plane is crossed within a piece, so its midpoint tells for the whole piece which
      // side of each face it lies on.
      float ai = at(a, i), di = at(d, i), ei = at(e, i), p = ai + di * mid;
      float c;
      if (p > ei)
        c = ai - ei;
      else if (p < -ei)
        c = ai + ei;
      else
        continue;
      // Sums the quadratic's t squared and t terms; the constant does not move the minimum and is
      // left out. From (-3, 2, 0) along (4, 0, 0) with half extents of 1, the first piece is [0,
      // 0.5]: qa = 16, qb = -16, t = 0.5, squared distance 1.
      qa += di * di;
      qb += 2 * c * di;
    }
    float t = qa > 0 ? std::clamp(-qb / (2 * qa), lo, hi) : lo;
    best = std::min(best, sqDistPointBox(a + d * t, e));
    // After an early stop the result is only known to be no more than `enough`, not to be the
    // minimum.
    if (best <= enough) break;
  }
  return best;
}

// Separating axes of two boxes (after Ericson 4.4.1).
bool boxesOverlap(const PlacedShape& A, const PlacedShape& B) {
  float R[3][3], AR[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      R[i][j] = dot(A.ax[i], B.ax[j]);
      // Nearly parallel edges give a cross product close to zero, where rounding could show a gap
      // that is not there; the small term leans towards overlap.
      AR[i][j] = std::fabs(R[i][j]) + 1e-6f;
    }
  Vec3 tw = B.pos - A.pos;
  float t[3] = {dot(tw, A.ax[0]), dot(tw, A.ax[1]), dot(tw, A.ax[2])};
  float ea[3] = {A.ext.x, A.ext.y, A.ext.z}, eb[3] = {B.ext.x, B.ext.y, B.ext.z};
  // The face normals of A: with both half extents 1 and the boxes aligned, an offset of 2.5
  // exceeds 1 + 1 and separates them, while exactly 2 still counts as overlap.
  for (int i = 0; i < 3; ++i) {
    float rb = eb[0] * AR[i][0] + eb[1] * AR[i][1] + eb[2] * AR[i][2];
    if (std::fabs(t[i]) > ea[i] + rb) return false;
  }
  for (int j = 0; j < 3; ++j) {
    float ra = ea[0] * AR[0][j] + ea[1] * AR[1][j] + ea[2] * AR[2][j];
    if (std::fabs(t[0] * R[0][j] + t[1] * R[1][j] + t[2] * R[2][j]) > ra + eb[j]) return false;
  }
  // The nine cross products of an edge of A with an edge of B. They are not normalised, as the
  // offset and both radii scale alike.
  for (int i = 0; i < 3; ++i) {
    int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
    for (int j = 0; j < 3; ++j) {
      int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
      float ra = ea[i1] * AR[i2][j] + ea[i2] * AR[i1][j];
      float rb = eb[j1] * AR[i][j2] + eb[j2] * AR[i][j1];
      if (std::fabs(t[i2] * R[i1][j] - t[i1] * R[i2][j]) > ra + rb) return false;
    }
  }
  return true;
}

// Ray entry tests: `d` is unit length; hits beyond tMax are misses, and a ray that starts
// inside a shape does not hit it.
bool raySphere(Vec3 c, float r, Vec3 o, Vec3 d, float tMax, float* t) {
  Vec3 m = o - c;
  float b = dot(m, d), cc = dot(m, m) - r * r;
  if (cc <= 0 || b > 0) return false;
  float disc = b * b - cc;
  if (disc < 0) return false;
  // The nearer root, kept from going just below zero by rounding. With radius 1 at the origin and
  // a ray from (-3, 0, 0) along x: b = -3, cc = 8, disc = 1, distance 2.
  float tt = std::max(0.0f, -b - std::sqrt(disc));
  if (tt > tMax) return false;
  *t = tt;
  return true;
}

bool rayBox(const PlacedShape& p, Vec3 o, Vec3 d, float tMax, float* t, Vec3* n) {
  Vec3 lo = toLocal(p, o), ld = dirToLocal(p, d);
  // Starting tFar at tMax makes a box entered beyond the range fail the tNear > tFar test.
  float tNear = -kInf, tFar = tMax;
  int axis = -1;
  bool inside = true;
  for (int i = 0; i < 3; ++i) {
    float oi = at(lo, i), di = at(ld, i), ei = at(p.ext, i);
    if (std::fabs(oi) > ei) inside = false;
    // A ray parallel to a pair of faces never crosses them, so it misses unless it starts between
    // them.
    if (std::fabs(di) < 1e-12f) {
      if (std::fabs(oi) > ei) return false;
      continue;
    }
    float t1 = (-ei - oi) / di, t2 = (ei - oi) / di;
    if (t1 > t2) std::swap(t1, t2);
    // The ray is in the box only once it is between all three pairs of faces, so the latest entry
    // gives the distance and the face that was hit.
    if (t1 > tNear) {
      tNear = t1;
      axis = i;
    }
    tFar = std::min(tFar, t2);
    if (tNear > tFar) return false;
  }
  // A negative entry from outside means the box lies behind the ray; axis stays -1 when the
  // direction is zero.
  if (inside || axis < 0 || tNear < 0) return false;
  *t = tNear;
  *n = at(ld, axis) > 0 ? -p.ax[axis] : p.ax[axis];
  return true;
}

// After Inigo Quilez's capsule intersection: the side of the cylinder first, then the caps.
bool rayCapsule(const PlacedShape& p, Vec3 o, Vec3 d, float tMax, float* t, Vec3* n) {
  float r = p.ext.x;
  Vec3 a, b;
  capsuleEnds(p, &a, &b);
  if (sqDistPointSegment(o, a, b) <= r * r) return false;
  Vec3 ba = b - a, oa = o - a;
  float baba = dot(ba, ba), bard = dot(ba, d), baoa = dot(ba, oa);
  float best = kInf;
  float qa = baba - bard * bard;
  // qa nears zero when the ray runs along the capsule's axis, and baba when there is no straight
  // part; both are left to the cap spheres.
  if (baba > 1e-12f && qa > 1e-9f * baba) {
    float qb = baba * dot(d, oa) - baoa * bard;
    float qc = baba * dot(oa, oa) - baoa * baoa - r * r * baba;
    float h = qb * qb - qa * qc;
    if (h >= 0) {
      // y is the hit's place along the axis, scaled so that the straight part runs from 0 to baba;
      // outside that the endless cylinder was hit, not the capsule.
      float tt = (-qb - std::sqrt(h)) / qa, y = baoa + tt * bard;
      if (tt >= 0 && y > 0 && y < baba) best = tt;
    }
  }
  if (best == kInf) {
    float ts;
    if (raySphere(a, r, o, d, kInf, &ts)) best = ts;
    if (raySphere(b, r, o, d, kInf, &ts)) best = std::min(best, ts);
  }
  if (best > tMax) return false;
  Vec3 hit = o + d * best;
  *t = best;
  *n = (hit - closestOnSegment(hit, a, b)).normalized();
  return true;
}

}  // namespace

bool readShape(const Collider& c, ShapeKind* kind, Vec3* ext) {
  if (auto* b = dynamic_cast<const BoxCollider*>(&c)) {
    *kind = ShapeKind::Box;
    *ext = {std::max(std::fabs(b->size.x) / 2, 1e-4f), std::max(std::fabs(b->size.y) / 2, 1e-4f),
            std::max(std::fabs(b->size.z) / 2, 1e-4f)};
    return true;
  }
  if (auto* s = dynamic_cast<const SphereCollider*>(&c)) {
    *kind = ShapeKind::Sphere;
    *ext = {std::max(std::fabs(s->radius), 1e-4f), 0, 0};
    return true;
  }
  if (auto* k = dynamic_cast<const CapsuleCollider*>(&c)) {
    *kind = ShapeKind::Capsule;
    float r = std::max(std::fabs(k->radius), 1e-4f);
    *ext = {r, std::max(std::fabs(k->height) / 2 - r, 0.0f), 0};
    return true;
  }
  return false;
}

Vec3 reachOf(const PlacedShape& p) {
  Vec3 r;
  switch (p.kind) {
    case ShapeKind::Box:
      // Each axis adds its share whatever its sign: a cube of half extents 1 turned 45 degrees
      // about y reaches 0.707 + 0.707 = 1.414 along x.
      r = {std::fabs(p.ax[0].x) * p.ext.x + std::fabs(p.ax[1].x) * p.ext.y + std::fabs(p.ax[2].x) * p.ext.z,
           std::fabs(p.ax[0].y) * p.ext.x + std::fabs(p.ax[1].y) * p.ext.y + std::fabs(p.ax[2].y) * p.ext.z,
           std::fabs(p.ax[0].z) * p.ext.x + std::fabs(p.ax[1].z) * p.ext.y + std::fabs(p.ax[2].z) * p.ext.z};
      break;
    case ShapeKind::Sphere:
      r = {p.ext.x, p.ext.x, p.ext.x};
      break;
    case ShapeKind::Capsule:
      r = {std::fabs(p.ax[1].x) * p.ext.y + p.ext.x, std::fabs(p.ax[1].y) * p.ext.y + p.ext.x,
           std::fabs(p.ax[1].z) * p.ext.y + p.ext.x};
      break;
  }
  return r;
}

bool overlaps(const PlacedShape& p, const PlacedShape& q) {
  // Relies on the enum's order, Box before Sphere before Capsule: a is never the later kind, so
  // each mixed pair needs code one way round only.
  const PlacedShape& a = p.kind <= q.kind ? p : q;
  const PlacedShape& b = p.kind <= q.kind ? q : p;
  switch (a.kind) {
    case ShapeKind::Box:
      switch (b.kind) {
        case ShapeKind::Box:
          return boxesOverlap(a, b);
        case ShapeKind::Sphere:
          return sqDistPointBox(toLocal(a, b.pos), a.ext) <= b.ext.x * b.ext.x;
        case ShapeKind::Capsule: {
          Vec3 e0, e1;
          capsuleEnds(b, &e0, &e1);
          Vec3 l0 = toLocal(a, e0), d = dirToLocal(a, e1 - e0);
          float r2 = b.ext.x * b.ext.x;
          // The squared radius is also the early stop, since only the comparison with it matters
          // here.
          return sqDistSegmentBox(l0, d, a.ext, r2) <= r2;
        }
      }
      break;
    case ShapeKind::Sphere: {
      float r = a.ext.x + b.ext.x;
      if (b.kind == ShapeKind::Sphere) {
        Vec3 d = a.pos - b.pos;
        return dot(d, d) <= r * r;
      }
      Vec3 e0, e1;
      capsuleEnds(b, &e0, &e1);
      return sqDistPointSegment(a.pos, e0, e1) <= r * r;
    }
    case ShapeKind::Capsule: {
      Vec3 a0, a1, b0, b1;
      capsuleEnds(a, &a0, &a1);
      capsuleEnds(b, &b0, &b1);
      float r = a.ext.x + b.ext.x;
      return sqDistSegmentSegment(a0, a1, b0, b1) <= r * r;
    }
  }
  return false;
}

bool rayShape(const PlacedShape& p, Vec3 o, Vec3 d, float tMax, float* t, Vec3* n) {
  switch (p.kind) {
    case ShapeKind::Box:
      return rayBox(p, o, d, tMax, t, n);
    case ShapeKind::Sphere:
      if (!raySphere(p.pos, p.ext.x, o, d, tMax, t)) return false;
      *n = (o + d * *t - p.pos).normalized();
      return true;
    case ShapeKind::Capsule:
      return rayCapsule(p, o, d, tMax, t, n);
  }
  return false;
}

}  // namespace hush
