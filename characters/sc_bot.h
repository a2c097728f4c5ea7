// Markers of the person AIs (pedestrian walking AI, gang member, police officer) with the fields their
// neighbours touch so far; their behaviour comes with the AIs.
#pragma once

#include "core/sc_game.h"
#include "platform/core/object.h"

namespace city {


class sc_bot : public pf::Component {
    PF_COMPONENT(sc_bot)
  public:
    pf::Ref<sc_game> game_sc;
    static void reflect(pf::TypeBuilder<sc_bot>& t) { t.field("game_sc", &sc_bot::game_sc); }
};

class sc_band : public pf::Component {
    PF_COMPONENT(sc_band)
  public:
    pf::Ref<pf::Object> boss;
    static void reflect(pf::TypeBuilder<sc_band>& t) { t.field("boss", &sc_band::boss); }
};

class sc_cop : public pf::Component {
    PF_COMPONENT(sc_cop)
  public:
    std::vector<int> weapon;  // two weapon-table indices
    static void reflect(pf::TypeBuilder<sc_cop>& t) { t.field("weapon", &sc_cop::weapon); }
};

}  // namespace city
