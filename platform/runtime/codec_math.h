// JSON forms of the math types: vectors and colours as arrays, rotations as [x, y, z, w] (or euler degrees
// [x, y, z] when read), curves as {"keys": [[time, value, inTangent, outTangent], ...]}.
#pragma once

#include "platform/math/bounds.h"
#include "platform/math/color.h"
#include "platform/math/curve.h"
#include "platform/math/quat.h"
#include "platform/math/rect.h"
#include "platform/math/vector.h"
#include "platform/runtime/codec.h"

namespace pf {

// Reads n (min..max) numbers of an array; false with the error set otherwise.
bool readFloats(const Json& j, float* out, size_t minCount, size_t maxCount, ReadCtx& c,
                size_t* count = nullptr);
// `v` must point at n or more floats. Non-finite elements become strings, which readFloats accepts
// back; n of 0 gives an empty array.
Json writeFloats(const float* v, size_t n);

// Exactly two numbers are required. Reading into a local array first keeps `v` unchanged when an
// element is bad.
template <>
struct Codec<Vec2> {
    static Json write(const Vec2& v, WriteCtx&) {
        const float f[] = {v.x, v.y};
        return writeFloats(f, 2);
    }
    static bool read(const Json& j, Vec2& v, ReadCtx& c) {
        float f[2];
        if (!readFloats(j, f, 2, 2, c)) return false;
        v = {f[0], f[1]};
        return true;
    }
};
// Also used for the centre and size of Bounds, so both of those need exactly three numbers.
template <>
struct Codec<Vec3> {
    static Json write(const Vec3& v, WriteCtx&) {
        const float f[] = {v.x, v.y, v.z};
        return writeFloats(f, 3);
    }
    static bool read(const Json& j, Vec3& v, ReadCtx& c) {
        float f[3];
        if (!readFloats(j, f, 3, 3, c)) return false;
        v = {f[0], f[1], f[2]};
        return true;
    }
};
// Has no default for w: an array of three is refused, unlike for Color.
template <>
struct Codec<Vec4> {
    static Json write(const Vec4& v, WriteCtx&) {
        const float f[] = {v.x, v.y, v.z, v.w};
        return writeFloats(f, 4);
    }
    static bool read(const Json& j, Vec4& v, ReadCtx& c) {
        float f[4];
        if (!readFloats(j, f, 4, 4, c)) return false;
        v = {f[0], f[1], f[2], f[3]};
        return true;
    }
};
template <>
struct Codec<Quat> {
    // All four parts must be written, since an array of three would be read back as euler angles.
    static Json write(const Quat& q, WriteCtx&) {
        const float f[] = {q.x, q.y, q.z, q.w};
        return writeFloats(f, 4);
    }
    static bool read(const Json& j, Quat& q, ReadCtx& c);
};
template <>
struct Codec<Color> {
    static Json write(const Color& v, WriteCtx&) {
        const float f[] = {v.r, v.g, v.b, v.a};
        return writeFloats(f, 4);
    }
    static bool read(const Json& j, Color& v, ReadCtx& c) {
        // The preset 1 is the alpha used when only three numbers are given: [1, 0.5, 0] reads as
        // an opaque colour. The other presets are always overwritten on success.
        float f[4] = {0, 0, 0, 1};
        if (!readFloats(j, f, 3, 4, c)) return false;
        v = {f[0], f[1], f[2], f[3]};
        return true;
    }
};
// The order x, y, width, height must stay the same in write and read, because the array has no
// names to tell them apart.
template <>
struct Codec<Rect> {
    static Json write(const Rect& v, WriteCtx&) {
        const float f[] = {v.x, v.y, v.width, v.height};
        return writeFloats(f, 4);
    }
    static bool read(const Json& j, Rect& v, ReadCtx& c) {
        float f[4];
        if (!readFloats(j, f, 4, 4, c)) return false;
        v = {f[0], f[1], f[2], f[3]};
        return true;
    }
};
// An object with "center" and "size"; both are required when reading.
template <>
struct Codec<Bounds> {
    static Json write(const Bounds& v, WriteCtx& c);
    static bool read(const Json& j, Bounds& v, ReadCtx& c);
};
// Reading replaces the whole curve; keys are not merged into the old ones.
template <>
struct Codec<Curve> {
    static Json write(const Curve& v, WriteCtx& c);
    static bool read(const Json& j, Curve& v, ReadCtx& c);
};

}  // namespace pf
