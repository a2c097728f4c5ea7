/*
 * While animate is on, overwrites the parent's yaw in each late update with a sine of game time,
 * from -15 to 15 degrees in cycles of about 31 seconds.
 */
#include "player/CameraController.h"

#include <cmath>

#include "platform/runtime/world.h"

namespace city {

namespace {
constexpr float kSwayDegrees = 15;
constexpr float kSwayRate = 0.2f;  // radians per second of game time
}  // namespace

void CameraController::lateUpdate() {
    if (!animate) return;
    pf::Transform* parent = transform().parent();
    if (!parent) return;
    const float t = static_cast<float>(world().time().time);
    pf::Vec3 e = parent->eulerAngles();
    parent->setEulerAngles({e.x, kSwayDegrees * std::sin(kSwayRate * t), e.z});
}

}  // namespace city
