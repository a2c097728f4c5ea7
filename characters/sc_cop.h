// A police officer on foot: the weapons it may arm itself with.
#pragma once

#include <vector>

#include "platform/runtime/object.h"

namespace city {

class sc_cop : public pf::Component {
    PF_COMPONENT(sc_cop)
  public:
    std::vector<int> weapon;  // two weapon-table indices
    static void reflect(pf::TypeBuilder<sc_cop>& t) { t.PF_FIELD(weapon); }
};

}  // namespace city
