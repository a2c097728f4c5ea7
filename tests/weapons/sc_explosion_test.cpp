/*
 * Sets off explosions in small worlds and checks what they do to people, vehicles, loose bodies,
 * debris, sounds and effects. The helper places an explosion without starting it, so a test can
 * still change its fields; the first frame starts it and the second, more than 0.01 s later,
 * carries the blast. That is why the tests run at least two frames before they read the results.
 * By default a person loses 250 health at the centre, fading to nothing 10 m away, and the
 * distances in the cases are chosen around these numbers.
 */
#include "weapons/sc_explosion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "characters/sc_man.h"
#include "tests/weapons/weapons_world.h"
#include "vehicles/sc_vehicle.h"

namespace city {
namespace {

using test::WeaponsWorld;

// An explosion placed at a point, not yet started; no debris unless asked.
sc_explosion* blast(WeaponsWorld& w, pf::Vec3 at, int parts = 0) {
    pf::Object* o = w.world.createObject("explosion");
    o->transform().setPosition(at);
    auto* e = o->addComponent<sc_explosion>();
    e->part_count = parts;
    return e;
}

TEST(Explosion, DamagesPeopleWithALinearFalloffByTheClosestPointOfTheirBounds) {
    struct Case {
        float gap;   // metres from the centre to the near side of the capsule's bounds
        int damage;  // health is whole: 1000 - 187.5 truncates to 812
    };
    // The expected damage follows 250 x (1 - gap / 10): a gap of 2.5 gives 187.5 and a gap of 5
    // gives 125. At exactly 10 the factor is zero, and 12 lies out of reach.
    for (const Case c : {Case{0, 250}, Case{2.5f, 188}, Case{5, 125}, Case{10, 0}, Case{12, 0}}) {
        SCOPED_TRACE(c.gap);
        WeaponsWorld w;
        ASSERT_EQ(w.error, "");
        // The shooter stands 20 m off, outside the blast, and matters only as the one who gets the
        // credit.
        sc_man* shooter = w.person("shooter", {.position = {-20, 0, 0}});
        // The capsule (radius 0.3) spans x +- 0.3 about the person.
        sc_man* victim = w.person("victim", {.position = {c.gap + 0.3f, 0, 0}});
        victim->health = 1000;
        sc_explosion* e = blast(w, {0, 1, 0});
        e->root = pf::Ref<pf::Object>(&shooter->object());
        w.frames(2);
        EXPECT_EQ(1000 - victim->health, c.damage);
        if (c.damage > 0) {
            EXPECT_EQ(victim->killer.get(), &shooter->object());
        }
        // The explosion object removes itself in the frame of the blast.
        EXPECT_EQ(w.countNamed("explosion"), 0);
    }
}

// Two colliders of one person are in range here. Damage counted for each collider would take up to
// 250 twice, so the remaining 750 shows that the hits are merged into one per person.
TEST(Explosion, APersonIsDamagedOnceThroughTheColliderBesideItsCharacter) {
    WeaponsWorld w;
    ASSERT_EQ(w.error, "");
    sc_man* victim = w.person("victim", {.position = {0.3f, 0, 0}});
    victim->health = 1000;
    // A limb's collider, part of the person's body, nearer the blast than the capsule.
    pf::Object* spine = w.world.find("victim/Root_int/Body_int/Spine_int");
    ASSERT_NE(spine, nullptr);
    spine->addComponent<pf::BoxCollider>()->size = {0.3f, 0.3f, 0.3f};
    blast(w, {0, 1.4f, 0});
    w.frames(2);
    EXPECT_EQ(victim->health, 750);
}

TEST(Explosion, WithoutARadiusReachesOnlyWhatHoldsItsCentre) {
    struct Case {
        float radius;
        int insideHealth;  // a negative sphere overlaps nothing
    };
    // Radius 0 still deals the full 250 to the person whose capsule, from x = -0.2 to 0.4,
    // contains the centre. The other capsule starts at x = 1.2 and is missed.
    for (const Case c : {Case{0, 750}, Case{-3, 1000}}) {
        SCOPED_TRACE(c.radius);
        WeaponsWorld w;
        ASSERT_EQ(w.error, "");
        sc_man* inside = w.person("inside", {.position = {0.1f, 0, 0}});
        sc_man* beside = w.person("beside", {.position = {1.5f, 0, 0}});
        inside->health = beside->health = 1000;
        // The car stands 6 m away, within the default reach of 10 m, so only the changed radius
        // can spare it.
        sc_vehicle* car = w.car({0, 0, 6});
        ASSERT_NE(car, nullptr);
        const float carHealth = car->health;
        blast(w, {0, 1, 0})->radius = c.radius;
        w.frames(2);
        EXPECT_EQ(inside->health, c.insideHealth);
        EXPECT_EQ(beside->health, 1000);
        EXPECT_FLOAT_EQ(car->health, carHealth);
    }
}

TEST(Explosion, WaitsAHundredthOfASecondForItsCreatorsValues) {
    WeaponsWorld w;
    ASSERT_EQ(w.error, "");
    sc_man* victim = w.person("victim", {.position = {0.3f, 0, 0}});
    victim->health = 1000;
    sc_explosion* e = blast(w, {0, 1, 0});
    w.frames(1);  // started: the blast is due 0.01 s later
    EXPECT_EQ(victim->health, 1000);
    e->power = 40;  // as a projectile sets it right after placing the explosion
    w.frames(1);
    // A power of 40 costs 100 health at zero distance, 2.5 per unit. Had the default been read at
    // the start, 250 would be gone and 750 left.
    EXPECT_EQ(victim->health, 900);
}

TEST(Explosion, PushesBodiesAwayAndUp) {
    WeaponsWorld w;
    ASSERT_EQ(w.error, "");
    pf::Rigidbody* near = w.crate("Near", {3, 0.5f, 0}, 50);
    pf::Rigidbody* far = w.crate("Far", {14, 0.5f, 0}, 50);
    blast(w, {0, 0.5f, 0});
    w.frames(4);
    EXPECT_GT(near->velocity.x, 1);
    EXPECT_GT(near->velocity.y, 0);
    // The far crate is 14 m out, beyond the reach of 10 m, so it has to stay at rest.
    EXPECT_NEAR(far->velocity.length(), 0, 1e-3f);
}

TEST(Explosion, DamagesVehiclesUnlessBurntOut) {
    struct Case {
        float health;  // before the blast
        bool damaged;
    };
    for (const Case c : {Case{1000, true}, Case{0, false}, Case{-50, false}}) {
        SCOPED_TRACE(c.health);
        WeaponsWorld w;
        ASSERT_EQ(w.error, "");
        sc_vehicle* car = w.car({0, 0, 0});
        ASSERT_NE(car, nullptr);
        // Health is overwritten after the car is built, so the blast meets exactly this value.
        car->health = c.health;
        if (c.health <= 0) car->death = true;  // as after its own burn-out
        sc_explosion* e = blast(w, {0, 1, 0});
        // A small power keeps the loss per collider at 10 or less, which makes the bounds below
        // easy to work out.
        e->power = 10;
        w.frames(2);
        if (c.damaged) {
            // At least once (several colliders of the car may be in range), at most 10 per collider.
            EXPECT_LT(car->health, c.health - 5);
            const int colliders =
                static_cast<int>(car->object().getComponentsInChildren<pf::Collider>().size());
            EXPECT_GE(car->health, c.health - 10.f * static_cast<float>(colliders));
        } else {
            EXPECT_FLOAT_EQ(car->health, c.health);
        }
    }
}

TEST(Explosion, ThrowsDebrisOfTheGivenMassScaleAndLifetime) {
    WeaponsWorld w;
    ASSERT_EQ(w.error, "");
    pf::TemplateRef piece = test::makeTemplate(w, "debris", R"([{"id": 1, "name": "debris", "components": [
        {"type": "BoxCollider"}, {"type": "Rigidbody"}]}])");
    sc_explosion* e = blast(w, {0, 3, 0}, 30);
    e->expl_part = {piece};
    w.frames(2);
    std::vector<pf::Object*> parts;
    // Objects already marked for destruction can still be listed, so they are filtered out before
    // counting.
    for (pf::Object* o : w.world.preOrder(true))
        if (o->name() == "debris" && !o->isPendingDestroy()) parts.push_back(o);
    ASSERT_EQ(parts.size(), 30u);
    // Masses are random whole numbers from 50 to 99. If the draws are even, 30 pieces miss the
    // lowest ten values with a chance of 0.8^30, about 0.1 %, so both flags are as good as
    // certain.
    bool lighter = false, heavier = false;
    for (pf::Object* p : parts) {
        const float m = p->getComponent<pf::Rigidbody>()->mass;
        EXPECT_GE(m, 50);
        EXPECT_LE(m, 99);
        EXPECT_FLOAT_EQ(m, static_cast<float>(static_cast<int>(m)));
        lighter = lighter || m < 60;
        heavier = heavier || m > 89;
        const pf::Vec3 s = p->transform().localScale();
        for (float axis : {s.x, s.y, s.z}) {
            EXPECT_GE(axis, 0.1f);
            EXPECT_LE(axis, 0.5f);
        }
    }
    EXPECT_TRUE(lighter && heavier);
    // After 175 more frames, about 2.9 s, all pieces must still exist; 190 frames later, past 6 s
    // in total, none may. Lifetimes therefore fall between these two moments.
    w.frames(60 * 3 - 5);
    EXPECT_EQ(w.countNamed("debris"), 30);
    w.frames(60 * 3 + 10);
    EXPECT_EQ(w.countNamed("debris"), 0);
}

TEST(Explosion, PlaysOneClipSixTimesAndPlacesSmokeAndFire) {
    WeaponsWorld w;
    ASSERT_EQ(w.error, "");
    sc_explosion* e = blast(w, {2, 1, 3});
    e->sound_expl = test::clips("boom_", 3);
    e->smoke = test::prop("smoke");
    e->fire = test::prop("flames");
    w.frames(2);
    std::vector<std::string> played = w.clipsOf(pf::AudioEvent::PointOneShot);
    ASSERT_EQ(played.size(), 6u);
    // The clip is picked once per explosion and then repeated: six separate picks from three clips
    // would rarely all agree.
    for (const std::string& p : played) EXPECT_EQ(p, played[0]);
    for (const auto& r : w.audio->records(pf::AudioEvent::PointOneShot)) {
        test::expectNear(r.position, {2, 1, 3});
        EXPECT_FLOAT_EQ(r.volume, 1);
    }
    for (const char* name : {"smoke", "flames"}) {
        pf::Object* o = w.world.find(name);
        ASSERT_NE(o, nullptr) << name;
        test::expectNear(o->transform().position(), {2, 1, 3});
    }
}

}  // namespace
}  // namespace city
