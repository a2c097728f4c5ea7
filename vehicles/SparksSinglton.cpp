/*
 * Moves, turns, starts and stops one shared pair of particle effects. The component publishes
 * itself through the static instance when it wakes, so callers must expect an empty reference
 * before that. Either effect may be unset, and the calls then skip it.
 */
#include "vehicles/SparksSinglton.h"

namespace city {

pf::Ref<SparksSinglton> SparksSinglton::instance;

void SparksSinglton::reflect(pf::TypeBuilder<SparksSinglton>& t) {
    t.PF_FIELD(Sparks)
        .PF_FIELD(Fires)
        .PF_OP(PointSparks)
        .PF_OP(DirectionSparks)
        .PF_OP(StartSparks)
        .PF_OP(StopSparks);
}

void SparksSinglton::awake() {
    instance = this;
}

void SparksSinglton::onDestroy() {
    // Clears only its own entry, so a holder that woke later stays published when an earlier one
    // goes.
    if (instance.same(pf::Ref<SparksSinglton>(this))) instance = nullptr;
}

void SparksSinglton::PointSparks(pf::Vec3 position) {
    for (pf::ParticleSystem* ps : {Sparks.get(), Fires.get()})
        if (ps) ps->transform().setPosition(position);
}

void SparksSinglton::DirectionSparks(pf::Vec3 euler) {
    if (pf::ParticleSystem* ps = Sparks.get()) ps->transform().setEulerAngles(euler);
}

void SparksSinglton::StartSparks() {
    for (pf::ParticleSystem* ps : {Sparks.get(), Fires.get()})
        if (ps) ps->play();
}

void SparksSinglton::StopSparks() {
    for (pf::ParticleSystem* ps : {Sparks.get(), Fires.get()})
        if (ps) ps->stop();
}

}  // namespace city
