// The spawn-distance keeper on "Game". So far only the reset the hub asks for when the view distance
// changes; the keeper itself comes with the population.
#pragma once

#include "platform/runtime/object.h"

namespace city {

class sc_spawner : public pf::Component {
    PF_COMPONENT(sc_spawner)
  public:
    pf::Ref<pf::Object> Player;
    pf::Ref<pf::Object> RaceFlag;
    int resets = 0;  // how many times the distances were reset (read by tests until the keeper is built)

    static void reflect(pf::TypeBuilder<sc_spawner>& t) { t.PF_FIELD(Player).PF_FIELD(RaceFlag); }
    void UpdateSpawnDistance() { ++resets; }
};

}  // namespace city
