// A shop item: plain data on a shop object that the player controller reads when the player looks at it.
#pragma once

#include <string>

#include "platform/runtime/object.h"

namespace city {

class sc_buy_object : public pf::Component {
    PF_COMPONENT(sc_buy_object)
  public:
    int price = 100;         // dollars; a weapon item priced 0 is taken away when bought
    std::string _name;       // shown in the price label
    int num = 0;             // weapon-table number given by the item (not for a parachute)
    bool armor = false;      // gives 1000 armour
    bool parachute = false;  // gives a parachute
    bool health = false;     // gives 1000 health, capped at the maximum

    static void reflect(pf::TypeBuilder<sc_buy_object>& t) {
        t.PF_FIELD(price).PF_FIELD(_name).PF_FIELD(num).PF_FIELD(armor).PF_FIELD(parachute).PF_FIELD(health);
    }
};

}  // namespace city
