// Vectors in the game's frame: left-handed, y up, z forward, x right. Units are the caller's (usually
// metres). Angles are in degrees. A vector shorter than kNearZeroLength has no direction: normalising it
// gives zero and angles involving it are 0.
//
// Contents: Vec2 and its helpers; Vec3 and its helpers; Vec4; text forms.
#pragma once

#include <cmath>
#include <string>

#include "platform/math/scalar.h"

namespace pf {

struct Vec2 {
    float x = 0, y = 0;
    constexpr Vec2() = default;
    constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}
    constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
    constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
    constexpr Vec2 operator-() const { return {-x, -y}; }
    constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
    constexpr Vec2 operator/(float s) const { return {x / s, y / s}; }
    constexpr Vec2& operator+=(Vec2 o) {
        x += o.x;
        y += o.y;
        return *this;
    }
    constexpr Vec2& operator-=(Vec2 o) {
        x -= o.x;
        y -= o.y;
        return *this;
    }
    constexpr Vec2& operator*=(float s) {
        x *= s;
        y *= s;
        return *this;
    }
    constexpr Vec2& operator/=(float s) {
        x /= s;
        y /= s;
        return *this;
    }
    constexpr bool operator==(const Vec2&) const = default;
    float length() const { return std::sqrt(x * x + y * y); }
    constexpr float sqrLength() const { return x * x + y * y; }
    // Unit vector, or zero for a (near-)zero vector.
    Vec2 normalized() const {
        float len = length();
        return len > kNearZeroLength ? Vec2{x / len, y / len} : Vec2{};
    }
    constexpr float& operator[](int i) { return i == 0 ? x : y; }
    constexpr float operator[](int i) const { return i == 0 ? x : y; }

    static constexpr Vec2 zero() { return {0, 0}; }
    static constexpr Vec2 one() { return {1, 1}; }
    static constexpr Vec2 up() { return {0, 1}; }
    static constexpr Vec2 down() { return {0, -1}; }
    static constexpr Vec2 right() { return {1, 0}; }
    static constexpr Vec2 left() { return {-1, 0}; }
};
constexpr Vec2 operator*(float s, Vec2 v) {
    return v * s;
}
constexpr float dot(Vec2 a, Vec2 b) {
    return a.x * b.x + a.y * b.y;
}
constexpr Vec2 scale(Vec2 a, Vec2 b) {
    return {a.x * b.x, a.y * b.y};
}
inline float distance(Vec2 a, Vec2 b) {
    return (a - b).length();
}
// Unsigned angle in [0, 180] degrees; 0 when either vector is (near) zero.
float angle(Vec2 from, Vec2 to);
// As angle(), positive when turning from +x toward +y (counterclockwise with y up).
float signedAngle(Vec2 from, Vec2 to);
constexpr Vec2 lerpUnclamped(Vec2 a, Vec2 b, float t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}
constexpr Vec2 lerp(Vec2 a, Vec2 b, float t) {
    return lerpUnclamped(a, b, clamp01(t));
}
// Steps toward target by at most maxDistance.
Vec2 moveTowards(Vec2 current, Vec2 target, float maxDistance);
Vec2 clampMagnitude(Vec2 v, float maxLength);
constexpr Vec2 componentMin(Vec2 a, Vec2 b) {
    return {a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y};
}
constexpr Vec2 componentMax(Vec2 a, Vec2 b) {
    return {a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y};
}

struct Vec3 {
    float x = 0, y = 0, z = 0;
    constexpr Vec3() = default;
    constexpr Vec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    constexpr Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Vec3 operator-() const { return {-x, -y, -z}; }
    constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr Vec3 operator/(float s) const { return {x / s, y / s, z / s}; }
    constexpr Vec3& operator+=(Vec3 o) {
        x += o.x;
        y += o.y;
        z += o.z;
        return *this;
    }
    constexpr Vec3& operator-=(Vec3 o) {
        x -= o.x;
        y -= o.y;
        z -= o.z;
        return *this;
    }
    constexpr Vec3& operator*=(float s) {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    constexpr Vec3& operator/=(float s) {
        x /= s;
        y /= s;
        z /= s;
        return *this;
    }
    constexpr bool operator==(const Vec3&) const = default;
    float length() const { return std::sqrt(x * x + y * y + z * z); }
    constexpr float sqrLength() const { return x * x + y * y + z * z; }
    // Unit vector, or zero for a (near-)zero vector.
    Vec3 normalized() const {
        float len = length();
        return len > kNearZeroLength ? Vec3{x / len, y / len, z / len} : Vec3{};
    }
    // 0 is x, 1 is y, anything else z.
    constexpr float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
    constexpr float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }

