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
        t.field("game_sc", &sc_vehicle::game_sc)
            .field("place", &sc_vehicle::place)
            .field("health_max", &sc_vehicle::health_max)
            .field("health", &sc_vehicle::health)
            .field("place_drive", &sc_vehicle::place_drive)
            .field("driver", &sc_vehicle::driver)
            .field("back_speed", &sc_vehicle::back_speed)
            .field("police", &sc_vehicle::police)
            .field("boat", &sc_vehicle::boat)
            .field("dellete", &sc_vehicle::dellete)
            .field("death", &sc_vehicle::death);
    }
};

}  // namespace city
