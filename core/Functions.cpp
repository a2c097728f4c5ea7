/*
 * Folds degree angles into signed ones and tests points against ground rectangles. The scalar fold
 * does the work for the absolute and per-component versions; nothing is stored between calls.
 */
#include "core/Functions.h"

#include <cmath>

#include "platform/math/quat.h"

namespace city {

float Functions::AngleSingle180(float rot) {
    if (rot > 180.f) return rot - 360.f;
    if (rot < -180.f) return rot + 360.f;
    return rot;
}

float Functions::AngleSingle180Abs(float rot) {
    return std::fabs(AngleSingle180(rot));
}

pf::Vec3 Functions::Angle180(pf::Vec3 rot) {
    return {AngleSingle180(rot.x), AngleSingle180(rot.y), AngleSingle180(rot.z)};
}

pf::Vec3 Functions::Angle180Abs(pf::Vec3 rot) {
    return {AngleSingle180Abs(rot.x), AngleSingle180Abs(rot.y), AngleSingle180Abs(rot.z)};
}

bool Functions::HitArea(pf::Vec3 pos1, pf::Vec3 pos2, float area_x, float area_z) {
    return pos1.x > pos2.x - area_x && pos1.x < pos2.x + area_x && pos1.z > pos2.z - area_z &&
           pos1.z < pos2.z + area_z;
}

bool Functions::HitAreaOut(pf::Vec3 pos1, pf::Vec3 pos2, float area_x, float area_z) {
    return pos1.x < pos2.x - area_x || pos1.x > pos2.x + area_x || pos1.z < pos2.z - area_z ||
           pos1.z > pos2.z + area_z;
}

// These are the z terms of the quaternion's rotation matrix, which need a unit quaternion. A yaw
// of 90 gives x = -2 * 0.707 * 0.707 = -1 and z = 0.
pf::Vec3 Functions::Direction(pf::Vec3 rot) {
    const pf::Quat q = pf::Quat::euler(rot);
    return {2.f * (q.x * q.z - q.y * q.w), 2.f * (q.y * q.z + q.x * q.w),
            2.f * (q.z * q.z + q.w * q.w) - 1.f};
}

}  // namespace city
