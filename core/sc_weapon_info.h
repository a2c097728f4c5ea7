// The weapon table on "Game"; weapon sets copy their slots from it. Entry 0 is unarmed, 14 the police
// weapon at a high wanted score, 40 and 41 minor weapons.
#pragma once

#include <vector>

#include "platform/runtime/object.h"
#include "weapons/ClassWeapon.h"

namespace city {

class sc_weapon_info : public pf::Component {
    PF_COMPONENT(sc_weapon_info)
  public:
    std::vector<ClassWeapon> weapon;

    static void reflect(pf::TypeBuilder<sc_weapon_info>& t) { t.PF_FIELD(weapon); }
};

}  // namespace city
