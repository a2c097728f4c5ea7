// Removes its object a fixed time after it starts (effect objects).
#pragma once

#include "platform/runtime/world.h"

namespace city {

class MGE_destroyThisTimed : public pf::Component {
    PF_COMPONENT(MGE_destroyThisTimed)
  public:
    float destroyTime = 5;  // seconds of game time

    static void reflect(pf::TypeBuilder<MGE_destroyThisTimed>& t) { t.PF_FIELD(destroyTime); }

    void start() override { world().destroy(&object(), destroyTime); }
};

}  // namespace city
