// The multi-barrel pattern of a mounted weapon: after each shot cycle the shot origin moves to the next
// barrel of a grid, row by row, left to right along local x and downward along local y.
#pragma once

#include "platform/math/vector.h"
#include "platform/runtime/object.h"

namespace city {

struct ClassOtherWeapon {
    PF_RECORD(ClassOtherWeapon)
    bool active = false;              // the pattern is used
    int bullet_width = 0;             // barrels per row
    int bullet_height = 0;            // rows
    float bullet_dis = 0;             // spacing of the barrels, in the pivot's local units
    pf::Vec2 point_pos{};             // current column (x) and row (y), from (0, 0)
    pf::Ref<pf::Object> centr_point;  // its local position is that of the first barrel

    static void reflect(pf::RecordBuilder<ClassOtherWeapon>& r) {
        r.PF_FIELD(active)
            .PF_FIELD(bullet_width)
            .PF_FIELD(bullet_height)
            .PF_FIELD(bullet_dis)
            .PF_FIELD(point_pos)
            .PF_FIELD(centr_point);
    }
};

}  // namespace city
