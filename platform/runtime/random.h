// One seedable generator per world, so a test or a replay is reproducible.
#pragma once

#include <cstdint>

#include "platform/math/vector.h"

namespace pf {

class Random {
  public:
    explicit Random(uint64_t seed = 1) { setSeed(seed); }
    void setSeed(uint64_t seed);
    uint64_t seed() const { return seed_; }

    uint32_t nextU32();
    // [lo, hi): lo when hi <= lo.
    int range(int lo, int hi);
    // [a, b], both ends included (also when b < a).
    float range(float a, float b);
    // [0, 1], both ends included.
    float value();
    Vec3 insideUnitSphere();
    Vec3 onUnitSphere();
    Vec2 insideUnitCircle();

  private:
    uint64_t seed_ = 1;
    uint64_t s_[2] = {0, 0};
};

}  // namespace pf