    static constexpr Vec3 zero() { return {0, 0, 0}; }
    static constexpr Vec3 one() { return {1, 1, 1}; }
    static constexpr Vec3 up() { return {0, 1, 0}; }
    static constexpr Vec3 down() { return {0, -1, 0}; }
    static constexpr Vec3 forward() { return {0, 0, 1}; }
    static constexpr Vec3 back() { return {0, 0, -1}; }
    static constexpr Vec3 right() { return {1, 0, 0}; }
    static constexpr Vec3 left() { return {-1, 0, 0}; }
};
constexpr Vec3 operator*(float s, Vec3 v) {
    return v * s;
}
constexpr float dot(Vec3 a, Vec3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
// With the left-handed frame, cross(right, up) == forward and cross(up, forward) == right.
constexpr Vec3 cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// Component-wise product (scales).
constexpr Vec3 scale(Vec3 a, Vec3 b) {
    return {a.x * b.x, a.y * b.y, a.z * b.z};
}

inline float distance(Vec3 a, Vec3 b) {
    return (a - b).length();
}
// Distance on the ground plane (y ignored).
inline float horizontalDistance(Vec3 a, Vec3 b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.z - b.z) * (a.z - b.z));
}
// Unsigned angle in [0, 180] degrees; 0 when either vector is (near) zero.
float angle(Vec3 from, Vec3 to);
// angle() signed by the turn's sense about axis: positive when the turn from `from` to `to` is a positive
// rotation about axis (so signedAngle(forward, right, up) == 90, like a positive yaw).
float signedAngle(Vec3 from, Vec3 to, Vec3 axis);
constexpr Vec3 lerpUnclamped(Vec3 a, Vec3 b, float t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}
constexpr Vec3 lerp(Vec3 a, Vec3 b, float t) {
    return lerpUnclamped(a, b, clamp01(t));
}
// Spherical interpolation: the direction turns at constant rate while the length goes linearly from |a| to
// |b|. Parallel inputs interpolate linearly; anti-parallel ones turn about an axis perpendicular to a (chosen
// as in Quat::fromToRotation); a (near-)zero input falls back to the linear lerp.
Vec3 slerpUnclamped(Vec3 a, Vec3 b, float t);
inline Vec3 slerp(Vec3 a, Vec3 b, float t) {
    return slerpUnclamped(a, b, clamp01(t));
}
// Component of v along onNormal (which need not be unit); zero for a zero onNormal.
Vec3 project(Vec3 v, Vec3 onNormal);
// v with its component along planeNormal removed.
inline Vec3 projectOnPlane(Vec3 v, Vec3 planeNormal) {
    return v - project(v, planeNormal);
}
// The point of the line through linePoint along lineDirection (which need not be unit) nearest to point;
// linePoint itself for a zero direction.
inline Vec3 projectOnLine(Vec3 point, Vec3 linePoint, Vec3 lineDirection) {
    return linePoint + project(point - linePoint, lineDirection);
}
// Mirror of direction in the plane of a unit normal.
constexpr Vec3 reflect(Vec3 direction, Vec3 unitNormal) {
    return direction - unitNormal * (2.0f * dot(unitNormal, direction));
}
// v shortened to maxLength if longer.
Vec3 clampMagnitude(Vec3 v, float maxLength);
// Steps toward target by at most maxDistance; lands on target when within reach.
Vec3 moveTowards(Vec3 current, Vec3 target, float maxDistance);
constexpr Vec3 componentMin(Vec3 a, Vec3 b) {
    return {a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y, a.z < b.z ? a.z : b.z};
}
constexpr Vec3 componentMax(Vec3 a, Vec3 b) {
    return {a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y, a.z > b.z ? a.z : b.z};
}
// A unit vector perpendicular to v: v crossed with the axis of v's smallest component (the first one on
// ties). Zero for a zero v.
Vec3 perpendicular(Vec3 v);

struct Vec4 {
    float x = 0, y = 0, z = 0, w = 0;
    constexpr Vec4() = default;
    constexpr Vec4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    constexpr Vec4(Vec3 v, float w_) : x(v.x), y(v.y), z(v.z), w(w_) {}
    constexpr bool operator==(const Vec4&) const = default;
    constexpr Vec4 operator+(Vec4 o) const { return {x + o.x, y + o.y, z + o.z, w + o.w}; }
    constexpr Vec4 operator-(Vec4 o) const { return {x - o.x, y - o.y, z - o.z, w - o.w}; }
    constexpr Vec4 operator-() const { return {-x, -y, -z, -w}; }
    constexpr Vec4 operator*(float s) const { return {x * s, y * s, z * s, w * s}; }
    constexpr Vec4 operator/(float s) const { return {x / s, y / s, z / s, w / s}; }
    constexpr Vec3 xyz() const { return {x, y, z}; }
    float length() const { return std::sqrt(x * x + y * y + z * z + w * w); }
    constexpr float sqrLength() const { return x * x + y * y + z * z + w * w; }
    constexpr float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }
    constexpr float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }
};
constexpr Vec4 operator*(float s, Vec4 v) {
    return v * s;
}
constexpr float dot(Vec4 a, Vec4 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}
constexpr Vec4 lerpUnclamped(Vec4 a, Vec4 b, float t) {
    return a + (b - a) * t;
}
constexpr Vec4 lerp(Vec4 a, Vec4 b, float t) {
    return lerpUnclamped(a, b, clamp01(t));
}

// "(1.0, -2.5, 0.0)": one decimal each, ", " between; a value that rounds to zero prints "0.0", never "-0.0".
std::string toString(Vec2 v);
std::string toString(Vec3 v);
std::string toString(Vec4 v);

}  // namespace pf
