// A gang member: the boss it follows.
#pragma once

#include "platform/runtime/object.h"

namespace city {

class sc_band : public pf::Component {
    PF_COMPONENT(sc_band)
  public:
    pf::Ref<pf::Object> boss;
    static void reflect(pf::TypeBuilder<sc_band>& t) { t.PF_FIELD(boss); }
};

}  // namespace city
