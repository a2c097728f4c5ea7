// The ragdoll switch of a person: the field the character reads and a switch that only records its
// state (there is no limp body).
#pragma once

#include "platform/runtime/object.h"

namespace city {

class sc_RagDoll1 : public pf::Component {
    PF_COMPONENT(sc_RagDoll1)
  public:
    pf::Ref<pf::Object> CapsulBodyCollider;
    bool active = false;

    static void reflect(pf::TypeBuilder<sc_RagDoll1>& t) { t.PF_FIELD(CapsulBodyCollider); }
    void ActiveRagDoll(bool on) { active = on; }
};

}  // namespace city
