// Stateless angle and ground-area helpers: engine euler angles (0..360 degrees) folded into signed angles,
// and point-in-rectangle tests on the ground plane (heights ignored).
#pragma once

#include "platform/math/vector.h"

namespace city {

class Functions {
  public:
    Functions() = delete;

    // Each component folded by AngleSingle180 (degrees).
    static pf::Vec3 Angle180(pf::Vec3 rot);
    // Each component the absolute value of AngleSingle180 (degrees).
    static pf::Vec3 Angle180Abs(pf::Vec3 rot);
    // One folding step, no loop: above 180 subtracts 360, below -180 adds 360; the bounds stay. Engine
    // angles (0..360) land in -180..180; 600 gives 240.
    static float AngleSingle180(float rot);
    static float AngleSingle180Abs(float rot);
    // pos1 strictly inside the rectangle centred on pos2 with half-widths area_x, area_z (metres).
    static bool HitArea(pf::Vec3 pos1, pf::Vec3 pos2, float area_x, float area_z);
    // pos1 strictly outside that rectangle on some side; a point on an edge is neither inside nor outside.
    static bool HitAreaOut(pf::Vec3 pos1, pf::Vec3 pos2, float area_x, float area_z);
    // The forward axis turned by the inverse of the rotation of euler angles rot (degrees); a pure yaw of
    // psi gives (-sin psi, 0, cos psi).
    static pf::Vec3 Direction(pf::Vec3 rot);
};

}  // namespace city
