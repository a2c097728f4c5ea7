/*
 * Keeps keys sorted by time and blends the two keys around a requested time. The constructor
 * sorts, addKey inserts at the sorted place and moveKey goes through addKey, so evaluate can use a
 * binary search without checking the order.
 */
#include "platform/math/curve.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "platform/base/log.h"

namespace pf {
namespace {
bool earlier(const Keyframe& a, const Keyframe& b) {
    return a.time < b.time;
}
}  // namespace

Curve::Curve(std::vector<Keyframe> keys) : keys_(std::move(keys)) {
    std::stable_sort(keys_.begin(), keys_.end(), earlier);
}

Curve Curve::linear(float t0, float v0, float t1, float v1) {
    // Equal times would divide by zero; the slope is unused then, as evaluate never lands inside a
    // segment of no length.
    float slope = t0 == t1 ? 0.0f : (v1 - v0) / (t1 - t0);
    return Curve({{t0, v0, slope, slope}, {t1, v1, slope, slope}});
}

Curve Curve::easeInOut(float t0, float v0, float t1, float v1) {
    return Curve({{t0, v0, 0, 0}, {t1, v1, 0, 0}});
}

Curve Curve::constant(float v) {
    return Curve({{0, v, 0, 0}, {1, v, 0, 0}});
}

float Curve::evaluate(float time) const {
    if (keys_.empty()) return 0.0f;
    if (std::isnan(time)) return std::numeric_limits<float>::quiet_NaN();
    if (time < keys_.front().time) return keys_.front().value;
    if (time >= keys_.back().time) return keys_.back().value;
    // First key after time; the one before it starts the segment, so a jump (equal times) takes the later
    // key.
    auto next = std::upper_bound(keys_.begin(), keys_.end(), time,
                                 [](float t, const Keyframe& k) { return t < k.time; });
    // The two end tests above leave front.time <= time < back.time, so next is neither begin nor
    // end and dt is above 0.
    const Keyframe& k1 = *next;
    const Keyframe& k0 = *(next - 1);
    if (std::isinf(k0.outTangent) || std::isinf(k1.inTangent)) return k0.value;
    float dt = k1.time - k0.time;
    float s = (time - k0.time) / dt;
    float s2 = s * s, s3 = s2 * s;
    // Tangents are slopes per input unit while s runs 0..1, hence the factor dt below. With flat
    // tangents from 0 to 10, s = 0.25 gives h01 = 0.15625 and a value of 1.5625.
    float h00 = 2 * s3 - 3 * s2 + 1, h10 = s3 - 2 * s2 + s, h01 = -2 * s3 + 3 * s2, h11 = s3 - s2;
    return h00 * k0.value + h10 * dt * k0.outTangent + h01 * k1.value + h11 * dt * k1.inTangent;
}

std::size_t Curve::addKey(Keyframe key) {
    auto at = std::upper_bound(keys_.begin(), keys_.end(), key, earlier);
    auto inserted = keys_.insert(at, key);
    return static_cast<std::size_t>(inserted - keys_.begin());
}

std::size_t Curve::moveKey(std::size_t index, Keyframe key) {
    if (index >= keys_.size()) {
        logGuard("curve key " + std::to_string(index) + " out of range (" + std::to_string(keys_.size()) +
                 " keys)");
        return keys_.size();
    }
    // Erasing first makes the returned index count without the old key: with times 0, 1, 2, moving
    // key 0 to 1.5 returns 1.
    keys_.erase(keys_.begin() + static_cast<std::ptrdiff_t>(index));
    return addKey(key);
}

void Curve::removeKey(std::size_t index) {
    if (index >= keys_.size()) {
        logGuard("curve key " + std::to_string(index) + " out of range (" + std::to_string(keys_.size()) +
                 " keys)");
        return;
    }
    keys_.erase(keys_.begin() + static_cast<std::ptrdiff_t>(index));
}

}  // namespace pf
