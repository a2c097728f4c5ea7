// A half-line in world space (metres), as camera picking returns it.
#pragma once

#include "platform/math/vector.h"

namespace pf {

struct Ray {
    Vec3 origin;
    Vec3 direction;  // unit length

    constexpr Ray() = default;
    // The direction is normalised here, so callers may pass any non-zero vector.
    Ray(Vec3 origin_, Vec3 direction_) : origin(origin_), direction(direction_.normalized()) {}
    constexpr Vec3 getPoint(float distance) const { return origin + direction * distance; }
};

}  // namespace pf
