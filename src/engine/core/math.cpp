/*
 * Does the engine's scalar easing, vector, quaternion and 4x4 matrix arithmetic. Angles go in and
 * come out in degrees, with radians used only around the trigonometric calls. Rotations are kept
 * as unit quaternions and pass through a 3x3 form, Rot3, on their way to matrices and Euler angles
 * or back from a look direction. Many degenerate inputs, such as zero-length vectors, get a fixed
 * answer (zero, identity) in place of a division by zero, and other functions here test for those
 * answers. Nothing is stored between calls; the damping functions keep their velocity in the
 * caller's variable.
 */
#include "engine/core/math.h"

namespace engine {

// ---------------------------------------------------------------------------------------------
// Scalar helpers
// ---------------------------------------------------------------------------------------------
namespace mathf {

// Also works for a falling range: a = 10, b = 0, v = 2.5 gives -7.5 / -10 = 0.75. An empty range
// reads 0 to avoid dividing by zero.
float inverseLerp(float a, float b, float v) {
  if (a == b) return 0.0f;
  return clamp01((v - a) / (b - a));
}

float moveTowards(float current, float target, float maxDelta) {
  if (std::fabs(target - current) <= maxDelta) return target;
  return current + (target > current ? maxDelta : -maxDelta);
}

float repeat(float t, float length) {
  if (length <= 0.0f) return 0.0f;
  // Floor, unlike truncation, brings negative values into the range too: t = -30, length = 360
  // gives -30 + 360 = 330.
  float r = t - std::floor(t / length) * length;
  // Rounding can bring r up to length itself, which stands for the same place as 0.
  return clamp(r, 0.0f, length) == length ? 0.0f : r;
}

// Folds a sawtooth of twice the length into a triangle wave: t = 7, length = 5 stays 7 after
// repeat, then 5 - |7 - 5| = 2 + 1 = 3.
float pingPong(float t, float length) {
  t = repeat(t, length * 2.0f);
  return length - std::fabs(t - length);
}

// The shortest signed turn: 350 to 10 gives -340, wrapped to 20; 10 to 350 gives 340, then -20. An
// exact half turn comes out as +180.
float deltaAngle(float current, float target) {
  float d = repeat(target - current, 360.0f);
  if (d > 180.0f) d -= 360.0f;
  return d;
}

// The result is not wrapped: halfway from 350 to 10 is 360.
float lerpAngle(float a, float b, float t) {
  return a + deltaAngle(a, b) * clamp01(t);
}

float moveTowardsAngle(float current, float target, float maxDelta) {
  float d = deltaAngle(current, target);
  // Close enough: returns the target as the caller wrote it. Otherwise the step heads for current
  // + d, so 350 towards 10 by 5 gives 355 and does not run back through 180.
  if (-maxDelta < d && d < maxDelta) return target;
  return moveTowards(current, current + d, maxDelta);
}

float smoothStep(float from, float to, float t) {
  t = clamp01(t);
  // The cubic 3t^2 - 2t^3 has zero slope at both ends; t = 0.25 becomes 0.15625.
  t = -2.0f * t * t * t + 3.0f * t * t;
  return to * t + from * (1.0f - t);
}

// The caller keeps `velocity` between calls and passes the same variable each time; it is read and
// updated here. smoothTime is roughly the time taken to reach the target, and its lower bound
// keeps omega finite.
float smoothDamp(float current, float target, float& velocity, float smoothTime, float dt,
                 float maxSpeed) {
  // Critically damped spring, integrated with a rational approximation of exp(-omega dt).
  smoothTime = std::max(0.0001f, smoothTime);
  float omega = 2.0f / smoothTime;
  float x = omega * dt;
  float e = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
  float change = current - target;
  float original = target;
  float maxChange = maxSpeed * smoothTime;
  // Limiting the distance still to cover limits the speed; the target is then moved to match, and
  // `original` keeps the real one for the overshoot test.
  change = clamp(change, -maxChange, maxChange);
  target = current - change;
  float temp = (velocity + omega * change) * dt;
  velocity = (velocity - omega * temp) * e;
  float out = target + (change + temp) * e;
  if ((original - current > 0.0f) == (out > original)) {  // never overshoot
    out = original;
    // Since out now equals original this gives 0: motion stops at the target. The dt test avoids 0
    // / 0.
    velocity = dt > 0.0f ? (out - original) / dt : 0.0f;
  }
  return out;
}

float smoothDampAngle(float current, float target, float& velocity, float smoothTime, float dt,
                      float maxSpeed) {
  // Puts the target within half a turn of current so the spring takes the short way; the result
  // can therefore lie outside 0..360.
  target = current + deltaAngle(current, target);
  return smoothDamp(current, target, velocity, smoothTime, dt, maxSpeed);
}

}  // namespace mathf

// ---------------------------------------------------------------------------------------------
// Vectors
// ---------------------------------------------------------------------------------------------
Vec2 Vec2::normalized() const {
  float l = length();
  return l > 1e-5f ? *this / l : Vec2{};
}

Vec2 Vec2::moveTowards(Vec2 current, Vec2 target, float maxDelta) {
  Vec2 d = target - current;
  float l = d.length();
  // The zero test matters when maxDelta is negative: the first test then fails even at the target,
  // and d / l would divide by zero.
  if (l <= maxDelta || l == 0.0f) return target;
  return current + d / l * maxDelta;
}

// Vectors no longer than 1e-5 give exactly zero. angleAxis, lookRotation and fromToRotation test
// for that zero to detect a missing direction.
Vec3 Vec3::normalized() const {
  float l = length();
  return l > 1e-5f ? *this / l : Vec3{};
}

Vec3 Vec3::moveTowards(Vec3 current, Vec3 target, float maxDelta) {
  Vec3 d = target - current;
  float l = d.length();
  if (l <= maxDelta || l == 0.0f) return target;
  return current + d / l * maxDelta;
}

float Vec3::angle(Vec3 from, Vec3 to) {
  float denom = std::sqrt(from.sqrLength() * to.sqrLength());
  if (denom < 1e-15f) return 0.0f;
  // Rounding can push the cosine of parallel vectors just past 1, where acos would give NaN.
  float c = mathf::clamp(dot(from, to) / denom, -1.0f, 1.0f);
  return std::acos(c) * mathf::kRad2Deg;
}

// Dividing by dot(n, n) means n need not be of unit length. A near-zero n gives zero, so
// projectOnPlane then returns v unchanged.
Vec3 Vec3::project(Vec3 v, Vec3 n) {
  float s = dot(n, n);
  if (s < mathf::kEpsilon) return {};
  return n * (dot(v, n) / s);
}

Vec3 Vec3::projectOnPlane(Vec3 v, Vec3 n) {
  return v - project(v, n);
}

Vec3 Vec3::clampMagnitude(Vec3 v, float maxLength) {
  float s = v.sqrLength();
  if (s > maxLength * maxLength) return v / std::sqrt(s) * maxLength;
  return v;
}

// Turns the direction and blends the length separately: halfway from (2, 0, 0) to (0, 4, 0) points
// 45 degrees between them with length 3.
Vec3 Vec3::slerp(Vec3 a, Vec3 b, float t) {
  t = mathf::clamp01(t);
  float la = a.length(), lb = b.length();
  // A zero-length end has no direction to turn from or to, so blend in a straight line.
  if (la < 1e-6f || lb < 1e-6f) return lerp(a, b, t);
  Vec3 na = a / la, nb = b / lb;
  float angleDeg = angle(na, nb);
  Vec3 dir;
  if (angleDeg < 1e-3f) {
    dir = Vec3::lerp(na, nb, t).normalized();
  } else if (angleDeg > 179.999f) {
    // Opposite directions: turn about any axis perpendicular to a.
    Vec3 axis = cross(na, std::fabs(na.x) < 0.9f ? right() : up()).normalized();
    dir = Quat::angleAxis(angleDeg * t, axis) * na;
  } else {
    // The two cases above leave a cross product at least about 1.7e-5 long, which is over the 1e-5
    // limit in normalized(); a shorter one would make angleAxis return no turn at all.
    dir = Quat::angleAxis(angleDeg * t, cross(na, nb)) * na;
  }
  return dir * mathf::lerpUnclamped(la, lb, t);
}

// Each axis is its own spring, so maxSpeed applies per axis and not to the length of the motion.
Vec3 Vec3::smoothDamp(Vec3 current, Vec3 target, Vec3& velocity, float smoothTime, float dt,
                      float maxSpeed) {
  return {mathf::smoothDamp(current.x, target.x, velocity.x, smoothTime, dt, maxSpeed),
          mathf::smoothDamp(current.y, target.y, velocity.y, smoothTime, dt, maxSpeed),
          mathf::smoothDamp(current.z, target.z, velocity.z, smoothTime, dt, maxSpeed)};
}

// ---------------------------------------------------------------------------------------------
// Quat
// ---------------------------------------------------------------------------------------------
namespace {

// Rotation matrix rows of a unit quaternion.
struct Rot3 {
  // Indexed [row][column]. Column j is where the rotation takes axis j, which is why lookRotation
  // fills the columns with right, up and forward.
  float r[3][3];
};

// Assumes unit length and does not normalize: eulerAngles does so first, while Mat4::rotate and
// Mat4::trs leave it to their callers.
Rot3 toRot3(const Quat& q) {
  float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
  float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
  float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
  return {{{1 - 2 * (yy + zz), 2 * (xy - wz), 2 * (xz + wy)},
           {2 * (xy + wz), 1 - 2 * (xx + zz), 2 * (yz - wx)},
           {2 * (xz - wy), 2 * (yz + wx), 1 - 2 * (xx + yy)}}};
}

// Each branch finds one component from the diagonal and divides by s, four times that component,
// so the branches pick one that is well away from zero. A half turn about y has diagonal (-1, 1,
// -1) and trace -1: w is 0 and useless as a divisor, but the y branch gets s = 4 and y = 1.
Quat fromRot3(const Rot3& m) {
  const auto& r = m.r;
  float trace = r[0][0] + r[1][1] + r[2][2];
  Quat q;
  if (trace > 0.0f) {
    float s = std::sqrt(trace + 1.0f) * 2.0f;
    q = {(r[2][1] - r[1][2]) / s, (r[0][2] - r[2][0]) / s, (r[1][0] - r[0][1]) / s, 0.25f * s};
  } else if (r[0][0] > r[1][1] && r[0][0] > r[2][2]) {
    float s = std::sqrt(1.0f + r[0][0] - r[1][1] - r[2][2]) * 2.0f;
    q = {0.25f * s, (r[0][1] + r[1][0]) / s, (r[0][2] + r[2][0]) / s, (r[2][1] - r[1][2]) / s};
  } else if (r[1][1] > r[2][2]) {
    float s = std::sqrt(1.0f + r[1][1] - r[0][0] - r[2][2]) * 2.0f;
    q = {(r[0][1] + r[1][0]) / s, 0.25f * s, (r[1][2] + r[2][1]) / s, (r[0][2] - r[2][0]) / s};
  } else {
    float s = std::sqrt(1.0f + r[2][2] - r[0][0] - r[1][1]) * 2.0f;
    q = {(r[0][2] + r[2][0]) / s, (r[1][2] + r[2][1]) / s, 0.25f * s, (r[1][0] - r[0][1]) / s};
  }
  return q.normalized();
}

float wrap360(float deg) {
  // fmod keeps the sign of its input, so -30 stays -30 and the next line makes it 330. A tiny
  // negative value can round to 360 there, hence the second test.
  float r = std::fmod(deg, 360.0f);
  if (r < 0.0f) r += 360.0f;
  if (r >= 360.0f) r -= 360.0f;
  // Values a hair below 360 from rounding read as 0.
  if (r > 360.0f - 1e-4f) r = 0.0f;
  return r;
}

}  // namespace

Quat Quat::euler(float xDeg, float yDeg, float zDeg) {
  Quat qx = angleAxis(xDeg, Vec3::right());
  Quat qy = angleAxis(yDeg, Vec3::up());
  Quat qz = angleAxis(zDeg, Vec3::forward());
  // Products apply right to left: the z turn first, then x, then y. eulerAngles relies on this
  // same order.
  return qy * qx * qz;
}

Quat Quat::angleAxis(float angleDeg, Vec3 axis) {
  Vec3 n = axis.normalized();
  if (n.sqrLength() == 0.0f) return identity();
  // Quaternions hold half the angle: 90 degrees about (0, 1, 0) gives (0, 0.7071, 0, 0.7071).
  float h = angleDeg * mathf::kDeg2Rad * 0.5f;
  float s = std::sin(h);
  return {n.x * s, n.y * s, n.z * s, std::cos(h)};
}

Quat Quat::lookRotation(Vec3 forward, Vec3 up) {
  Vec3 f = forward.normalized();
  if (f.sqrLength() == 0.0f) return identity();
  Vec3 r = Vec3::cross(up, f).normalized();
  if (r.sqrLength() == 0.0f) {
    // Forward parallel to up: any right-hand side perpendicular to forward will do.
    r = Vec3::cross(std::fabs(f.z) < 0.9f ? Vec3::forward() : Vec3::right(), f).normalized();
  }
  // f and r are perpendicular unit vectors, so u needs no normalizing. The caller's `up` only
  // steers the roll and need not be perpendicular to forward.
  Vec3 u = Vec3::cross(f, r);
  Rot3 m{{{r.x, u.x, f.x}, {r.y, u.y, f.y}, {r.z, u.z, f.z}}};
  return fromRot3(m);
}

Quat Quat::fromToRotation(Vec3 from, Vec3 to) {
  Vec3 a = from.normalized(), b = to.normalized();
  if (a.sqrLength() == 0.0f || b.sqrLength() == 0.0f) return identity();
  float d = Vec3::dot(a, b);
  if (d > 1.0f - 1e-6f) return identity();
  // Opposite directions: both c and 1 + d below would vanish, leaving no axis, so make a half turn
  // about some perpendicular one.
  if (d < -1.0f + 1e-6f) {
    Vec3 axis = Vec3::cross(a, std::fabs(a.x) < 0.9f ? Vec3::right() : Vec3::up()).normalized();
    return angleAxis(180.0f, axis);
  }
  Vec3 c = Vec3::cross(a, b);
  // c has length sin(angle) and 1 + d is 1 + cos(angle); normalizing that pair yields the sine and
  // cosine of the half angle without trigonometry. At 90 degrees the pair (1, 1) becomes (0.7071,
  // 0.7071).
  return Quat{c.x, c.y, c.z, 1.0f + d}.normalized();
}

Quat Quat::normalized() const {
  float l = std::sqrt(x * x + y * y + z * z + w * w);
  if (l < 1e-12f) return identity();
  return {x / l, y / l, z / l, w / l};
}

Quat Quat::lerp(Quat a, Quat b, float t) {
  t = mathf::clamp01(t);
  // q and -q are the same rotation; flipping b when the dot product is negative takes the shorter
  // way round.
  if (dot(a, b) < 0.0f) b = {-b.x, -b.y, -b.z, -b.w};
  return Quat{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t,
              a.w + (b.w - a.w) * t}
      .normalized();
}

Quat Quat::slerp(Quat a, Quat b, float t) {
  t = mathf::clamp01(t);
  float d = dot(a, b);
  if (d < 0.0f) {
    b = {-b.x, -b.y, -b.z, -b.w};
    d = -d;
  }
  // For nearly equal rotations sin(theta) approaches 0 and the weights below would divide by it; a
  // normalized lerp is indistinguishable there.
  if (d > 0.9995f) return lerp(a, b, t);
  float theta = std::acos(mathf::clamp(d, -1.0f, 1.0f));
  float s = std::sin(theta);
  float wa = std::sin((1.0f - t) * theta) / s, wb = std::sin(t * theta) / s;
  return Quat{a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb}
      .normalized();
}

// The dot product is the cosine of half the angle, hence the doubling; its absolute value treats q
// and -q as equal, so results stay within 0..180. Differences under about 0.16 degrees read as
// exactly 0.
float Quat::angle(Quat a, Quat b) {
  float d = std::min(std::fabs(dot(a, b)), 1.0f);
  return d > 1.0f - 1e-6f ? 0.0f : std::acos(d) * 2.0f * mathf::kRad2Deg;
}

Quat Quat::rotateTowards(Quat from, Quat to, float maxDegrees) {
  float a = angle(from, to);
  // Avoids dividing by zero, and snaps to the goal once angle() reads 0, however small maxDegrees
  // is.
  if (a == 0.0f) return to;
  return slerp(from, to, std::min(1.0f, maxDegrees / a));
}

// Needs a unit quaternion, as nothing here divides by its length. The doubled cross product t
// serves both terms.
Vec3 Quat::operator*(Vec3 v) const {
  // v' = v + 2w (u x v) + 2 u x (u x v), u the vector part.
  Vec3 u{x, y, z};
  Vec3 t = Vec3::cross(u, v) * 2.0f;
  return v + t * w + Vec3::cross(u, t);
}

// Inverts euler(): in the matrix of y * x * z, r[1][2] is -sin x, and the pairs given to atan2
// share a factor cos x that cancels. asin keeps x within -90..90 before wrapping, so another
// triple for the same rotation may come back: euler(100, 0, 0) reads about (80, 180, 180), and an
// x of -10 reads 350.
Vec3 Quat::eulerAngles() const {
  Rot3 m = toRot3(normalized());
  const auto& r = m.r;
  float sx = mathf::clamp(-r[1][2], -1.0f, 1.0f);
  float ax = std::asin(sx);
  float ay, az;
  if (std::fabs(sx) < 0.9999f) {
    ay = std::atan2(r[0][2], r[2][2]);
    az = std::atan2(r[1][0], r[1][1]);
  } else {
    // Looking straight up or down: only the sum of the Y and Z turns is defined; put it in Y.
    az = 0.0f;
    // Unlike the entries used above, these two do not shrink with cos x, which is close to 0 here.
    ay = std::atan2(-r[2][0], r[0][0]);
  }
  return {wrap360(ax * mathf::kRad2Deg), wrap360(ay * mathf::kRad2Deg),
          wrap360(az * mathf::kRad2Deg)};
}

// ---------------------------------------------------------------------------------------------
// Mat4
// ---------------------------------------------------------------------------------------------
Mat4 Mat4::operator*(const Mat4& o) const {
  Mat4 r;
  for (int c = 0; c < 4; ++c)
    for (int rr = 0; rr < 4; ++rr) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += at(rr, k) * o.at(k, c);
      r.at(rr, c) = s;
    }
  return r;
}

