/*
 * Exposes the dashboard's fields and its GetNeedles operation by name, and turns the two assigned
 * needle objects into the references the car reads.
 */
#include "carcontroller/KelvoDashboardInputs.h"

namespace city {

void KelvoDashboardInputs::reflect(pf::TypeBuilder<KelvoDashboardInputs>& t) {
    t.PF_FIELD(_UIType)
        .PF_FIELD(RPMNeedle)
        .PF_FIELD(KMHNeedle)
        .PF_FIELD(RPMNeedleUI)
        .PF_FIELD(KMHNeedleUI)
        .PF_FIELD(RPMNeedleVosk)
        .PF_FIELD(KMHNeedleVosk)
        .PF_FIELD(RPM)
        .PF_FIELD(KMH)
        .PF_FIELD(Gear)
        .PF_OP(GetNeedles);
}

void KelvoDashboardInputs::GetNeedles() {
    auto rect = [](const pf::Ref<pf::Object>& o) -> pf::RectTransform* {
        pf::Object* obj = o.get();
        return obj ? obj->getComponent<pf::RectTransform>() : nullptr;
    };
    // Type 0 needs a RectTransform on each object; a missing object or component leaves that
    // needle null.
    if (_UIType == 0) {
        RPMNeedleUI = rect(RPMNeedle);
        KMHNeedleUI = rect(KMHNeedle);
    } else {
        RPMNeedleVosk = RPMNeedle;
        KMHNeedleVosk = KMHNeedle;
    }
}

}  // namespace city
