// The player controller on "Game". Only the fields its neighbours read so far; its behaviour comes with
// the player's controls.
#pragma once

#include "platform/core/object.h"

namespace city {

class sc_player : public pf::Component {
    PF_COMPONENT(sc_player)
  public:
    pf::Ref<pf::Object> player;        // the player's character
    pf::Ref<pf::Object> mobile_input;  // the HUD root; its child "GUI" holds the crosshair "cross"
    int money = 0;

    static void reflect(pf::TypeBuilder<sc_player>& t) {
        t.field("player", &sc_player::player).field("mobile_input", &sc_player::mobile_input).field(
            "money", &sc_player::money);
    }
};

}  // namespace city