Vec4 Mat4::operator*(Vec4 v) const {
  return {at(0, 0) * v.x + at(0, 1) * v.y + at(0, 2) * v.z + at(0, 3) * v.w,
          at(1, 0) * v.x + at(1, 1) * v.y + at(1, 2) * v.z + at(1, 3) * v.w,
          at(2, 0) * v.x + at(2, 1) * v.y + at(2, 2) * v.z + at(2, 3) * v.w,
          at(3, 0) * v.x + at(3, 1) * v.y + at(3, 2) * v.z + at(3, 3) * v.w};
}

// For projections: divides by the resulting w. At w = 0 the undivided xyz is returned.
Vec3 Mat4::multiplyPoint(Vec3 p) const {
  Vec4 r = *this * Vec4(p, 1.0f);
  if (r.w == 0.0f) return r.xyz();
  return r.xyz() / r.w;
}

// Skips the divide, which is right only when the last row is (0, 0, 0, 1), as translate, rotate,
// scale and trs build it.
Vec3 Mat4::multiplyPoint3x4(Vec3 p) const {
  return (*this * Vec4(p, 1.0f)).xyz();
}
// With w = 0 the translation column drops out, as suits directions and offsets.
Vec3 Mat4::multiplyVector(Vec3 v) const {
  return (*this * Vec4(v, 0.0f)).xyz();
}

