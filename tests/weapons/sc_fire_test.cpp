/*
 * Attaches burning patches to people, vehicles and props and follows their health over time. A
 * patch gives five doses one second apart and then destroys itself; a dose takes 10 from a person
 * or a prop and 100 from a vehicle. What it harms is found through the object it hangs under, so a
 * patch without a parent harms nobody. The tests read health half a second after each dose is due,
 * well away from the moment it lands.
 */
#include "weapons/sc_fire.h"

#include <gtest/gtest.h>

#include "characters/sc_man.h"
#include "tests/weapons/weapons_world.h"
#include "vehicles/sc_vehicle.h"

namespace city {
namespace {

using test::WeaponsWorld;

// A patch under `parent` (on the static world when null), not yet started.
sc_fire* patch(WeaponsWorld& w, pf::Object* parent, pf::Object* shooter = nullptr) {
    pf::Object* o = w.world.createObject("fire_patch", parent ? &parent->transform() : nullptr);
    auto* f = o->addComponent<sc_fire>();
    // The shooter has to be set before the patch starts dosing, since the person burnt records him
    // as the killer.
    f->root = pf::Ref<pf::Object>(shooter);
    return f;
}

TEST(FirePatch, BurnsAPersonFiveTimesOverFiveSeconds) {
    WeaponsWorld w;
    ASSERT_EQ(w.error, "");
    sc_man* shooter = w.person("shooter", {.position = {-5, 0, 0}});
    sc_man* victim = w.person("victim");
    victim->health = 1000;
    pf::Ref<pf::Object> fire(&patch(w, &victim->object(), &shooter->object())->object());
    // Doses at 0.01, 1.01, 2.01, 3.01 and 4.01 s after the start.
    const int expected[] = {990, 980, 970, 960, 950, 950};
    w.frames(1);
    for (int second = 0; second < 6; ++second) {
        SCOPED_TRACE(second);
        // The first wait of 0.5 s and the later ones of 1 s put the readings at 0.5, 1.5, 2.5 s
        // and so on, midway between doses. The sixth reading finds no further loss.
        w.frames(second == 0 ? 30 : 60);
        EXPECT_EQ(victim->health, expected[second]);
    }
    EXPECT_FALSE(fire);
    EXPECT_EQ(victim->killer.get(), &shooter->object());
    // Burning someone also makes the victim the shooter's enemy.
    EXPECT_EQ(shooter->enemy.get(), &victim->object());
}

TEST(FirePatch, BurnsAVehicleByAHundredADose) {
    WeaponsWorld w;
    ASSERT_EQ(w.error, "");
    // The car is taken unstarted so that its maximum health can be raised before it sets itself
    // up.
    sc_vehicle* car = w.carUnstarted({0, 0, 0});
    ASSERT_NE(car, nullptr);
    car->health_max = 10000;  // no fire stage of its own within 500
    w.frames(60);
    // Read after a second of settling, so that the difference comes from the five doses alone.
    const float before = car->health;
    pf::Object* body =
        car->object().transform().child(0) ? &car->object().transform().child(0)->object() : nullptr;
    ASSERT_NE(body, nullptr);
    patch(w, body);  // on a part of the car: its root carries the vehicle
    w.frames(6 * 60);
    EXPECT_FLOAT_EQ(car->health, before - 500);
}

TEST(FirePatch, BreaksAWeakPropAtTheThirdDose) {
    struct Case {
        int health;
        int dosesBeforeBreaking;  // 0: never breaks
    };
    // A prop breaks when its health reaches zero: 30 goes 20, 10, 0 and breaks at the third dose.
    // A prop of 10 breaks at the first, yet the doses go on and take it down to -40.
    for (const Case c : {Case{30, 3}, Case{1000, 0}, Case{10, 1}}) {
        SCOPED_TRACE(c.health);
        WeaponsWorld w;
        ASSERT_EQ(w.error, "");
        pf::Object* prop = w.box("Barrel", {0, 0.5f, 5}, {1, 1, 1});
        auto* d = prop->addComponent<sc_object_death>();
        d->health = c.health;
        d->object = w.world.createObject("intact", &prop->transform());
        d->object_death = w.world.createObject("broken", &prop->transform());
        d->object_death->setActive(false);
        patch(w, prop);
        w.frames(1);
        for (int dose = 1; dose <= 5; ++dose) {
            SCOPED_TRACE(dose);
            w.frames(dose == 1 ? 30 : 60);
            EXPECT_EQ(d->health, c.health - 10 * dose);
            const bool broken = c.dosesBeforeBreaking > 0 && dose >= c.dosesBeforeBreaking;
            EXPECT_EQ(d->object->activeSelf(), !broken);
            EXPECT_EQ(d->object_death->activeSelf(), broken);
        }
        // Two more seconds show that there is no sixth dose.
        w.frames(120);
        EXPECT_EQ(d->health, c.health - 50);
    }
}

TEST(FirePatch, OnTheStaticWorldHarmsNobody) {
    WeaponsWorld w;
    ASSERT_EQ(w.error, "");
    sc_man* bystander = w.person("bystander");
    patch(w, nullptr)->transform().setPosition({0, 0, 0});
    w.frames(6 * 60);
    EXPECT_EQ(bystander->health, 100);
}

TEST(FirePatch, AnInactivePatchStopsDosing) {
    WeaponsWorld w;
    ASSERT_EQ(w.error, "");
    sc_man* victim = w.person("victim");
    victim->health = 1000;
    sc_fire* f = patch(w, &victim->object());
    w.frames(31);
    EXPECT_EQ(victim->health, 990);
    // Switching the patch off cancels the remaining doses for good; switching it on again does not
    // resume them.
    f->object().setActive(false);
    w.frames(60);
    f->object().setActive(true);
    w.frames(120);
    EXPECT_EQ(victim->health, 990);
}

}  // namespace
}  // namespace city
