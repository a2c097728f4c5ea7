// A camera that trails a target: it eases its yaw toward the target's and its height toward a set height
// above it, keeps a set distance behind, and looks at the target. It runs in the late update, after the
// target has moved for the frame.
#pragma once

#include "platform/runtime/object.h"

namespace pf {

class SmoothFollow : public Component {
    PF_COMPONENT(SmoothFollow)
  public:
    Ref<Transform> target;
    float distance = 10;        // metres behind the target, on the ground plane
    float height = 5;           // metres above the target
    float heightDamping = 2;    // 1/s: share of the height gap closed per second
    float rotationDamping = 3;  // 1/s: share of the yaw gap closed per second

    static void reflect(TypeBuilder<SmoothFollow>& t);
    void lateUpdate() override;
};

}  // namespace pf
