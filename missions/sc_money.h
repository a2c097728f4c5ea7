// A money pickup: pays the player when his character comes within 1 m, once, and disappears; nobody's
// money stays longer than 20 s.
#pragma once

#include "platform/runtime/object.h"

namespace city {

class sc_player;

class sc_money : public pf::Component {
    PF_COMPONENT(sc_money)
  public:
    int money = 100;               // dollars: the base amount; up to a third more is added when taken
    pf::Ref<sc_player> player_sc;  // found on "Game" at start

    static void reflect(pf::TypeBuilder<sc_money>& t);

    void start() override;
    void update() override;
};

}  // namespace city
