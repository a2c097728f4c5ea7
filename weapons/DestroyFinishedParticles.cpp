/*
 * Start looks up the particle system once and overwrites any value loaded into the field; update
 * then polls it. Without one, update does nothing and only the invisibility callback removes the
 * object.
 */
#include "weapons/DestroyFinishedParticles.h"

#include "platform/base/log.h"
#include "platform/runtime/world.h"

namespace city {

void DestroyFinishedParticles::reflect(pf::TypeBuilder<DestroyFinishedParticles>& t) {
    t.PF_FIELD(thisParticleSystem);
}

void DestroyFinishedParticles::start() {
    thisParticleSystem = getComponent<pf::ParticleSystem>();
    if (!thisParticleSystem) pf::logGuardOnce("DestroyFinishedParticles: no particle system on its object");
}

void DestroyFinishedParticles::update() {
    if (!thisParticleSystem) return;
    if (!thisParticleSystem->isPlaying()) world().destroy(&object());
}

void DestroyFinishedParticles::onBecameInvisible() {
    world().destroy(&object());
}

}  // namespace city