Mat4 Mat4::transposed() const {
  Mat4 r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) r.at(i, j) = at(j, i);
  return r;
}

Mat4 Mat4::inverse() const {
  // Cofactor expansion (general 4x4).
  const float* a = m;
  float inv[16];
  inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
           a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
  inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] -
           a[8] * a[7] * a[14] - a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
  inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
           a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
  inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] -
            a[8] * a[6] * a[13] - a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
  inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] -
           a[9] * a[3] * a[14] - a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
  inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
           a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
  inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
           a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
  inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
            a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
  inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
           a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
  inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
           a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
  inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
            a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
  inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
            a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
  inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
           a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
  inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
           a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
  inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
            a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
  inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
            a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
  // inv holds the adjugate, the transposed cofactors, so these four products give the determinant.
  float det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
  Mat4 r;
  // A singular matrix yields all zeros, not the identity. The limit is absolute: a uniform scale
  // of 1e-7 has determinant 1e-21 and counts as singular.
  if (std::fabs(det) < 1e-20f) {
    for (float& v : r.m) v = 0.0f;
    return r;
  }
  float id = 1.0f / det;
  for (int i = 0; i < 16; ++i) r.m[i] = inv[i] * id;
  return r;
}

Mat4 Mat4::translate(Vec3 t) {
  // Relies on a new Mat4 being the identity, as rotate, scale, trs and orthographic do;
  // perspective clears it first.
  Mat4 r;
  r.at(0, 3) = t.x;
  r.at(1, 3) = t.y;
  r.at(2, 3) = t.z;
  return r;
}

