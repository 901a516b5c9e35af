// Space and maths: vectors, quaternions, matrices and the scalar helpers behaviours use.
//
// Conventions: Y up, X right, Z forward, left-handed. A positive turn about +Y takes +Z towards +X;
// a positive turn about +X takes +Z towards -Y. Euler angles are degrees, applied Z, then X, then Y
// about world axes: q = qY * qX * qZ. Angles read back lie in [0, 360).
//
// Sections: scalar helpers; Vec2; Vec3; Vec4 and Color; Quat; Mat4.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace engine {

// ---------------------------------------------------------------------------------------------
// Scalar helpers
// ---------------------------------------------------------------------------------------------
namespace mathf {
inline constexpr float kPi = 3.14159265358979323846f;
inline constexpr float kDeg2Rad = kPi / 180.0f;
inline constexpr float kRad2Deg = 180.0f / kPi;
inline constexpr float kEpsilon = 1.17549435e-38f;

inline float clamp(float v, float lo, float hi) {
  return v < lo ? lo : (v > hi ? hi : v);
}
inline int clamp(int v, int lo, int hi) {
  return v < lo ? lo : (v > hi ? hi : v);
}
inline float clamp01(float v) {
  return clamp(v, 0.0f, 1.0f);
}
inline float lerp(float a, float b, float t) {
  return a + (b - a) * clamp01(t);
}
inline float lerpUnclamped(float a, float b, float t) {
  return a + (b - a) * t;
}
// Where v lies between a and b, in [0, 1]; 0 when a == b.
float inverseLerp(float a, float b, float v);
// Moves current towards target by at most maxDelta, never overshooting.
float moveTowards(float current, float target, float maxDelta);
// The shortest signed difference target - current in degrees, in (-180, 180].
float deltaAngle(float current, float target);
// Wraps t into [0, length).
float repeat(float t, float length);
float pingPong(float t, float length);
float lerpAngle(float a, float b, float t);
float moveTowardsAngle(float current, float target, float maxDelta);
float smoothStep(float from, float to, float t);
// Critically damped spring towards target. `velocity` is the caller's state [units/s];
// smoothTime [s] is roughly the time to reach the target; dt [s] the step.
float smoothDamp(float current, float target, float& velocity, float smoothTime, float dt,
                 float maxSpeed = INFINITY);
// As smoothDamp, the shorter way round in degrees.
float smoothDampAngle(float current, float target, float& velocity, float smoothTime, float dt,
                      float maxSpeed = INFINITY);
inline bool approximately(float a, float b) {
  return std::fabs(b - a) <
         std::max(1e-6f * std::max(std::fabs(a), std::fabs(b)), 1.1920929e-7f * 8);
}
inline bool isFinite(float v) {
  return std::isfinite(v);
}
}  // namespace mathf

// ---------------------------------------------------------------------------------------------
// Vec2
// ---------------------------------------------------------------------------------------------
struct Vec2 {
  float x = 0, y = 0;
  constexpr Vec2() = default;
  constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}
  constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
  constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
  constexpr Vec2 operator-() const { return {-x, -y}; }
  constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
  constexpr Vec2 operator/(float s) const { return {x / s, y / s}; }
  Vec2& operator+=(Vec2 o) {
    x += o.x;
    y += o.y;
    return *this;
  }
  Vec2& operator-=(Vec2 o) {
    x -= o.x;
    y -= o.y;
    return *this;
  }
  Vec2& operator*=(float s) {
    x *= s;
    y *= s;
    return *this;
  }
  float length() const { return std::sqrt(x * x + y * y); }
  constexpr float sqrLength() const { return x * x + y * y; }
  Vec2 normalized() const;
  static constexpr float dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
  static float distance(Vec2 a, Vec2 b) { return (a - b).length(); }
  static Vec2 lerp(Vec2 a, Vec2 b, float t) {
    t = mathf::clamp01(t);
    return a + (b - a) * t;
  }
  static Vec2 moveTowards(Vec2 current, Vec2 target, float maxDelta);
  // Equal when the squared distance is below 1e-10.
  bool operator==(Vec2 o) const { return (*this - o).sqrLength() < 1e-10f; }
  bool isFinite() const { return std::isfinite(x) && std::isfinite(y); }
};
inline constexpr Vec2 operator*(float s, Vec2 v) {
  return v * s;
}

