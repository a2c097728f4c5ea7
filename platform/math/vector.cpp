/*
 * Angles, stepping, projection, spherical interpolation and text for the vector types, all without
 * shared state. The angle, projection and slerp code tests for near-zero input before it needs a
 * direction, so no length of zero gets divided by. Angles are worked out in double and narrowed to
 * float last. signedAngle only puts a sign on angle(), and slerpUnclamped relies on perpendicular
 * for its axis when the inputs are opposite.
 */
#include "platform/math/vector.h"

#include <cstdio>

namespace pf {
namespace {

bool nearZero(Vec2 v) {
    return v.length() <= kNearZeroLength;
}
bool nearZero(Vec3 v) {
    return v.length() <= kNearZeroLength;
}

// Rotates unit u by phi radians about a unit axis perpendicular to it.
Vec3 turnPerpendicular(Vec3 u, Vec3 axis, double phi) {
    // Rodrigues' formula; its third term is zero because axis is perpendicular to u, so any other
    // axis gives a wrong result. Forward about up by pi/2 gives cross(up, forward), which is
    // right.
    return u * static_cast<float>(std::cos(phi)) + cross(axis, u) * static_cast<float>(std::sin(phi));
}

void appendOneDecimal(std::string& out, float v) {
    // The largest float takes 39 digits, so sign, point and decimal still fit.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.1f", static_cast<double>(v));
    const char* text = buf;
    // "-0.0" reads as a glitch in labels and logs: drop the sign of anything that rounds to zero.
    if (buf[0] == '-') {
        bool allZero = true;
        for (const char* p = buf + 1; *p; ++p)
            if (*p != '0' && *p != '.') allZero = false;
        if (allZero) ++text;
    }
    out += text;
}

}  // namespace

float angle(Vec2 from, Vec2 to) {
    if (nearZero(from) || nearZero(to)) return 0.0f;
    // c is the 2-D cross product and d the dot; taking |c| drops the turn's sense, which
    // signedAngle puts back.
    double c = static_cast<double>(from.x) * to.y - static_cast<double>(from.y) * to.x;
    double d = static_cast<double>(from.x) * to.x + static_cast<double>(from.y) * to.y;
    return static_cast<float>(std::atan2(std::fabs(c), d) * (180.0 / 3.14159265358979323846));
}

float signedAngle(Vec2 from, Vec2 to) {
    float a = angle(from, to);
    return from.x * to.y - from.y * to.x < 0.0f ? -a : a;
}

Vec2 moveTowards(Vec2 current, Vec2 target, float maxDistance) {
    Vec2 d = target - current;
    float sq = d.sqrLength();
    // Equal points must return here, or the division below is 0 / 0. A negative maxDistance skips
    // the reach test and steps away: from (0, 0) to (3, 4), 2 gives (1.2, 1.6) and -2 gives (-1.2,
    // -1.6).
    if (sq == 0.0f || (maxDistance >= 0.0f && sq <= maxDistance * maxDistance)) return target;
    return current + d / std::sqrt(sq) * maxDistance;
}

Vec2 clampMagnitude(Vec2 v, float maxLength) {
    if (maxLength < 0.0f) maxLength = 0.0f;
    float sq = v.sqrLength();
    // Comparing squares spares the root for short vectors; past this line sq is above zero, so the
    // division holds.
    if (sq <= maxLength * maxLength) return v;
    return v * (maxLength / std::sqrt(sq));
}

float angle(Vec3 from, Vec3 to) {
    if (nearZero(from) || nearZero(to)) return 0.0f;
    // atan2 of |cross| and dot stays accurate near 0 and 180, where acos of the dot loses digits.
    double ax = from.x, ay = from.y, az = from.z, bx = to.x, by = to.y, bz = to.z;
    double cx = ay * bz - az * by, cy = az * bx - ax * bz, cz = ax * by - ay * bx;
    double s = std::sqrt(cx * cx + cy * cy + cz * cz);
    double c = ax * bx + ay * by + az * bz;
    return static_cast<float>(std::atan2(s, c) * (180.0 / 3.14159265358979323846));
}

float signedAngle(Vec3 from, Vec3 to, Vec3 axis) {
    float a = angle(from, to);
    // Parallel or opposite vectors have a zero cross product and keep the positive sign, so a half
    // turn reads 180.
    return dot(axis, cross(from, to)) < 0.0f ? -a : a;
}

Vec3 perpendicular(Vec3 v) {
    float ax = std::fabs(v.x), ay = std::fabs(v.y), az = std::fabs(v.z);
    // The axis of the smallest component is far from parallel to v, so the cross product can't
    // vanish for a usable v. Forward ties on x and y, takes right, and gives up.
    Vec3 e = (ax <= ay && ax <= az) ? Vec3::right() : (ay <= az ? Vec3::up() : Vec3::forward());
    return cross(v, e).normalized();
}

Vec3 slerpUnclamped(Vec3 a, Vec3 b, float t) {
    // The ends return the inputs exactly, free of rounding from the trigonometry.
    if (t == 0.0f) return a;
    if (t == 1.0f) return b;
    float la = a.length(), lb = b.length();
    if (la <= kNearZeroLength || lb <= kNearZeroLength) return lerpUnclamped(a, b, t);
    Vec3 da = a / la, db = b / lb;
    float len = lerpUnclamped(la, lb, t);
    Vec3 c = cross(da, db);
    double s = c.length();
    double cosine = dot(da, db);
    // With so short a cross product the turn axis would be mostly rounding noise; the sign of the
    // cosine tells parallel from opposite.
    if (s < 1e-6) {
        if (cosine > 0.0) return lerpUnclamped(a, b, t);
        return turnPerpendicular(da, perpendicular(da), 3.14159265358979323846 * t) * len;
    }
    Vec3 axis = c / static_cast<float>(s);
    // Angle and length both scale with t: from (2, 0, 0) to (0, 0, 4), t = 0.5 turns 45 degrees at
    // length 3.
    return turnPerpendicular(da, axis, std::atan2(s, cosine) * t) * len;
}

Vec3 project(Vec3 v, Vec3 onNormal) {
    float sq = onNormal.sqrLength();
    if (sq <= kNearZeroLength * kNearZeroLength) return {};
    // Dividing by the squared length normalises onNormal twice, once for the dot and once for the
    // direction, without a root: (3, 4, 0) on (0, 2, 0) is 8 / 4 = 2 times it, (0, 4, 0).
    return onNormal * (dot(v, onNormal) / sq);
}

Vec3 clampMagnitude(Vec3 v, float maxLength) {
    if (maxLength < 0.0f) maxLength = 0.0f;
    float sq = v.sqrLength();
    if (sq <= maxLength * maxLength) return v;
    return v * (maxLength / std::sqrt(sq));
}

Vec3 moveTowards(Vec3 current, Vec3 target, float maxDistance) {
    Vec3 d = target - current;
    float sq = d.sqrLength();
    if (sq == 0.0f || (maxDistance >= 0.0f && sq <= maxDistance * maxDistance)) return target;
    return current + d / std::sqrt(sq) * maxDistance;
}

std::string toString(Vec2 v) {
    std::string s = "(";
    appendOneDecimal(s, v.x);
    s += ", ";
    appendOneDecimal(s, v.y);
    return s + ")";
}

std::string toString(Vec3 v) {
    std::string s = "(";
    appendOneDecimal(s, v.x);
    s += ", ";
    appendOneDecimal(s, v.y);
    s += ", ";
    appendOneDecimal(s, v.z);
    return s + ")";
}

std::string toString(Vec4 v) {
    std::string s = "(";
    appendOneDecimal(s, v.x);
    s += ", ";
    appendOneDecimal(s, v.y);
    s += ", ";
    appendOneDecimal(s, v.z);
    s += ", ";
    appendOneDecimal(s, v.w);
    return s + ")";
}

}  // namespace pf
