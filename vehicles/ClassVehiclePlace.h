// One seat of a vehicle. Seats are shared records: the vehicle's seat list and the person using a seat
// hold the same record.
#pragma once

#include "platform/runtime/object.h"

namespace city {

struct ClassVehiclePlace {
    PF_RECORD(ClassVehiclePlace)
    pf::Ref<pf::Object> place_point;  // where the occupant is held
    pf::Ref<pf::Object> door_point;   // standing point beside the door
    pf::Ref<pf::Object> door_point2;  // optional second standing point; the nearer one is used
    pf::Ref<pf::Object> door;         // the door object, or none
    pf::Ref<pf::Object> man;          // the occupant
    int anim = 0;                     // animator "place"; 2 = an open seat boarded without the door steps
    int direction = 0;                // animator "door_direction"
    bool use = false;                 // taken, or claimed by someone on the way
    bool can_use = true;              // the passage is free
    bool empty = false;               // taken at once, without the door and climbing steps

    static void reflect(pf::RecordBuilder<ClassVehiclePlace>& r) {
        r.PF_FIELD(place_point)
            .PF_FIELD(door_point)
            .PF_FIELD(door_point2)
            .PF_FIELD(door)
            .PF_FIELD(man)
            .PF_FIELD(anim)
            .PF_FIELD(direction)
            .PF_FIELD(use)
            .PF_FIELD(can_use)
            .PF_FIELD(empty);
    }
};

}  // namespace city
