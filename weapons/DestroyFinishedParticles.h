// Removes an effect object once its particle system has finished playing, or as soon as no camera sees it
// any more.
#pragma once

#include "platform/render/particle_system.h"
#include "platform/runtime/object.h"

namespace city {

class DestroyFinishedParticles : public pf::Component {
    PF_COMPONENT(DestroyFinishedParticles)
  public:
    pf::Ref<pf::ParticleSystem> thisParticleSystem;  // the own particle system, taken at start

    static void reflect(pf::TypeBuilder<DestroyFinishedParticles>& t);

    void start() override;
    void update() override;
    void onBecameInvisible() override;
};

}  // namespace city
