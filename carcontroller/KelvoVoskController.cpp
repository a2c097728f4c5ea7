/*
 * The press message only stores its flag and the next update ramps from it, so a press and release
 * between two updates leave `input` without a rise.
 */
#include "carcontroller/KelvoVoskController.h"

#include "carcontroller/pedal_ramp.h"
#include "platform/runtime/world.h"

namespace city {

void KelvoVoskController::reflect(pf::TypeBuilder<KelvoVoskController>& t) {
    t.PF_FIELD(input).PF_FIELD(sensitivity).PF_FIELD(pressing).PF_FIELD(action).PF_OP(OnPress);
}

void KelvoVoskController::update() {
    const bool held = pressing || pedal::actionHeld(world().input(), action);
    input = pedal::ramp(input, held, sensitivity, world().time().deltaTime);
}

void KelvoVoskController::OnPress(bool down) {
    pressing = down;
}

}  // namespace city
