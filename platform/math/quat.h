// Unit quaternions. Products compose left to right as rotations apply: (a * b) rotates by b, then by a.
// Angles are in degrees. Euler angles (x pitch, y yaw, z roll) apply roll first, then pitch, then yaw:
// euler(x, y, z) == angleAxis(y, up) * angleAxis(x, right) * angleAxis(z, forward). In the left-handed frame
// a positive yaw turns forward toward right, a positive pitch turns the nose down, a positive roll turns
// right toward up.
#pragma once

#include <string>

#include "platform/math/vector.h"

namespace pf {

struct Quat {
    float x = 0, y = 0, z = 0, w = 1;
    constexpr Quat() = default;
    constexpr Quat(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    static constexpr Quat identity() { return {0, 0, 0, 1}; }

    constexpr Quat operator*(Quat b) const {
        return {w * b.x + x * b.w + y * b.z - z * b.y, w * b.y + y * b.w + z * b.x - x * b.z,
                w * b.z + z * b.w + x * b.y - y * b.x, w * b.w - x * b.x - y * b.y - z * b.z};
    }
    constexpr Vec3 operator*(Vec3 v) const {
        // v' = v + 2w(q x v) + 2 q x (q x v)
        Vec3 q{x, y, z};
        Vec3 t = cross(q, v) * 2.0f;
        return v + t * w + cross(q, t);
    }
    constexpr Quat conjugate() const { return {-x, -y, -z, w}; }
    constexpr bool operator==(const Quat&) const = default;

    // Rotation from euler angles in degrees (see the top of this file for the order).
    static Quat euler(float xDeg, float yDeg, float zDeg);
    static Quat euler(Vec3 degrees) { return euler(degrees.x, degrees.y, degrees.z); }
    // Rotation of `degrees` about axis (need not be unit); identity for a (near-)zero axis.
    static Quat angleAxis(float degrees, Vec3 axis);
    // Rotation whose forward is `forward` and whose up lies in the plane of forward and `up`. A zero forward
    // gives the identity (logged once); a forward parallel to up (or a zero up) gives the shortest turn from
    // Vec3::forward() to it.
    static Quat lookRotation(Vec3 forward, Vec3 up = Vec3::up());
    // Shortest rotation taking the direction of `from` to that of `to`. Opposite directions turn 180 degrees
    // about perpendicular(from); a (near-)zero input gives the identity.
    static Quat fromToRotation(Vec3 from, Vec3 to);

    // Euler angles in degrees: x in [0, 90] or [270, 360), y and z in [0, 360). At the pitch singularity
    // (x of 90 or 270, within about 0.06 degrees) z reads 0 and the whole turn about the vertical goes to y.
    Vec3 eulerAngles() const;
    // Angle in [0, 180] degrees and unit axis; the identity reads as 0 about Vec3::right().
    void toAngleAxis(float& degrees, Vec3& axis) const;

    constexpr float sqrLength() const { return x * x + y * y + z * z + w * w; }
    float length() const { return std::sqrt(sqrLength()); }
    // Unit quaternion; identity for a zero one.
    Quat normalized() const;
    // Conjugate over squared length (the conjugate for a unit quaternion); identity for a zero one.
    constexpr Quat inverse() const {
        float n = sqrLength();
        if (n == 0.0f) return identity();
        return {-x / n, -y / n, -z / n, w / n};
    }

    constexpr Vec3 forward() const { return *this * Vec3::forward(); }
    constexpr Vec3 right() const { return *this * Vec3::right(); }
    constexpr Vec3 up() const { return *this * Vec3::up(); }
};

constexpr float dot(Quat a, Quat b) {
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}
// Angle in [0, 180] degrees of the rotation taking a to b.
float angle(Quat a, Quat b);
// Constant-rate interpolation along the shorter arc; the result is unit.
Quat slerpUnclamped(Quat a, Quat b, float t);
inline Quat slerp(Quat a, Quat b, float t) {
    return slerpUnclamped(a, b, clamp01(t));
}
// Normalised linear blend along the shorter arc: cheaper than slerp, not constant rate.
Quat lerpUnclamped(Quat a, Quat b, float t);
inline Quat lerp(Quat a, Quat b, float t) {
    return lerpUnclamped(a, b, clamp01(t));
}
// Turns from toward to by at most maxDegrees (landing on to when within reach); a negative step turns away.
Quat rotateTowards(Quat from, Quat to, float maxDegrees);

// "(x, y, z, w)" with one decimal each, like toString(Vec3).
std::string toString(Quat q);

}  // namespace pf
