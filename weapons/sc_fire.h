// A fire patch: burns for 5 s and, once a second, damages the person, vehicle or destructible prop it is
// attached to. On the static world it burns without harming anything.
#pragma once

#include "platform/runtime/object.h"

namespace city {

class sc_fire : public pf::Component {
    PF_COMPONENT(sc_fire)
  public:
    pf::Ref<pf::Object> root;  // the shooter, passed on as killer

    static void reflect(pf::TypeBuilder<sc_fire>& t);

    void start() override;
    void Damage();
};

}  // namespace city
