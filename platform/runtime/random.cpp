#include "platform/runtime/random.h"

#include <algorithm>
#include <cmath>

namespace pf {
namespace {
uint64_t splitmix(uint64_t& x) {
    uint64_t z = (x += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}
}  // namespace

void Random::setSeed(uint64_t seed) {
    seed_ = seed;
    uint64_t x = seed;
    s_[0] = splitmix(x);
    s_[1] = splitmix(x);
    if (s_[0] == 0 && s_[1] == 0) s_[1] = 1;
}

// xoroshiro128+, upper bits.
uint32_t Random::nextU32() {
    uint64_t s0 = s_[0], s1 = s_[1];
    uint64_t r = s0 + s1;
    s1 ^= s0;
    s_[0] = ((s0 << 24) | (s0 >> 40)) ^ s1 ^ (s1 << 16);
    s_[1] = (s1 << 37) | (s1 >> 27);
    return static_cast<uint32_t>(r >> 32);
}

int Random::range(int lo, int hi) {
    if (hi <= lo) return lo;
    uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(hi) - lo);
    // Rejection keeps the draw uniform for spans that do not divide 2^32.
    uint64_t limit = (uint64_t{1} << 32) - ((uint64_t{1} << 32) % span);
    uint64_t r;
    do r = nextU32();
    while (r >= limit);
    return static_cast<int>(lo + static_cast<int64_t>(r % span));
}

float Random::value() {
    // 24 bits over 2^24 - 1 makes both 0 and 1 reachable.
    return static_cast<float>(nextU32() >> 8) / 16777215.0f;
}

float Random::range(float a, float b) {
    const float v = value();
    // Rounding may miss b at v == 1 or step just past either end: pin the result to [a, b].
    if (v >= 1.f) return b;
    const float r = a + (b - a) * v;
    return a <= b ? std::clamp(r, a, b) : std::clamp(r, b, a);
}

Vec3 Random::insideUnitSphere() {
    for (;;) {
        Vec3 v{range(-1.f, 1.f), range(-1.f, 1.f), range(-1.f, 1.f)};
        if (v.sqrLength() <= 1.f) return v;
    }
}

Vec3 Random::onUnitSphere() {
    for (;;) {
        Vec3 v = insideUnitSphere();
        float l = v.length();
        if (l > 1e-4f) return v / l;
    }
}

Vec2 Random::insideUnitCircle() {
    for (;;) {
        Vec2 v{range(-1.f, 1.f), range(-1.f, 1.f)};
        if (v.sqrLength() <= 1.f) return v;
    }
}

}  // namespace pf
