/*
 * Publishes itself in a static reference at wake, fills in action names on the pedals it points
 * to, then switches its own object off. The pedals poll those names in their own updates, so
 * nothing here runs per frame. The camera step is a separate call that goes through the rig to its
 * config.
 */
#include "carcontroller/KelvoMobileButtons.h"

#include <string>

#include "carcontroller/KelvoUIController.h"
#include "carcontroller/KelvoVoskController.h"
#include "platform/runtime/world.h"
#include "player/CarCameraQuennelVersion.h"
#include "player/KelvoCarCameraConfig.h"

namespace city {

pf::Ref<KelvoMobileButtons> KelvoMobileButtons::singleton;

void KelvoMobileButtons::reflect(pf::TypeBuilder<KelvoMobileButtons>& t) {
    t.PF_FIELD(gasButton)
        .PF_FIELD(brakeButton)
        .PF_FIELD(leftButton)
        .PF_FIELD(rightButton)
        .PF_FIELD(handbrakeButton)
        .PF_FIELD(boostButton)
        .PF_OP(ChangeCamera);
}

void KelvoMobileButtons::awake() {
    singleton = this;
    nameActions();
    object().setActive(false);
}

void KelvoMobileButtons::onDestroy() {
    // Cleared only while it still points here: if a second holder woke later and took the
    // reference over, destroying the first must not empty it.
    if (singleton.same(pf::Ref<KelvoMobileButtons>(this))) singleton = nullptr;
}

void KelvoMobileButtons::nameActions() {
    // The action names of the desktop bindings table (content/bindings.json), one per pedal.
    const std::pair<const pf::Ref<pf::Object>*, const char*> table[] = {
        {&gasButton, "move_forward"}, {&brakeButton, "move_back"},     {&leftButton, "move_left"},
        {&rightButton, "move_right"}, {&handbrakeButton, "handbrake"},
    };
    for (const auto& [ref, action] : table) {
        pf::Object* o = ref->get();
        if (!o) continue;
        // A name already set in the scene is kept; an object with both pedal kinds gets both
        // filled.
        if (auto* p = o->getComponent<KelvoUIController>(); p && p->action.empty()) p->action = action;
        if (auto* p = o->getComponent<KelvoVoskController>(); p && p->action.empty()) p->action = action;
    }
}

void KelvoMobileButtons::ChangeCamera() {
    auto* rig = world().findObjectOfType<CarCameraQuennelVersion>();
    if (!rig) return;
    if (KelvoCarCameraConfig* config = rig->Config.get()) config->SpreadVBool();
}

}  // namespace city
