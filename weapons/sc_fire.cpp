/*
 * Deals damage in a chain of delayed calls: start schedules the first dose and the patch's
 * removal, and each dose schedules the next. The victim is looked up afresh each time from the
 * patch's place in the hierarchy, so whoever creates the patch must attach it.
 */
#include "weapons/sc_fire.h"

#include "characters/sc_man.h"
#include "vehicles/sc_vehicle.h"
#include "weapons/sc_object_death.h"

namespace city {

namespace {

constexpr double kLifetime = 5;      // seconds a patch burns
constexpr double kFirstDose = 0.01;  // seconds after the start
// Doses fall at about 0.01, 1.01, 2.01, 3.01 and 4.01 s, so a full burn costs a person 50.
constexpr double kDoseRate = 1;      // seconds between doses
constexpr float kManDose = 10;
constexpr float kVehicleDose = 100;
constexpr int kPropDose = 10;

}  // namespace

void sc_fire::reflect(pf::TypeBuilder<sc_fire>& t) {
    t.PF_FIELD(root).PF_OP(Damage);
}

void sc_fire::start() {
    world().destroy(&object(), kLifetime);
    invoke("Damage", kFirstDose);
}

void sc_fire::Damage() {
    // Returning here also skips the next call, so a patch found inactive deals no further doses.
    if (!object().activeInHierarchy()) return;
    pf::Object& burning = transform().root().object();
    pf::Object* killer = root.get();
    if (auto* man = burning.getComponent<sc_man>()) {
        if (killer)
            if (auto* shooter = killer->getComponent<sc_man>())
                shooter->enemy = pf::Ref<pf::Object>(&burning);
        man->Damage(kManDose, 0, {}, {}, killer);
    } else if (auto* vehicle = burning.getComponent<sc_vehicle>()) {
        vehicle->Damage(kVehicleDose, killer);
    } else if (pf::Transform* parent = transform().parent()) {
        if (parent->object().activeInHierarchy())
            if (auto* prop = parent->object().getComponent<sc_object_death>()) prop->Damage(kPropDose);
    }
    invoke("Damage", kDoseRate);
}

}  // namespace city
