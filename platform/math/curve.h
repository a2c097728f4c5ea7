// Keyframed float curves (engine torque by speed, friction by slip, fades by time): cubic Hermite segments
// between keys, held flat at the end values outside the keys' time range.
#pragma once

#include <cstddef>
#include <vector>

namespace pf {

struct Keyframe {
    float time = 0;       // in the curve's input unit (seconds, km/h, slip, ...)
    float value = 0;      // in the curve's output unit
    float inTangent = 0;  // slope arriving at the key: output units per input unit
    float outTangent =
        0;  // slope leaving the key; an infinite out (or next in) tangent holds the value (a step)
    constexpr bool operator==(const Keyframe&) const = default;
};

class Curve {
  public:
    Curve() = default;
    // Keys are sorted by time; keys of equal time keep their order and make a jump at that time.
    explicit Curve(std::vector<Keyframe> keys);

    // Straight line from (t0, v0) to (t1, v1); equal times give a step from v0 to v1 at t0.
    static Curve linear(float t0, float v0, float t1, float v1);
    // Smooth start and stop: zero tangents at both ends.
    static Curve easeInOut(float t0, float v0, float t1, float v1);
    // v everywhere (two flat keys, at times 0 and 1).
    static Curve constant(float v);

    // 0 without keys, the key's value with one, otherwise the Hermite value, clamped to the end values
    // outside the keys. A NaN time gives NaN.
    float evaluate(float time) const;

    // Inserts in time order (after keys of equal time) and returns the new key's index.
    std::size_t addKey(Keyframe key);
    std::size_t addKey(float time, float value) { return addKey(Keyframe{time, value, 0, 0}); }
    // Replaces key `index` and re-sorts; returns the key's new index. An index out of range logs and
    // returns the key count, changing nothing.
    std::size_t moveKey(std::size_t index, Keyframe key);
    // An index out of range logs and changes nothing.
    void removeKey(std::size_t index);
    void clear() { keys_.clear(); }

    const std::vector<Keyframe>& keys() const { return keys_; }
    std::size_t size() const { return keys_.size(); }
    bool empty() const { return keys_.empty(); }
    bool operator==(const Curve&) const = default;

  private:
    std::vector<Keyframe> keys_;
};

}  // namespace pf
