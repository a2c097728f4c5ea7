// The common vehicle component: its seats and the flags the characters and the hub read.
#pragma once

#include <memory>
#include <vector>

#include "core/sc_game.h"
#include "platform/runtime/object.h"
#include "vehicles/ClassVehiclePlace.h"

namespace city {

class sc_vehicle : public pf::Component {
    PF_COMPONENT(sc_vehicle)
  public:
    pf::Ref<sc_game> game_sc;
    std::vector<std::shared_ptr<ClassVehiclePlace>> place;  // seats; 0 is the bots' driver seat
    float health_max = 1000;
    float health = 100;
    int place_drive = 0;
    pf::Ref<pf::Object> driver;
    bool back_speed = false;  // moving backward; written by the drives
    bool police = false;
    bool boat = false;
    bool dellete = true;
    bool death = false;

    static void reflect(pf::TypeBuilder<sc_vehicle>& t) {
        t.PF_FIELD(game_sc)
            .PF_FIELD(place)
            .PF_FIELD(health_max)
            .PF_FIELD(health)
            .PF_FIELD(place_drive)
            .PF_FIELD(driver)
            .PF_FIELD(back_speed)
            .PF_FIELD(police)
            .PF_FIELD(boat)
            .PF_FIELD(dellete)
            .PF_FIELD(death);
    }
};

}  // namespace city
