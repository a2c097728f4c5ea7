// A door-joint record of the template registry: the hinge a door of a vehicle model would hang on. The game
// keeps the table for the scenes that list it; nothing reads it.
#pragma once

#include "platform/audio/audio_clip.h"
#include "platform/math/vector.h"
#include "platform/runtime/object.h"

namespace city {

struct ClassVehicleDoor {
    PF_RECORD(ClassVehicleDoor)
    pf::Vec3 collider_size;  // metres
    pf::Vec3 axis;           // hinge axis in the door's frame
    pf::Vec2 limit;          // degrees: the hinge's lower and upper limits
    float break_force = 0;   // newtons
    float break_torque = 0;  // newton metres
    pf::AudioClipRef sound_open, sound_close;

    static void reflect(pf::RecordBuilder<ClassVehicleDoor>& r) {
        r.PF_FIELD(collider_size)
            .PF_FIELD(axis)
            .PF_FIELD(limit)
            .PF_FIELD(break_force)
            .PF_FIELD(break_torque)
            .PF_FIELD(sound_open)
            .PF_FIELD(sound_close);
    }
};

}  // namespace city