// ---------------------------------------------------------------------------------------------
// Vec3
// ---------------------------------------------------------------------------------------------
struct Vec3 {
  float x = 0, y = 0, z = 0;
  constexpr Vec3() = default;
  constexpr Vec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
  constexpr Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
  constexpr Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
  constexpr Vec3 operator-() const { return {-x, -y, -z}; }
  constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
  constexpr Vec3 operator/(float s) const { return {x / s, y / s, z / s}; }
  Vec3& operator+=(Vec3 o) {
    x += o.x;
    y += o.y;
    z += o.z;
    return *this;
  }
  Vec3& operator-=(Vec3 o) {
    x -= o.x;
    y -= o.y;
    z -= o.z;
    return *this;
  }
  Vec3& operator*=(float s) {
    x *= s;
    y *= s;
    z *= s;
    return *this;
  }
  Vec3& operator/=(float s) {
    x /= s;
    y /= s;
    z /= s;
    return *this;
  }
  float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
  float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
  float length() const { return std::sqrt(x * x + y * y + z * z); }
  constexpr float sqrLength() const { return x * x + y * y + z * z; }
  // Unit vector, or zero when the length is below 1e-5.
  Vec3 normalized() const;
  bool isFinite() const { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z); }
  // Equal when the squared distance is below 1e-10.
  bool operator==(Vec3 o) const { return (*this - o).sqrLength() < 1e-10f; }

  static constexpr Vec3 zero() { return {0, 0, 0}; }
  static constexpr Vec3 one() { return {1, 1, 1}; }
  static constexpr Vec3 up() { return {0, 1, 0}; }
  static constexpr Vec3 down() { return {0, -1, 0}; }
  static constexpr Vec3 right() { return {1, 0, 0}; }
  static constexpr Vec3 left() { return {-1, 0, 0}; }
  static constexpr Vec3 forward() { return {0, 0, 1}; }
  static constexpr Vec3 back() { return {0, 0, -1}; }

  static constexpr float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
  static constexpr Vec3 cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  }
  static constexpr Vec3 scale(Vec3 a, Vec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
  static float distance(Vec3 a, Vec3 b) { return (a - b).length(); }
  static Vec3 lerp(Vec3 a, Vec3 b, float t) { return lerpUnclamped(a, b, mathf::clamp01(t)); }
  static constexpr Vec3 lerpUnclamped(Vec3 a, Vec3 b, float t) { return a + (b - a) * t; }
  static Vec3 moveTowards(Vec3 current, Vec3 target, float maxDelta);
  // Unsigned angle between two directions [degrees], 0 when either is zero.
  static float angle(Vec3 from, Vec3 to);
  static Vec3 project(Vec3 v, Vec3 onNormal);
  static Vec3 projectOnPlane(Vec3 v, Vec3 planeNormal);
  static Vec3 min(Vec3 a, Vec3 b) {
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)};
  }
  static Vec3 max(Vec3 a, Vec3 b) {
    return {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)};
  }
  static Vec3 clampMagnitude(Vec3 v, float maxLength);
  // Spherical interpolation of directions (magnitudes interpolated linearly).
  static Vec3 slerp(Vec3 a, Vec3 b, float t);
  static Vec3 smoothDamp(Vec3 current, Vec3 target, Vec3& velocity, float smoothTime, float dt,
                         float maxSpeed = INFINITY);
};
inline constexpr Vec3 operator*(float s, Vec3 v) {
  return v * s;
}

// ---------------------------------------------------------------------------------------------
// Vec4 and Color
// ---------------------------------------------------------------------------------------------
struct Vec4 {
  float x = 0, y = 0, z = 0, w = 0;
  constexpr Vec4() = default;
  constexpr Vec4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
  constexpr Vec4(Vec3 v, float w_) : x(v.x), y(v.y), z(v.z), w(w_) {}
  constexpr Vec3 xyz() const { return {x, y, z}; }
  bool operator==(const Vec4& o) const {
    float dx = x - o.x, dy = y - o.y, dz = z - o.z, dw = w - o.w;
    return dx * dx + dy * dy + dz * dz + dw * dw < 1e-10f;
  }
};

