#include "platform/packages/smooth_follow.h"

#include "platform/math/quat.h"
#include "platform/math/scalar.h"
#include "platform/runtime/world.h"

namespace pf {

void SmoothFollow::reflect(TypeBuilder<SmoothFollow>& t) {
    t.field("target", &SmoothFollow::target)
        .field("distance", &SmoothFollow::distance)
        .field("height", &SmoothFollow::height)
        .field("heightDamping", &SmoothFollow::heightDamping)
        .field("rotationDamping", &SmoothFollow::rotationDamping);
}

void SmoothFollow::lateUpdate() {
    Transform* tt = target.get();
    if (!tt) return;
    Transform& self = transform();
    float dt = world().time().deltaTime;
    Vec3 goal = tt->position();

    float yaw = lerpAngle(self.eulerAngles().y, tt->eulerAngles().y, rotationDamping * dt);
    float y = lerp(self.position().y, goal.y + height, heightDamping * dt);

    Vec3 p = goal - Quat::euler(0, yaw, 0) * Vec3::forward() * distance;
    p.y = y;
    self.setPosition(p);
    self.lookAt(goal);
}

}  // namespace pf
