/*
 * Eases the follower's own yaw and height toward the target's, then builds the new position from
 * them and turns to face the target. Without a target it stays where it is.
 */
#include "platform/packages/smooth_follow.h"

#include "platform/math/quat.h"
#include "platform/math/scalar.h"
#include "platform/runtime/world.h"

namespace pf {

void SmoothFollow::reflect(TypeBuilder<SmoothFollow>& t) {
    t.PF_FIELD(target).PF_FIELD(distance).PF_FIELD(height).PF_FIELD(heightDamping).PF_FIELD(rotationDamping);
}

void SmoothFollow::lateUpdate() {
    Transform* tt = target.get();
    if (!tt) return;
    Transform& self = transform();
    float dt = world().time().deltaTime;
    Vec3 goal = tt->position();

    // The share of the gap closed is rate times frame time: at 0.02 s the default 3 gives 6%.
    float yaw = lerpAngle(self.eulerAngles().y, tt->eulerAngles().y, rotationDamping * dt);
    float y = lerp(self.position().y, goal.y + height, heightDamping * dt);

    // Only the yaw turns the offset, so the target's pitch and roll do not affect the horizontal
    // distance.
    Vec3 p = goal - Quat::euler(0, yaw, 0) * Vec3::forward() * distance;
    p.y = y;
    self.setPosition(p);
    self.lookAt(goal);
}

}  // namespace pf
