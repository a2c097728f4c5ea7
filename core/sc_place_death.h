// A crime-scene marker: police cars head for it and their occupants leave for its build points. It holds
// the data only; the marker runs no steps of its own.
#pragma once

#include <memory>
#include <vector>

#include "core/sc_game.h"
#include "core/sc_patches.h"
#include "platform/runtime/object.h"

namespace city {

class sc_place_death : public pf::Component {
    PF_COMPONENT(sc_place_death)
  public:
    pf::Ref<sc_game> game_sc;
    std::vector<pf::Ref<pf::Object>> car;  // police cars heading here
    std::vector<std::shared_ptr<ClassPointMan>> near_point;
    pf::Ref<pf::Object> man;     // the body
    pf::Ref<pf::Object> killer;  // when known
    bool have_point = false;
    int car_count = 2;  // how many police cars the scene attracts

    static void reflect(pf::TypeBuilder<sc_place_death>& t) {
        t.PF_FIELD(game_sc)
            .PF_FIELD(car)
            .PF_FIELD(near_point)
            .PF_FIELD(man)
            .PF_FIELD(killer)
            .PF_FIELD(have_point)
            .PF_FIELD(car_count);
    }
};

}  // namespace city
