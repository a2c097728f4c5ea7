/*
 * Fires single projectiles through a small world and checks how they fly, what they strike and
 * what they leave behind. A Shot describes the projectile, w.bullet() launches it, and the test
 * then counts frames: the default shot starts at (0, 1, 0) and covers 1 m along +z per frame, so
 * distances translate directly into frame numbers. Results are read from the scene (named effect
 * objects, recorded sounds) and from the health, killer and wanted state of the people and
 * vehicles involved. A projectile destroys its own object, so tests that outlive it watch a handle
 * instead of the pointer.
 */
#include "weapons/sc_bullet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "characters/sc_man.h"
#include "platform/base/log.h"
#include "tests/weapons/weapons_world.h"
#include "vehicles/sc_vehicle.h"

namespace city {
namespace {

using test::WeaponsWorld;

// Turns the raw pointer into a handle that becomes false once the projectile is destroyed; the
// component pointer itself must not be used after that.
pf::Ref<pf::Object> handleOf(sc_bullet* b) {
    return pf::Ref<pf::Object>(&b->object());
}

TEST(Bullet, FliesFrameByFrameAndHitsTheFrameItCrossesAWall) {
    WeaponsWorld w;
    // A non-empty error means the world did not set up, and the checks below would then fail for
    // unrelated reasons.
    ASSERT_EQ(w.error, "");
    w.box("Wall", {0, 1, 10}, {4, 4, 1});  // front face at z = 9.5
    auto shot = handleOf(w.bullet({}));

    w.frames(9);  // the ninth step ends at z = 9, half a metre short
    ASSERT_TRUE(shot);
    test::expectNear(shot->transform().position(), {0, 1, 9}, 1e-3f);
    EXPECT_EQ(w.countNamed("particle_default"), 0);

    // The tenth step runs from z = 9 to z = 10 and crosses the face at 9.5. The effect belongs at
    // the crossing point, not at either end of the step.
    w.frames(1);
    EXPECT_FALSE(shot);
    EXPECT_EQ(w.countNamed("particle_default"), 1);
    pf::Object* spark = w.world.find("particle_default");
    ASSERT_NE(spark, nullptr);
    test::expectNear(spark->transform().position(), {0, 1, 9.5f}, 1e-3f);
    // The world up axis turned onto the wall's normal (toward the shooter).
    test::expectNear(spark->transform().up(), {0, 0, -1}, 1e-3f);
}

// With root set, the whole hierarchy under the shooter is ignored, including the shield child, and
// the wall stops the shot in frame 10. Without root, the shield's face at z = 1.5 stops it in
// frame 2. Starting inside the capsule does not end the flight in either case.
TEST(Bullet, PassesTheShootersOwnCollidersButNotAnothers) {
    struct Case {
        bool shooterIsRoot;
        int framesToStop;  // the wall at 9.5 m, or the box before the shooter at 1.5 m
    };
    for (const Case c : {Case{true, 10}, Case{false, 2}}) {
        SCOPED_TRACE(c.shooterIsRoot);
        WeaponsWorld w;
        ASSERT_EQ(w.error, "");
        sc_man* shooter = w.person("shooter");
        // A shield held in front: part of the shooter's body, outside the muzzle.
        pf::Object* shield = w.world.createObject("shield", &shooter->transform());
        shield->transform().setLocalPosition({0, 1, 2});
        shield->addComponent<pf::BoxCollider>()->size = {1, 1, 1};
        w.box("Wall", {0, 1, 10}, {4, 4, 1});
        // The muzzle inside the shooter's capsule.
        WeaponsWorld::Shot s;
        s.root = c.shooterIsRoot ? &shooter->object() : nullptr;
        auto shot = handleOf(w.bullet(s));
        w.frames(c.framesToStop - 1);
        EXPECT_TRUE(shot);
        w.frames(1);
        EXPECT_FALSE(shot);
    }
}

// The zone's near face is at z = 4.5, so four steps end short of it and the fifth crosses it.
TEST(Bullet, TriggersStopItByDefault) {
    WeaponsWorld w;
    ASSERT_EQ(w.error, "");
    pf::Object* zone = w.box("Zone", {0, 1, 5}, {4, 4, 1});
    zone->getComponent<pf::BoxCollider>()->isTrigger = true;
    auto shot = handleOf(w.bullet({}));
    w.frames(4);
    EXPECT_TRUE(shot);
    w.frames(1);
    EXPECT_FALSE(shot);
    EXPECT_EQ(w.countNamed("particle_default"), 1);
}

TEST(Bullet, LivesForAThousandMetresAndAnIncendiaryOneASecond) {
    struct Case {
        int type;
        float speed;
        float lifetime;  // seconds
    };
    // The life is 1000 divided by the speed, and type 2 is also capped at one second: at 500 it
    // gets 1 s instead of 2, while at 2000 the range limit of 0.5 s comes first.
    for (const Case c : {Case{0, 500, 2}, Case{1, 1000, 1}, Case{2, 500, 1}, Case{2, 2000, 0.5f}}) {
        SCOPED_TRACE(c.type);
        SCOPED_TRACE(c.speed);
        WeaponsWorld w;
        ASSERT_EQ(w.error, "");
        WeaponsWorld::Shot s;
        s.type = c.type;
        s.speed = c.speed;
        s.euler = {-90, 0, 0};  // straight up: nothing to hit
        auto shot = handleOf(w.bullet(s));
        const int frames = static_cast<int>(c.lifetime * 60);
        // Three frames of slack each way: a life of 2 s is 120 frames, so the projectile must
        // exist after 117 and be gone after 123.
        w.frames(frames - 3);
        EXPECT_TRUE(shot);
        w.frames(6);
        EXPECT_FALSE(shot);
    }
}

TEST(Bullet, PlaysTheEffectOfTheStruckMaterial) {
    struct Case {
        const char* material;  // of the wall; empty for none
        const char* effect;
        bool mark;
    };
    // The last two rows show the fallback: no material and an unknown one both give the default
    // effect. Only glass also leaves a mark.
    for (const Case c : {Case{"Metal", "metal", false}, Case{"Water", "water", false},
                         Case{"Wood", "wood", false}, Case{"Glass", "glass", true}, Case{"man", "man", false},
                         Case{"", "default", false}, Case{"Rubber", "default", false}}) {
        SCOPED_TRACE(c.material);
        WeaponsWorld w;
        ASSERT_EQ(w.error, "");
        pf::Object* wall = w.box("Wall", {0, 1, 10}, {4, 4, 1}, c.material);
        w.bullet({});
        w.frames(10);
        // Checks every known surface, so an extra effect or sound fails the test just as a missing
        // one does.
        for (const std::string& s : test::surfaceNames()) {
            EXPECT_EQ(w.countNamed("particle_" + s), s == c.effect ? 1 : 0) << s;
            EXPECT_EQ(w.pointVolumes("hit_" + s).size(), s == c.effect ? 1u : 0u) << s;
        }
        const std::vector<float> volumes = w.pointVolumes(std::string("hit_") + c.effect);
        ASSERT_EQ(volumes.size(), 1u);
        EXPECT_FLOAT_EQ(volumes[0], 0.2f);
        EXPECT_EQ(w.countNamed("mark_glass"), c.mark ? 1 : 0);
        if (!c.mark) continue;
        pf::Object* mark = w.world.find("mark_glass");
        ASSERT_NE(mark, nullptr);
        // Parented to the wall, so the mark follows whatever it was left on.
        EXPECT_EQ(mark->transform().parent(), &wall->transform());
        // The mark appears in frame 10 and lives about five seconds. At frame 300 it is 290 frames
        // old and still there; at frame 315 it is 305 frames old and gone.
        w.frames(60 * 5 - 10);
        EXPECT_EQ(w.countNamed("mark_glass"), 1);
        w.frames(15);
        EXPECT_EQ(w.countNamed("mark_glass"), 0);
    }
}

TEST(Bullet, TerrainPlaysTheDefaultEffect) {
    WeaponsWorld w;
    ASSERT_EQ(w.error, "");
    // The terrain is given a metal material on purpose: the default effect must win over it.
    w.terrain("Metal");
    WeaponsWorld::Shot s;
    s.at = {0, 5, 0};
    s.euler = {90, 0, 0};  // straight down
    w.bullet(s);
    w.frames(6);
    EXPECT_EQ(w.countNamed("particle_default"), 1);
    EXPECT_EQ(w.countNamed("particle_metal"), 0);
}

TEST(Bullet, APersonWithoutAKnownMaterialShowsNoEffect) {
    struct Case {
        bool manMaterial;
        const char* effect;  // empty: none
    };
    for (const Case c : {Case{false, ""}, Case{true, "man"}}) {
        SCOPED_TRACE(c.manMaterial);
        WeaponsWorld w;
        ASSERT_EQ(w.error, "");
        sc_man* victim = w.person("victim", {.position = {0, 0, 10}});
        // Clearing the capsule's material removes the effect but not the damage: both rows end at
        // health 90. Unlike a wall, a person without a material does not fall back to the default
        // effect.
        if (!c.manMaterial) victim->getComponent<pf::CapsuleCollider>()->material = {};
        w.bullet({});
        w.frames(10);
        for (const std::string& s : test::surfaceNames())
            EXPECT_EQ(w.countNamed("particle_" + s), s == c.effect ? 1 : 0) << s;
        EXPECT_EQ(victim->health, 90);
    }
}

TEST(Bullet, DamagesAPersonAndPushesNothingElse) {
    WeaponsWorld w;
    ASSERT_EQ(w.error, "");
    // Stands 3 m to the side, clear of the line of fire, and takes part only as the root of the
    // shot.
    sc_man* shooter = w.person("shooter", {.position = {-3, 0, 0}});
    sc_man* victim = w.person("victim", {.position = {0, 0, 10}});
    WeaponsWorld::Shot s;
    s.power = 35;
    s.root = &shooter->object();
    w.bullet(s);
    w.frames(10);
    EXPECT_EQ(victim->health, 65);
    // The hit links both people: the victim records its killer and the shooter records an enemy.
    // Striking an ordinary person adds nothing to the wanted score.
    EXPECT_EQ(victim->killer.get(), &shooter->object());
    EXPECT_EQ(shooter->enemy.get(), &victim->object());
    EXPECT_FALSE(shooter->danger);
    EXPECT_FLOAT_EQ(shooter->wanted_score, 0);
}

TEST(Bullet, PushesABodyByATenthOfItsForce) {
    WeaponsWorld w;
    ASSERT_EQ(w.error, "");
    pf::Rigidbody* body = w.crate("Crate", {0, 1, 10}, 1);
    // Without gravity, the hit is the only thing that changes the crate's velocity.
    body->useGravity = false;
    WeaponsWorld::Shot s;
    s.force = 600;  // 60 N for one fixed step of 0.02 s on 1 kg: 1.2 m/s
    w.bullet(s);
    w.frames(10);
    // A frame of 1/60 s is shorter than the fixed step of 0.02 s, so the frame of the hit may pass
    // without a physics step. Two more frames make sure the force has been applied.
    w.frames(2);
    EXPECT_NEAR(body->velocity.z, 1.2f, 0.05f);
    EXPECT_NEAR(body->velocity.x, 0, 1e-3f);
}

TEST(Bullet, DamagesAVehicleAndPoliceHitsRaiseTheShootersScore) {
    struct Case {
        bool police;
        bool fromPerson;  // a person's weapon sets root; a vehicle weapon leaves it empty
        float score;
    };
    // The score needs both a police vehicle and a known shooter: 2 points for that row, none for
    // the others. The damage is the same in all three.
    for (const Case c : {Case{false, true, 0}, Case{true, true, 2}, Case{true, false, 0}}) {
        SCOPED_TRACE(c.police);
        SCOPED_TRACE(c.fromPerson);
        WeaponsWorld w;
        ASSERT_EQ(w.error, "");
        sc_man* shooter = w.person("shooter", {.position = {-3, 0, 0}});
        sc_vehicle* car = w.carUnstarted({0, 0, 10});
        ASSERT_NE(car, nullptr);
        // Set before the car's first frame, which is why the unstarted copy is used; the 60 frames
        // after it settle the car on its wheels.
        car->police = c.police;
        w.frames(60);
        // Taken after settling, so only the shot can account for the loss of 40.
        const float before = car->health;
        WeaponsWorld::Shot s;
        s.at = {0, 0.9f, 0};
        s.power = 40;
        s.root = c.fromPerson ? &shooter->object() : nullptr;
        auto shot = handleOf(w.bullet(s));
        w.frames(12);
        EXPECT_FALSE(shot);
        EXPECT_FLOAT_EQ(car->health, before - 40);
        EXPECT_EQ(car->killer.get(), s.root);
        EXPECT_FLOAT_EQ(shooter->wanted_score, c.score);
        EXPECT_EQ(shooter->danger, c.score > 0);
    }
}

TEST(Bullet, HittingACopTwiceRaisesTheScoreByFourAndMarksTheShooter) {
    WeaponsWorld w;
    ASSERT_EQ(w.error, "");
    sc_man* shooter = w.person("shooter", {.position = {-3, 0, 0}});
    sc_man* cop = w.person("cop", {.position = {0, 0, 10}, .cop = true});
    // Enough health for the cop to survive both hits, each of which takes 10.
    cop->health = 1000;
    WeaponsWorld::Shot s;
    s.root = &shooter->object();
    w.bullet(s);
    // The second shot leaves while the first is still in the air. The 17 frames in total cover
    // both flights, and two hits at 2 points each make 4.
    w.frames(5);
    w.bullet(s);
    w.frames(12);
    EXPECT_EQ(cop->health, 980);
    EXPECT_FLOAT_EQ(shooter->wanted_score, 4);
    EXPECT_TRUE(shooter->danger);
    EXPECT_EQ(shooter->enemy.get(), &cop->object());
}

TEST(Bullet, ARocketKillsAVehicleAtOnceAndExplodesWhereItIs) {
    for (const bool rpg : {true, false}) {
        SCOPED_TRACE(rpg);
        WeaponsWorld w;
        ASSERT_EQ(w.error, "");
        sc_vehicle* car = w.car({0, 0, 10});
        ASSERT_NE(car, nullptr);
        WeaponsWorld::Shot s;
        s.at = {0, 0.9f, 0.3f};
        s.type = 1;
        s.rpg = rpg;
        // A power of 1 cannot wreck the car by damage, so its death in the first pass comes from
        // the rpg flag alone.
        s.power = 1;
        s.explosion = w.explosionTemplate("blast", R"({"part_count": 0})");
        auto shot = handleOf(w.bullet(s));
        float lastZ = 0;
        for (int i = 0; i < 12 && shot; ++i) {
            // Stores the position before each step. When the projectile vanishes during a step,
            // lastZ still holds where that step began, which is where the blast must be.
            lastZ = shot->transform().position().z;
            w.frames(1);
        }
        EXPECT_FALSE(shot);
        EXPECT_EQ(car->death, rpg);
        pf::Object* blast = w.world.find("blast");
        ASSERT_NE(blast, nullptr);
        // At the projectile's position in the frame of the hit, short of the hull.
        test::expectNear(blast->transform().position(), {0, 0.9f, lastZ}, 1e-3f);
        auto* e = blast->getComponent<sc_explosion>();
        ASSERT_NE(e, nullptr);
        // The blast takes its power from the projectile, here the 1 set above.
        EXPECT_FLOAT_EQ(e->power, 1);
        EXPECT_FLOAT_EQ(e->radius, 10);
    }
}

TEST(Bullet, AFlameLeavesAFirePatchOnWhatItStrikes) {
    struct Case {
        const char* what;
        bool attached;
    };
    // A crate with a rigidbody and a prop with sc_object_death both carry the patch as a child, so
    // it moves with them. A bare wall does not become its parent.
    for (const Case c : {Case{"wall", false}, Case{"crate", true}, Case{"prop", true}}) {
        SCOPED_TRACE(c.what);
        WeaponsWorld w;
        ASSERT_EQ(w.error, "");
        sc_man* shooter = w.person("shooter", {.position = {-3, 0, 0}});
        pf::Object* struck = nullptr;
        if (std::string(c.what) == "crate") {
            struck = &w.crate("Crate", {0, 0.5f, 10})->object();
        } else {
            struck = w.box("Wall", {0, 1, 10}, {4, 4, 1});
            if (std::string(c.what) == "prop") struck->addComponent<sc_object_death>();
        }
        WeaponsWorld::Shot s;
        s.at = {0, 0.5f, 0};
        s.type = 2;
        s.root = &shooter->object();
        s.fire = w.firePatchTemplate();
        w.bullet(s);
        w.frames(10);
        pf::Object* patch = w.world.find("fire_patch");
        ASSERT_NE(patch, nullptr);
        // The patch sits where the projectile stood at the start of the striking step, z = 9, and
        // not on the wall's face at 9.5.
        EXPECT_NEAR(patch->transform().position().z, 9, 1e-3f);
        EXPECT_EQ(patch->transform().parent() == &struck->transform(), c.attached);
        // The shooter is handed on to the fire.
        EXPECT_EQ(patch->getComponent<sc_fire>()->root.get(), &shooter->object());
    }
}

TEST(Bullet, WithoutItsTemplateItLogsOnceAndIsRemoved) {
    for (const int type : {1, 2}) {
        SCOPED_TRACE(type);
        WeaponsWorld w;
        ASSERT_EQ(w.error, "");
        w.box("Wall", {0, 1, 3}, {4, 4, 1});
        pf::LogCapture log;
        WeaponsWorld::Shot s;
        s.type = type;
        auto first = handleOf(w.bullet(s));
        // Two projectiles strike in the same world, so a single logged line shows that the message
        // is not repeated for each one. Both must still be removed.
        auto second = handleOf(w.bullet(s));
        w.frames(4);
        EXPECT_FALSE(first);
        EXPECT_FALSE(second);
        EXPECT_EQ(log.count(type == 1 ? "no explosion template" : "no fire template"), 1);
    }
}

TEST(Bullet, MissingHitEffectRecordsPlayNothing) {
    WeaponsWorld w;
    ASSERT_EQ(w.error, "");
    // Only records 0 and 1 remain, so the glass lookup runs past the end of the list, while metal
    // finds record 1 with nothing to play.
    w.hub->decal.resize(2);                        // no glass record
    w.hub->decal[1].sound = {pf::AudioClipRef{}};  // metal without a clip
    w.hub->decal[1].particle = {};
    // The two boxes stand side by side, covering x from -1.5 to -0.5 and from 0.5 to 1.5, so each
    // shot meets only its own material.
    w.box("Glass", {-1, 1, 5}, {1, 4, 1}, "Glass");
    w.box("Metal", {1, 1, 5}, {1, 4, 1}, "Metal");
    WeaponsWorld::Shot s;
    s.at = {-1, 1, 0};
    auto toGlass = handleOf(w.bullet(s));
    s.at = {1, 1, 0};
    auto toMetal = handleOf(w.bullet(s));
    w.frames(6);
    EXPECT_FALSE(toGlass);
    EXPECT_FALSE(toMetal);
    EXPECT_TRUE(w.audio->records(pf::AudioEvent::PointOneShot).empty());
    EXPECT_EQ(w.countNamed("mark_glass"), 0);
    EXPECT_EQ(w.countNamed("particle_metal"), 0);
}

TEST(Bullet, TurnsTowardATargetOnlyWithinTheCone) {
    struct Case {
        pf::Vec3 target;  // from a projectile at (0, 1, 0) flying along +z
        bool turns;
    };
    // The cone's limit lies between 29 and 63 degrees from the nose, sideways and upward alike.
    // The angles are taken from the start point: a target at height 12 is 11 m above it and 20 m
    // ahead, which gives about 29 degrees.
    for (const Case c : {Case{{10, 1, 20}, true},        // 27 degrees right
                         Case{{0, 12, 20}, true},        // 29 degrees up
                         Case{{20, 1, 10}, false},       // 63 degrees right
                         Case{{0, 30, 10}, false},       // 71 degrees up
                         Case{{-10, 1, -20}, false}}) {  // behind
        SCOPED_TRACE(pf::toString(c.target));
        WeaponsWorld w;
        ASSERT_EQ(w.error, "");
        WeaponsWorld::Shot s;
        // At this speed the projectile moves only about half a metre in the whole test, so the
        // direction from the start point stays a fair measure.
        s.speed = 1;
        s.target = w.world.createObject("target");
        s.target->transform().setPosition(c.target);
        sc_bullet* b = w.bullet(s);
        w.frames(1);
        const pf::Vec3 f = b->transform().forward();
        const pf::Vec3 wanted = (c.target - pf::Vec3{0, 1, 0}).normalized();
        if (c.turns) {
            // A larger dot product means a smaller angle, so one frame must already bring the nose
            // closer to the target than straight ahead.
            EXPECT_GT(dot(f, wanted), dot(pf::Vec3::forward(), wanted) + 1e-3f);
            w.frames(30);
            // Within about 2.6 degrees of the target after 31 frames.
            EXPECT_GT(dot(b->transform().forward(), wanted), 0.999f);
        } else {
            test::expectNear(f, pf::Vec3::forward(), 1e-5f);
        }
    }
}

TEST(Bullet, DropsItsNoseTenDegreesASecondWithGravity) {
    WeaponsWorld w;
    ASSERT_EQ(w.error, "");
    WeaponsWorld::Shot s;
    s.gravity = true;
    s.speed = 1;
    sc_bullet* b = w.bullet(s);
    w.frames(60);
    // Sixty frames are one second. A positive x angle points the nose down, and since flight
    // follows the nose, the height falls below the starting 1 m.
    EXPECT_NEAR(b->transform().eulerAngles().x, 10, 1e-2f);
    EXPECT_LT(b->transform().position().y, 1);
}

}  // namespace
}  // namespace city
