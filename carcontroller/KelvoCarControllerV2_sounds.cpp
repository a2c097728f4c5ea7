// The car's looping and one-shot sounds, and its collision handling (crash sound, sparks, dents).
#include "carcontroller/KelvoCarControllerV2.h"

namespace city {

void KelvoCarControllerV2::SoundsInitialize() {}
void KelvoCarControllerV2::Sounds() {}
void KelvoCarControllerV2::SetSkidVolume(const pf::AudioClipRef&, GroundMaterial) {}
void KelvoCarControllerV2::onCollisionEnter(const pf::Collision&) {}

}  // namespace city
