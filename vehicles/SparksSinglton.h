// The scene's one pair of scrape effects, sparks and flames, shared by every vehicle that throws sparks:
// only one scrape shows at a time.
#pragma once

#include "platform/math/vector.h"
#include "platform/render/particle_system.h"
#include "platform/runtime/object.h"

namespace city {

class SparksSinglton : public pf::Component {
    PF_COMPONENT(SparksSinglton)
  public:
    // The scene's holder from its wake; empty without one, and again once it is gone.
    static pf::Ref<SparksSinglton> instance;

    pf::Ref<pf::ParticleSystem> Sparks;
    pf::Ref<pf::ParticleSystem> Fires;

    static void reflect(pf::TypeBuilder<SparksSinglton>& t);

    void awake() override;
    void onDestroy() override;

    void PointSparks(pf::Vec3 position);   // world metres, both effects
    void DirectionSparks(pf::Vec3 euler);  // degrees; the flames keep their own
    void StartSparks();
    void StopSparks();
};

}  // namespace city
