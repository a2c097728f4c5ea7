// Axis-aligned boxes in world or local space (metres). A default box is the point at the origin, so the first
// encapsulate of a fresh box also takes in the origin: start from Bounds(firstPoint, {}) instead.
#pragma once

#include "platform/math/vector.h"

namespace pf {

struct Bounds {
    Vec3 center;
    Vec3 extents;  // half the size along each axis

    constexpr Bounds() = default;
    // Note: the second argument is the full size, not the extents.
    constexpr Bounds(Vec3 center_, Vec3 size) : center(center_), extents(size * 0.5f) {}
    static constexpr Bounds fromMinMax(Vec3 min, Vec3 max) { return {(min + max) * 0.5f, max - min}; }

    constexpr Vec3 size() const { return extents * 2.0f; }
    constexpr Vec3 min() const { return center - extents; }
    constexpr Vec3 max() const { return center + extents; }
    constexpr void setMinMax(Vec3 min, Vec3 max) {
        extents = (max - min) * 0.5f;
        center = min + extents;
    }

    constexpr void encapsulate(Vec3 p) { setMinMax(componentMin(min(), p), componentMax(max(), p)); }
    constexpr void encapsulate(const Bounds& b) {
        setMinMax(componentMin(min(), b.min()), componentMax(max(), b.max()));
    }
    // Grows the size (not the extents) by amount on every axis.
    constexpr void expand(float amount) { extents += Vec3{amount, amount, amount} * 0.5f; }

    // Faces count as inside.
    constexpr bool contains(Vec3 p) const {
        Vec3 lo = min(), hi = max();
        return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y && p.z >= lo.z && p.z <= hi.z;
    }
    // Boxes that touch intersect.
    constexpr bool intersects(const Bounds& b) const {
        Vec3 lo = min(), hi = max(), blo = b.min(), bhi = b.max();
        return lo.x <= bhi.x && hi.x >= blo.x && lo.y <= bhi.y && hi.y >= blo.y && lo.z <= bhi.z &&
               hi.z >= blo.z;
    }
    // The point of the box nearest to p (p itself when inside).
    constexpr Vec3 closestPoint(Vec3 p) const { return componentMax(min(), componentMin(max(), p)); }
    // Squared distance from p to the box; 0 inside.
    constexpr float sqrDistance(Vec3 p) const { return (p - closestPoint(p)).sqrLength(); }
    constexpr bool operator==(const Bounds&) const = default;
};

}  // namespace pf
