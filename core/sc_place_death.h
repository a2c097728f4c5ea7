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
        t.field("game_sc", &sc_place_death::game_sc)
            .field("car", &sc_place_death::car)
            .field("near_point", &sc_place_death::near_point)
            .field("man", &sc_place_death::man)
            .field("killer", &sc_place_death::killer)
            .field("have_point", &sc_place_death::have_point)
            .field("car_count", &sc_place_death::car_count);
    }
};

}  // namespace city
