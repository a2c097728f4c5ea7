// The spawn-distance keeper on "Game": the reset the hub asks for when the view distance changes. It
// spawns nothing itself.
#pragma once

#include "platform/runtime/object.h"

namespace city {

class sc_spawner : public pf::Component {
    PF_COMPONENT(sc_spawner)
  public:
    pf::Ref<pf::Object> Player;
    pf::Ref<pf::Object> RaceFlag;
    int resets = 0;  // how many times the distances were reset (read by tests)

    static void reflect(pf::TypeBuilder<sc_spawner>& t) { t.PF_FIELD(Player).PF_FIELD(RaceFlag); }
    void UpdateSpawnDistance() { ++resets; }
};

}  // namespace city
