/*
 * Builds, reads back, compares and blends rotations held as quaternions. Euler angles are composed
 * from three angleAxis turns and recovered through elements of the matching rotation matrix, while
 * lookRotation goes the other way, from a matrix to a quaternion. Angles cross the interface in
 * degrees and are radians only inside the trigonometry.
 */
#include <algorithm>
#include <cmath>

#include "platform/math.h"

namespace hush {

namespace {
constexpr float kDegToRad = 3.14159265358979323846f / 180.0f;
constexpr float kRadToDeg = 180.0f / 3.14159265358979323846f;

float wrapDegrees(float d) {
  // fmod keeps the sign, so -90 stays -90 here and the next line makes it 270.
  d = std::fmod(d, 360.0f);
  if (d < 0) d += 360.0f;
  // Snap values that only rounding moved off zero, so that 359.99997 reads back as 0.
  if (d > 360.0f - 1e-4f) d = 0;
  return d;
}
}  // namespace

Quat Quat::angleAxis(float degrees, Vec3 axis) {
  Vec3 a = axis.normalized();
  // A quaternion holds half the angle: 90 degrees about y gives w and y of about 0.707.
  float h = degrees * kDegToRad * 0.5f;
  float s = std::sin(h);
  return {std::cos(h), a.x * s, a.y * s, a.z * s};
}

Quat Quat::euler(float xDeg, float yDeg, float zDeg) {
  // Z first, then X, then Y.
  return angleAxis(yDeg, Vec3::up()) * angleAxis(xDeg, Vec3::right()) * angleAxis(zDeg, Vec3::forward());
}

Quat Quat::normalized() const {
  float l = std::sqrt(w * w + x * x + y * y + z * z);
  if (l < 1e-9f) return {};
  return {w / l, x / l, y / l, z / l};
}

Vec3 Quat::eulerAngles() const {
  Quat q = normalized();
  float m02 = 2 * (q.x * q.z + q.w * q.y);
  float m00 = 1 - 2 * (q.y * q.y + q.z * q.z);
  float m10 = 2 * (q.x * q.y + q.w * q.z);
  float m11 = 1 - 2 * (q.x * q.x + q.z * q.z);
  float m12 = 2 * (q.y * q.z - q.w * q.x);
  float m20 = 2 * (q.x * q.z - q.w * q.y);
  float m22 = 1 - 2 * (q.x * q.x + q.y * q.y);
  // -m12 is the sine of the pitch. Rounding can push it just past 1, where asin would give NaN.
  float sx = std::clamp(-m12, -1.0f, 1.0f);
  float ex = std::asin(sx);
  float ey, ez;
  // The limit lies about 0.26 degrees short of straight up or down. Beyond it the terms used in
  // this branch all shrink towards zero, and yaw and roll can no longer be told apart.
  if (std::fabs(sx) < 0.99999f) {
    ey = std::atan2(m02, m22);
    ez = std::atan2(m10, m11);
  } else {
    // Looking straight up or down: the yaw takes the whole turn.
    ey = std::atan2(-m20, m00);
    ez = 0;
  }
  return {wrapDegrees(ex * kRadToDeg), wrapDegrees(ey * kRadToDeg), wrapDegrees(ez * kRadToDeg)};
}

Quat Quat::lookRotation(Vec3 forward, Vec3 up) {
  Vec3 f = forward.normalized();
  // A unit vector has length 1, so under 0.5 means there was no direction to normalize.
  if (f.length() < 0.5f) return {};
  Vec3 r = Vec3::cross(up, f).normalized();
  if (r.length() < 0.5f) r = Vec3::cross(Vec3::forward(), f).normalized();  // forward parallel to up
  // Reached when both `up` and the direction lie along Vec3::forward().
  if (r.length() < 0.5f) r = Vec3::right();
  Vec3 u = Vec3::cross(f, r);
  // Columns r, u, f form the rotation matrix.
  float m00 = r.x, m01 = u.x, m02 = f.x;
  float m10 = r.y, m11 = u.y, m12 = f.y;
  float m20 = r.z, m21 = u.z, m22 = f.z;
  float trace = m00 + m11 + m22;
  Quat q;
  // Each branch divides by four times a component picked to be well away from zero. Without a turn
  // the trace is 3, s is 4 and w comes out as 1.
  if (trace > 0) {
    float s = std::sqrt(trace + 1.0f) * 2;
    q = {0.25f * s, (m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s};
  } else if (m00 > m11 && m00 > m22) {
    float s = std::sqrt(1.0f + m00 - m11 - m22) * 2;
    q = {(m21 - m12) / s, 0.25f * s, (m01 + m10) / s, (m02 + m20) / s};
  } else if (m11 > m22) {
    float s = std::sqrt(1.0f + m11 - m00 - m22) * 2;
    q = {(m02 - m20) / s, (m01 + m10) / s, 0.25f * s, (m12 + m21) / s};
  } else {
    float s = std::sqrt(1.0f + m22 - m00 - m11) * 2;
    q = {(m10 - m01) / s, (m02 + m20) / s, (m12 + m21) / s, 0.25f * s};
  }
  return q.normalized();
}

float Quat::angle(const Quat& a, const Quat& b) {
  // q and -q are the same rotation, hence the absolute value; the min below keeps rounding from
  // taking acos out of range.
  float d = std::fabs(a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z);
  return 2.0f * std::acos(std::min(d, 1.0f)) * kRadToDeg;
}

Quat Quat::slerp(const Quat& a, const Quat& b, float t) {
  float d = a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z;
  // Flipping the sign keeps the rotation but makes the blend take the shorter way round.
  Quat to = d < 0 ? Quat{-b.w, -b.x, -b.y, -b.z} : b;
  d = std::fabs(d);
  float wa, wb;
  if (d > 0.9995f) {
    // Nearly the same rotation: a straight blend is exact enough and avoids dividing by ~0.
    wa = 1 - t;
    wb = t;
  } else {
    float theta = std::acos(d);
    // With d at most 0.9995 this sine stays above about 0.03, so the divisions hold up.
    float s = std::sin(theta);
    wa = std::sin((1 - t) * theta) / s;
    wb = std::sin(t * theta) / s;
  }
  return Quat{wa * a.w + wb * to.w, wa * a.x + wb * to.x, wa * a.y + wb * to.y, wa * a.z + wb * to.z}
      .normalized();
}

}  // namespace hush
