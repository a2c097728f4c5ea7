// Camera records: one mode of the third-person rig, and one camera entry of a vehicle. Modes are shared
// records: the rig's current mode is the list entry itself, so a change to it stays in the list.
#pragma once

#include "platform/math/vector.h"
#include "platform/runtime/object.h"

namespace city {

struct ClassCameraType {
    PF_RECORD(ClassCameraType)
    float zoom = 0;           // metres: local z of the rendering camera (negative lies behind the pivot)
    float height = 1;         // metres: local y of "camera_child"
    float flang = 1;          // metres: local x of "camera_child" (side offset)
    int look = 0;             // rotation behaviour 0..4
    pf::Vec3 look_angle;      // degrees; only x is used, the pitch offset of behaviours 1 to 4
    float rotate_speed = 10;  // turn rate of the behaviour
    float fieldOf_view = 60;  // degrees, vertical
    bool raycast = false;     // keep the camera in front of walls

    static void reflect(pf::RecordBuilder<ClassCameraType>& r) {
        r.PF_FIELD(zoom)
            .PF_FIELD(height)
            .PF_FIELD(flang)
            .PF_FIELD(look)
            .PF_FIELD(look_angle)
            .PF_FIELD(rotate_speed)
            .PF_FIELD(fieldOf_view)
            .PF_FIELD(raycast);
    }
};

struct ClassCamera {
    PF_RECORD(ClassCamera)
    int num = 0;                 // index into the rig's vehicle modes
    pf::Ref<pf::Object> target;  // followed instead of the player's character; optional

    static void reflect(pf::RecordBuilder<ClassCamera>& r) { r.PF_FIELD(num).PF_FIELD(target); }
};

}  // namespace city
