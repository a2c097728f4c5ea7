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
        t.field("price", &sc_buy_object::price)
            .field("_name", &sc_buy_object::_name)
            .field("num", &sc_buy_object::num)
            .field("armor", &sc_buy_object::armor)
            .field("parachute", &sc_buy_object::parachute)
            .field("health", &sc_buy_object::health);
    }
};

}  // namespace city
