/*
 * Pointer events only set a flag; the per-frame update combines it with the bound action, so
 * letting go of one while the other is held keeps the pedal down.
 */
#include "carcontroller/KelvoUIController.h"

#include "carcontroller/pedal_ramp.h"
#include "platform/runtime/world.h"

namespace city {

void KelvoUIController::reflect(pf::TypeBuilder<KelvoUIController>& t) {
    t.PF_FIELD(input).PF_FIELD(sensitivity).PF_FIELD(pressing).PF_FIELD(action);
}

void KelvoUIController::update() {
    const bool held = pressing || pedal::actionHeld(world().input(), action);
    // At sensitivity 3 a frame of 0.1 s moves the value by 0.3.
    input = pedal::ramp(input, held, sensitivity, world().time().deltaTime);
}

void KelvoUIController::OnPointerDown(const pf::PointerEvent&) {
    pressing = true;
}

void KelvoUIController::OnPointerUp(const pf::PointerEvent&) {
    pressing = false;
}

}  // namespace city
