// The template registry on "Game": person, car, boat and showroom templates and the spawn groups.
#pragma once

#include <vector>

#include "characters/ClassMan.h"
#include "platform/runtime/object.h"
#include "platform/scene/asset_library.h"
#include "vehicles/ClassVehicleDoor.h"

namespace city {

class sc_info : public pf::Component {
    PF_COMPONENT(sc_info)
  public:
    std::vector<pf::TemplateRef> man_ob;  // entry 0: the cop and pilot template; 1..: civilians
    std::vector<pf::TemplateRef> car_ob;  // the last one is the rare car
    std::vector<pf::TemplateRef> boat_ob;
    std::vector<pf::TemplateRef> car_shop;  // showroom templates; index 0 is never shown
    std::vector<ClassMan> man;              // spawn groups: 0 traffic, 4 police
    std::vector<ClassVehicleDoor> vehicle_door;

    static void reflect(pf::TypeBuilder<sc_info>& t) {
        t.PF_FIELD(man_ob).PF_FIELD(car_ob).PF_FIELD(boat_ob).PF_FIELD(car_shop).PF_FIELD(man).PF_FIELD(
            vehicle_door);
    }
};

}  // namespace city