Mat4 Mat4::rotate(Quat q) {
  Rot3 m = toRot3(q);
  Mat4 r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r.at(i, j) = m.r[i][j];
  return r;
}

Mat4 Mat4::scale(Vec3 s) {
  Mat4 r;
  r.at(0, 0) = s.x;
  r.at(1, 1) = s.y;
  r.at(2, 2) = s.z;
  return r;
}

// Equals translate(t) * rotate(q) * scale(s) without the two products: scaling first means
// multiplying each rotation column by its own factor.
Mat4 Mat4::trs(Vec3 t, Quat q, Vec3 s) {
  Rot3 m = toRot3(q);
  Mat4 r;
  for (int i = 0; i < 3; ++i) {
    r.at(i, 0) = m.r[i][0] * s.x;
    r.at(i, 1) = m.r[i][1] * s.y;
    r.at(i, 2) = m.r[i][2] * s.z;
  }
  r.at(0, 3) = t.x;
  r.at(1, 3) = t.y;
  r.at(2, 3) = t.z;
  return r;
}

// Looks along +z: the last row copies z into w for the divide. Depth maps n..f to -1..1; with n =
// 1, f = 101 the z row is 1.02 and -2.02, so z = 1 gives -1 / 1 and z = 101 gives 101 / 101. Needs
// f != n, a nonzero aspect and an angle between 0 and 180.
Mat4 Mat4::perspective(float fovYDeg, float aspect, float n, float f) {
  Mat4 r;
  for (float& v : r.m) v = 0.0f;
  float t = 1.0f / std::tan(fovYDeg * mathf::kDeg2Rad * 0.5f);
  r.at(0, 0) = t / aspect;
  r.at(1, 1) = t;
  r.at(2, 2) = (f + n) / (f - n);
  r.at(2, 3) = -2.0f * f * n / (f - n);
  r.at(3, 2) = 1.0f;
  return r;
}

// Maps each range linearly to -1..1 and leaves w at 1; l = 0, rr = 800 gives x / 400 - 1. Depth
// grows along +z as in perspective, and opposite bounds must differ.
Mat4 Mat4::orthographic(float l, float rr, float b, float t, float n, float f) {
  Mat4 r;
  r.at(0, 0) = 2.0f / (rr - l);
  r.at(1, 1) = 2.0f / (t - b);
  r.at(2, 2) = 2.0f / (f - n);
  r.at(0, 3) = -(rr + l) / (rr - l);
  r.at(1, 3) = -(t + b) / (t - b);
  r.at(2, 3) = -(f + n) / (f - n);
  return r;
}

}  // namespace engine
