// An area display: scene objects shown while the player on foot stands inside its trigger, hidden when he
// leaves.
#pragma once

#include <vector>

#include "platform/runtime/object.h"

namespace pf {
class Collider;
}

namespace city {

class sc_hitarea : public pf::Component {
    PF_COMPONENT(sc_hitarea)
  public:
    std::vector<pf::Ref<pf::Object>> objects;  // shown inside, hidden outside

    static void reflect(pf::TypeBuilder<sc_hitarea>& t);

    void onTriggerStay(pf::Collider& other) override;
    void onTriggerExit(pf::Collider& other) override;

  private:
    void show(bool on);
};

}  // namespace city
