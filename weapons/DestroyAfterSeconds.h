// Removes its object a fixed time after it starts (effect objects).
#pragma once

#include "platform/runtime/world.h"

namespace city {

class DestroyAfterSeconds : public pf::Component {
    PF_COMPONENT(DestroyAfterSeconds)
  public:
    float lifetime = 0;  // seconds of game time

    static void reflect(pf::TypeBuilder<DestroyAfterSeconds>& t) { t.PF_FIELD(lifetime); }

    void start() override { world().destroy(&object(), lifetime); }
};

}  // namespace city
