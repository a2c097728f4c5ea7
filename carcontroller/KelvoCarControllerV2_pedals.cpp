// The player's side of the car: on-screen pedals and steering, the dashboard and the GUI pass.
#include "carcontroller/KelvoCarControllerV2.h"

namespace city {

void KelvoCarControllerV2::DashboardInit() {}
void KelvoCarControllerV2::FindButtons() {}
void KelvoCarControllerV2::UIControlling() {}
void KelvoCarControllerV2::VoskControlling() {}
void KelvoCarControllerV2::MobileSteeringInputs() {}
void KelvoCarControllerV2::SteeringWheelInit() {}
void KelvoCarControllerV2::SteeringWheelControlling() {}
void KelvoCarControllerV2::DashboardGUI() {}
void KelvoCarControllerV2::onGUI() {}

}  // namespace city