// Linear RGBA in [0, 1] per channel (values outside are kept; drawing clamps).
struct Color {
  float r = 0, g = 0, b = 0, a = 1;
  constexpr Color() = default;
  constexpr Color(float r_, float g_, float b_, float a_ = 1) : r(r_), g(g_), b(b_), a(a_) {}
  static constexpr Color white() { return {1, 1, 1, 1}; }
  static constexpr Color black() { return {0, 0, 0, 1}; }
  static constexpr Color clear() { return {0, 0, 0, 0}; }
  static constexpr Color red() { return {1, 0, 0, 1}; }
  static constexpr Color green() { return {0, 1, 0, 1}; }
  static constexpr Color blue() { return {0, 0, 1, 1}; }
  static constexpr Color magenta() { return {1, 0, 1, 1}; }
  static constexpr Color rgb8(int r, int g, int b, int a = 255) {
    return {float(r) / 255.0f, float(g) / 255.0f, float(b) / 255.0f, float(a) / 255.0f};
  }
  static Color lerp(Color a, Color b, float t) {
    t = mathf::clamp01(t);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
            a.a + (b.a - a.a) * t};
  }
  constexpr Color operator*(Color o) const { return {r * o.r, g * o.g, b * o.b, a * o.a}; }
  bool operator==(const Color& o) const = default;
};

// ---------------------------------------------------------------------------------------------
// Quat: unit quaternion rotations
// ---------------------------------------------------------------------------------------------
struct Quat {
  float x = 0, y = 0, z = 0, w = 1;
  constexpr Quat() = default;
  constexpr Quat(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
  static constexpr Quat identity() { return {0, 0, 0, 1}; }

  // Rotation from Euler angles [degrees], applied Z, then X, then Y (world axes).
  static Quat euler(float xDeg, float yDeg, float zDeg);
  static Quat euler(Vec3 deg) { return euler(deg.x, deg.y, deg.z); }
  // Turn of angleDeg about axis (normalised here; identity for a zero axis).
  static Quat angleAxis(float angleDeg, Vec3 axis);
  // Rotation whose forward (+Z) is `forward` and whose up is as close to `up` as possible.
  // Identity for a zero forward.
  static Quat lookRotation(Vec3 forward, Vec3 up = Vec3::up());
  // Shortest rotation taking direction `from` onto `to`.
  static Quat fromToRotation(Vec3 from, Vec3 to);
  // Normalised linear interpolation (t clamped), the shorter way round.
  static Quat lerp(Quat a, Quat b, float t);
  // Spherical interpolation (t clamped), the shorter way round.
  static Quat slerp(Quat a, Quat b, float t);
  static Quat rotateTowards(Quat from, Quat to, float maxDegrees);
  static float dot(Quat a, Quat b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
  // Angle between two rotations [degrees].
  static float angle(Quat a, Quat b);

  // Euler angles [degrees], each in [0, 360), such that euler(result) gives this rotation.
  Vec3 eulerAngles() const;
  Quat normalized() const;
  constexpr Quat conjugate() const { return {-x, -y, -z, w}; }
  // Inverse of a unit quaternion.
  constexpr Quat inverse() const { return conjugate(); }
  constexpr Quat operator*(const Quat& q) const {
    return {w * q.x + x * q.w + y * q.z - z * q.y, w * q.y + y * q.w + z * q.x - x * q.z,
            w * q.z + z * q.w + x * q.y - y * q.x, w * q.w - x * q.x - y * q.y - z * q.z};
  }
  Vec3 operator*(Vec3 v) const;
  bool isFinite() const {
    return std::isfinite(x) && std::isfinite(y) && std::isfinite(z) && std::isfinite(w);
  }
  // Same rotation (q and -q are the same) within a small tolerance.
  bool operator==(const Quat& o) const { return std::fabs(dot(*this, o)) > 1.0f - 1e-6f; }
};

// ---------------------------------------------------------------------------------------------
// Mat4: column-major 4x4, column vectors (p' = M * p)
// ---------------------------------------------------------------------------------------------
struct Mat4 {
  float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  static Mat4 identity() { return {}; }
  float& at(int row, int col) { return m[col * 4 + row]; }
  float at(int row, int col) const { return m[col * 4 + row]; }
  Mat4 operator*(const Mat4& o) const;
  Vec4 operator*(Vec4 v) const;
  Vec3 multiplyPoint(Vec3 p) const;  // with perspective divide
  Vec3 multiplyPoint3x4(Vec3 p) const;
  Vec3 multiplyVector(Vec3 v) const;
  Mat4 inverse() const;
  Mat4 transposed() const;
  static Mat4 translate(Vec3 t);
  static Mat4 rotate(Quat q);
  static Mat4 scale(Vec3 s);
  static Mat4 trs(Vec3 t, Quat r, Vec3 s);
  // Left-handed perspective looking down +Z; depth mapped to [-1, 1] (GL clip space).
  static Mat4 perspective(float fovYDeg, float aspect, float zNear, float zFar);
  static Mat4 orthographic(float left, float right, float bottom, float top, float zNear,
                           float zFar);
};

}  // namespace engine
