// An empty component kept so scenes that carry it load.
#pragma once

#include "platform/runtime/object.h"

namespace city {

class sc_joystick : public pf::Component {
    PF_COMPONENT(sc_joystick)
  public:
    static void reflect(pf::TypeBuilder<sc_joystick>&) {}
};

}  // namespace city
