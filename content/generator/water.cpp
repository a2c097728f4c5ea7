// The harbour basin beside a city: a ramp up to a quay, the quay's front dropping into a walled basin of
// water, and at the basin's far end a slope out of the water over the rim and down to the ground again.
// Everything runs along +x from the foot of the ramp; the basin stands on the ground, so its floor is the
// ground and its rim and the quay stand above it.
#include <cmath>
#include <numbers>

#include "content/generator/content.h"
#include "platform/physics/colliders.h"
#include "vehicles/sc_water_physic.h"

namespace citygen {

namespace {

// Metres, in the harbour's frame: x along it from the foot of the ramp, y up from the ground, z across.
constexpr float kRampRun = 16;      // the ramp rises over this
constexpr float kQuayHeight = 6;    // the quay's top, where one jumps from
constexpr float kQuayDepth = 5;     // along x
constexpr float kBasinLength = 22;  // inside, along x
constexpr float kBasinWidth = 12;   // inside, along z
constexpr float kWall = 1;          // thickness of the side walls and the far rim
constexpr float kRimHeight = kHarbourSurface + 0.6f;
constexpr float kFloorTop = 0.05f;  // just above the ground, so the floor draws over it
constexpr float kSlopeRun = 12;     // the slope out of the water, inside the basin
constexpr float kOutRun = 12;       // the ramp down outside
constexpr float kSlab = 0.4f;       // thickness of ramps and slopes
constexpr float kRampWidth = 6;
constexpr float kTriggerAbove = 0.5f;  // the water volume reaches this far above the surface
// Lift per kilogram a little above gravity: bodies rise until their centre of mass is at the surface and
// bob there by a few centimetres, a person with the head out, a car half under.
constexpr float kLift = 12;

constexpr float kQuayEnd = kRampRun + kQuayDepth;  // the basin's near end
constexpr float kBasinEnd = kQuayEnd + kBasinLength;
constexpr float kOuterWidth = kBasinWidth + 2 * kWall;

struct Harbour {
    Content& c;
    pf::Object* root;

    // A solid box from (x0, y0, z0) to (x1, y1, z1) with its picture.
    pf::Object* block(const std::string& name, pf::Vec3 lo, pf::Vec3 hi, const char* material) {
        const pf::Vec3 size = hi - lo;
        pf::Object* o = c.object(name, root, (lo + hi) * 0.5f);
        c.add<pf::BoxCollider>(o)->size = size;
        c.shape("model", o, "box", material, {}, size);
        return o;
    }

    // A slab whose top runs from (x0, y0) to (x1, y1), `width` across, centred on z = 0.
    pf::Object* slab(const std::string& name, float x0, float y0, float x1, float y1, float width,
                     const char* material) {
        const float dx = x1 - x0, dy = y1 - y0;
        const float length = std::hypot(dx, dy);
        const float angle = std::atan2(dy, dx);
        // The top's middle, less half the thickness along the top's normal.
        const pf::Vec3 centre{(x0 + x1) / 2 + std::sin(angle) * kSlab / 2,
                              (y0 + y1) / 2 - std::cos(angle) * kSlab / 2, 0};
        const pf::Vec3 size{length, kSlab, width};
        pf::Object* o = c.object(name, root, centre, {0, 0, angle * 180 / std::numbers::pi_v<float>});
        c.add<pf::BoxCollider>(o)->size = size;
        c.shape("model", o, "box", material, {}, size);
        return o;
    }
};

}  // namespace

pf::Object* buildHarbour(Content& c, pf::Object* parent, pf::Vec3 position) {
    Harbour h{c, c.object("Harbour", parent, position)};
    constexpr float kHalf = kOuterWidth / 2, kInner = kBasinWidth / 2;

    h.slab("Ramp", 0, 0, kRampRun, kQuayHeight, kRampWidth, "quay_stone");
    h.block("Quay", {kRampRun, 0, -kHalf}, {kQuayEnd, kQuayHeight, kHalf}, "quay_stone");
    h.block("Floor", {kQuayEnd, -0.2f, -kInner}, {kBasinEnd, kFloorTop, kInner}, "harbour_floor");
    h.block("WallNorth", {kQuayEnd, 0, kInner}, {kBasinEnd + kWall, kRimHeight, kHalf}, "quay_stone");
    h.block("WallSouth", {kQuayEnd, 0, -kHalf}, {kBasinEnd + kWall, kRimHeight, -kInner}, "quay_stone");
    h.block("Rim", {kBasinEnd, 0, -kInner}, {kBasinEnd + kWall, kRimHeight, kInner}, "quay_stone");
    h.slab("SlopeOut", kBasinEnd - kSlopeRun, kFloorTop, kBasinEnd, kRimHeight, kBasinWidth, "harbour_floor");
    h.slab("RampDown", kBasinEnd + kWall, kRimHeight, kBasinEnd + kWall + kOutRun, 0, kRampWidth,
           "quay_stone");

    // The water object's origin is the surface; its volume reaches from the floor to a little above.
    pf::Object* water = c.object("Water", h.root, {(kQuayEnd + kBasinEnd) / 2, kHarbourSurface, 0});
    auto* volume = c.add<pf::BoxCollider>(water);
    volume->isTrigger = true;
    volume->center = {0, (kFloorTop + kTriggerAbove - kHarbourSurface) / 2, 0};
    volume->size = {kBasinLength, kHarbourSurface + kTriggerAbove - kFloorTop, kBasinWidth};
    volume->material = c.asset<pf::PhysicMaterial>("Water");
    auto* physic = c.add<city::sc_water_physic>(water);
    physic->force = kLift;
    physic->sound_hit = c.clip("splash");
    // The plane primitive is 10 x 10 m.
    c.shape("surface", water, "plane", "water", {}, {kBasinLength / 10, 1, kBasinWidth / 10});
    return h.root;
}

}  // namespace citygen
