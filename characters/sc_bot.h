// The pedestrian walking AI: the hub it reports to.
#pragma once

#include "core/sc_game.h"
#include "platform/runtime/object.h"

namespace city {

class sc_bot : public pf::Component {
    PF_COMPONENT(sc_bot)
  public:
    pf::Ref<sc_game> game_sc;
    static void reflect(pf::TypeBuilder<sc_bot>& t) { t.PF_FIELD(game_sc); }
};

}  // namespace city
