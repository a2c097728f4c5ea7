// Scalar helpers the game uses on floats and ints. Angles are in degrees. IEEE semantics hold throughout:
// a float division by zero gives inf or NaN, and nothing here hides that.
#pragma once

#include <cmath>
#include <concepts>
#include <limits>
#include <source_location>

namespace pf {

inline constexpr float kPi = 3.14159265358979323846f;
inline constexpr float kDegToRad = kPi / 180.0f;
inline constexpr float kRadToDeg = 180.0f / kPi;
// Vectors shorter than this (metres, or whatever the caller's unit is) count as zero when a direction is
// needed.
inline constexpr float kNearZeroLength = 1e-5f;
inline constexpr float kInfinity = std::numeric_limits<float>::infinity();

constexpr float radians(float degrees) {
    return degrees * kDegToRad;
}
constexpr float degrees(float radians) {
    return radians * kRadToDeg;
}

constexpr float clamp(float v, float lo, float hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}
// Integers stay integers only when all three are the same integer type, so clamp(speed, 0, 1) on a float
// picks the float form instead of being ambiguous.
template <std::integral I>
constexpr I clamp(I v, I lo, I hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}
constexpr float clamp01(float v) {
    return clamp(v, 0.0f, 1.0f);
}

constexpr float lerpUnclamped(float a, float b, float t) {
    return a + (b - a) * t;
}
constexpr float lerp(float a, float b, float t) {
    return lerpUnclamped(a, b, clamp01(t));
}

// Where v lies between a and b, clamped to [0, 1]; 0 when a == b.
constexpr float inverseLerp(float a, float b, float v) {
    return a == b ? 0.0f : clamp01((v - a) / (b - a));
}

// 1 for zero and positive values (and -0), -1 for negative ones.
constexpr float sign(float v) {
    return v >= 0.0f ? 1.0f : -1.0f;
}

// t wrapped into [0, length].
inline float repeat(float t, float length) {
    return clamp(t - std::floor(t / length) * length, 0.0f, length);
}

// Triangle wave: rises from 0 to length over [0, length], falls back to 0 over [length, 2 length].
inline float pingPong(float t, float length) {
    t = repeat(t, length * 2.0f);
    return length - std::fabs(t - length);
}

// Angle wrapped into [0, 360).
inline float wrap360(float degrees) {
    float r = std::fmod(degrees, 360.0f);
    if (r < 0.0f) r += 360.0f;
    // A tiny negative input plus 360 can round to 360 itself; -0 becomes +0.
    if (r >= 360.0f || r == 0.0f) r = 0.0f;
    return r;
}

// Shortest signed difference target - current, in [-180, 180].
inline float deltaAngle(float current, float target) {
    float d = repeat(target - current, 360.0f);
    if (d > 180.0f) d -= 360.0f;
    return d;
}

// Interpolates along the shorter arc; the result is not wrapped (lerpAngle(350, 10, 0.5) == 360).
inline float lerpAngle(float a, float b, float t) {
    return a + deltaAngle(a, b) * clamp01(t);
}

// Steps toward target by at most maxDelta; a negative maxDelta moves away.
inline float moveTowards(float current, float target, float maxDelta) {
    if (std::fabs(target - current) <= maxDelta) return target;
    return current + sign(target - current) * maxDelta;
}

// Like moveTowards, along the shorter arc; lands exactly on target (unwrapped) when within maxDelta.
inline float moveTowardsAngle(float current, float target, float maxDelta) {
    float d = deltaAngle(current, target);
    if (-maxDelta < d && d < maxDelta) return target;
    return moveTowards(current, current + d, maxDelta);
}

// Equal within a relative 1e-6; near zero only denormal-sized differences pass, so tiny but real values
// (a lean of 1e-7 degrees) do not count as zero.
inline bool approximately(float a, float b) {
    float scale = std::fmax(std::fabs(a), std::fabs(b));
    return std::fabs(b - a) < std::fmax(1e-6f * scale, 8.0f * std::numeric_limits<float>::denorm_min());
}

namespace detail {
// Saturating float -> int: NaN gives 0, out-of-range values the nearest int limit (no undefined behaviour).
inline int saturateToInt(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return std::numeric_limits<int>::max();
    if (v <= -2147483648.0) return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}
}  // namespace detail

// Nearest integer, halves to the even neighbour (0.5 -> 0, 1.5 -> 2, -2.5 -> -2). Independent of the
// floating-point rounding mode.
inline float roundHalfEven(float v) {
    double d = v;
    double fl = std::floor(d);
    double diff = d - fl;
    if (diff < 0.5) return static_cast<float>(fl);
    if (diff > 0.5) return static_cast<float>(fl + 1.0);
    return static_cast<float>(std::fmod(fl, 2.0) == 0.0 ? fl : fl + 1.0);
}
inline int roundToInt(float v) {
    return detail::saturateToInt(roundHalfEven(v));
}
inline int floorToInt(float v) {
    return detail::saturateToInt(std::floor(static_cast<double>(v)));
}
inline int ceilToInt(float v) {
    return detail::saturateToInt(std::ceil(static_cast<double>(v)));
}
inline int truncToInt(float v) {
    return detail::saturateToInt(std::trunc(static_cast<double>(v)));
}

// a / b rounded toward zero; a zero divisor logs one warning (with the caller's file and line) and gives 0,
// INT_MIN / -1 logs and saturates to INT_MAX instead of overflowing.
int checkedDiv(int a, int b, std::source_location where = std::source_location::current());

}  // namespace pf
