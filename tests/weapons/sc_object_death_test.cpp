/*
 * Damages props directly and watches the health count, the swap from the intact to the broken
 * model, and the crash sound. Health is a plain counter that may go below zero, and the prop
 * counts as broken from zero down.
 */
#include "weapons/sc_object_death.h"

#include <gtest/gtest.h>

#include "tests/weapons/weapons_world.h"

namespace city {
namespace {

using test::WeaponsWorld;

TEST(DestructibleProp, SwapsItsModelsAndSoundsEveryHitOnceBroken) {
    WeaponsWorld w;
    ASSERT_EQ(w.error, "");
    pf::Object* prop = w.box("Stash", {4, 0.5f, 0}, {1, 1, 1});
    auto* d = prop->addComponent<sc_object_death>();
    d->health = 25;
    d->sound_death = test::clip("crash");
    d->object = w.world.createObject("intact", &prop->transform());
    d->object_death = w.world.createObject("broken", &prop->transform());
    d->object_death->setActive(false);
    w.frames(1);

    d->Damage(20);
    EXPECT_EQ(d->health, 5);
    EXPECT_TRUE(d->object->activeSelf());
    EXPECT_TRUE(w.pointVolumes("crash").empty());

    // 5 - 5 gives exactly 0, which already breaks the prop.
    d->Damage(5);
    EXPECT_EQ(d->health, 0);
    EXPECT_FALSE(d->object->activeSelf());
    EXPECT_TRUE(d->object_death->activeSelf());
    EXPECT_EQ(w.pointVolumes("crash"), std::vector<float>{1});
    test::expectNear(w.audio->records(pf::AudioEvent::PointOneShot).back().position, {4, 0.5f, 0});

    // The prop is broken already, but a further hit plays the sound again.
    d->Damage(1);
    EXPECT_EQ(w.pointVolumes("crash").size(), 2u);
}

TEST(DestructibleProp, WithoutModelsOrSoundOnlyCounts) {
    WeaponsWorld w;
    ASSERT_EQ(w.error, "");
    auto* d = w.world.createObject("bare")->addComponent<sc_object_death>();
    // The default health is 1000, so 1500 leaves -500. With no models and no clip set, nothing
    // else may happen.
    d->Damage(1500);
    EXPECT_EQ(d->health, -500);
    EXPECT_TRUE(w.audio->records(pf::AudioEvent::PointOneShot).empty());
}

}  // namespace
}  // namespace city
