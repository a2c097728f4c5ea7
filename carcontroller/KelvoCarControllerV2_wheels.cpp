// The wheels' visible side and their contact with the ground: meshes, camber, ground kind and smoke.
#include "carcontroller/KelvoCarControllerV2.h"

namespace city {

void KelvoCarControllerV2::WheelAlign() {}
void KelvoCarControllerV2::WheelCamber(pf::WheelCollider*) {}
void KelvoCarControllerV2::GroundPhysicsMaterial() {}
void KelvoCarControllerV2::SmokeInit() {}
void KelvoCarControllerV2::SmokeWeedEveryday(GroundMaterial) {}

}  // namespace city
