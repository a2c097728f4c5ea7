/*
 * Mounts one weapon on a floating gunship and drives it through the vehicle's control fields, as a
 * driver would. Each frame the weapon turns its pivot toward the aim point, and when the fire flag
 * is up it fires a shot and starts a cycle; the end of the cycle lowers the flag again. The tests
 * count the shells left in the world and read the pivot's angles, the body's speed and the
 * remaining bullets. The weapon's fields are changed after the world is built and before the first
 * shot that should use them.
 */
#include "weapons/sc_vehicle_weapon.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/Functions.h"
#include "platform/base/log.h"
#include "platform/physics/colliders.h"
#include "platform/physics/rigidbody.h"
#include "tests/core/hub_scene.h"
#include "vehicles/sc_vehicle.h"
#include "weapons/sc_bullet.h"

namespace city {
namespace {

// Frame and physics step have the same length, so a number of steps translates directly into time:
// five steps are 0.1 s.
constexpr float kStep = 0.02f;  // one fixed step per frame

// A gunship hanging in the air (no gravity) with one mounted weapon: the pivot "turret_point" 1 m up and
// 2 m ahead, its "shoot_point" and first barrel "centr_point" 1 m further, a muzzle flash, and a turret and
// barrel that copy the pivot's yaw and pitch. Its shells are plain objects, so they stay where they were
// made. No driver exists: tests write the vehicle's control fields.
struct GunshipWorld : test::GameWorld {
    pf::Object* game = nullptr;
    pf::Object* ship = nullptr;
    sc_vehicle* vehicle = nullptr;
    sc_vehicle_weapon* guns = nullptr;
    pf::Object *pivot = nullptr, *shootPoint = nullptr, *first = nullptr, *flash = nullptr;
    pf::Object *turret = nullptr, *barrel = nullptr;
    pf::Rigidbody* body = nullptr;

    GunshipWorld() {
        // Some messages are logged only once until this is reset. Without it, whether a test sees
        // its message would depend on the tests run before it.
        pf::resetLogOnce();
        game = world.createObject("Game");
        game->addComponent<sc_game>();
        ship = world.createObject("gunship");
        ship->transform().setPosition({0, 5, 0});
        body = ship->addComponent<pf::Rigidbody>();
        body->mass = 100;
        body->useGravity = false;
        // Recoil acts at the pivot, off the centre of mass; frozen rotation turns it into straight
        // motion that is easy to calculate.
        body->constraints = pf::kFreezeRotation;
        ship->addComponent<pf::BoxCollider>()->size = {2, 1, 3};
        vehicle = ship->addComponent<sc_vehicle>();
        world.createObject("body", &ship->transform());
        world.createObject("controller", &ship->transform());
        turret = world.createObject("turret", &ship->transform());
        turret->transform().setLocalPosition({0, 1, 0});
        barrel = world.createObject("dulo", &turret->transform());
        pivot = world.createObject("turret_point", &ship->transform());
        pivot->transform().setLocalPosition({0, 1, 2});
        shootPoint = world.createObject("shoot_point", &pivot->transform());
        shootPoint->transform().setLocalPosition({0, 0, 1});
        first = world.createObject("centr_point", &pivot->transform());
        first->transform().setLocalPosition({0, 0, 1});
        flash = world.createObject("muzzle_flash", &pivot->transform());
        flash->setActive(false);
        guns = ship->addComponent<sc_vehicle_weapon>();
        ClassVehicleWeapon w;
        w.turret = turret;
        w.dulo = barrel;
        w.turret_point = pivot;
        w.shoot_point = shootPoint;
        w.muzzle_flash = flash;
        w.bullet = test::makeTemplate(*this, "shell", R"([{"id": 1, "name": "shell"}])");
        w.sound_shoot = test::makeClip("gun");
        w.fire_rate = 0.1f;
        w.bullets = 10;
        w.power = 30;
        w.exp_radius = 4;
        w.bullet_speed = 300;
        w.angle = {30, 30};
        // The list holds a copy of `w`, so later changes have to go through weapon().
        guns->weapon = {w};
        // One frame starts the components before the control fields are written. The engine is off
        // until then, so nothing turns or fires yet.
        step(1);
        vehicle->engine_work = true;
        vehicle->target_pos = {0, 6, 100};  // straight ahead of the pivot
    }

    // The reference points into the vector and is valid only as long as the list is not resized or
    // replaced.
    ClassVehicleWeapon& weapon() { return guns->weapon[0]; }
    void step(int n) {
        for (int i = 0; i < n; ++i) world.frame(kStep);
    }
    std::vector<pf::Object*> shells() const {
        std::vector<pf::Object*> out;
        // Shots are created without a parent, so looking through the root objects is enough.
        for (pf::Object* o : world.rootObjects())
            if (o->name() == "shell" && !o->isPendingDestroy()) out.push_back(o);
        return out;
    }
    // Runs `cycles` shot cycles, raising the fire flag again whenever the weapon cleared it.
    void fireCycles(int cycles) {
        // Each cycle is given 20 steps, 0.4 s, which is four times the usual fire rate of 0.1 s.
        // The loop counts frames and does not wait for the flag, because an empty weapon leaves
        // the flag up and such a wait would not end.
        int left = cycles;
        for (int i = 0; i < cycles * 20; ++i) {
            if (!vehicle->fire && left > 0) {
                vehicle->fire = true;
                --left;
            }
            step(1);
        }
    }
    // Euler angles can come back as 350 where -10 is meant; the signed form makes left and right,
    // or up and down, comparable.
    float pivotYaw() const { return Functions::AngleSingle180(pivot->transform().localEulerAngles().y); }
    float pivotPitch() const { return Functions::AngleSingle180(pivot->transform().localEulerAngles().x); }
};

TEST(VehicleWeapon, EngineOffNeitherTurnsNorFires) {
    GunshipWorld w;
    w.vehicle->engine_work = false;
    // This point lies 45 degrees to the side, so a working turret would visibly turn within the 30
    // steps.
    w.vehicle->target_pos = {50, 6, 52};
    w.vehicle->fire = true;
    w.step(30);
    EXPECT_NEAR(w.pivotYaw(), 0, 1e-3f);
    EXPECT_TRUE(w.shells().empty());
    EXPECT_EQ(w.weapon().bullets, 10);
    // The fire request is neither carried out nor cleared while the engine is off.
    EXPECT_TRUE(w.vehicle->fire);
}

TEST(VehicleWeapon, TurretTurnsTowardTheAimPointByAShareOfTheAnglePerFrame) {
    GunshipWorld w;
    w.guns->turret_speed = 50;
    w.vehicle->target_pos = {50, 6, 52};  // 45 degrees to the right of the pivot
    w.step(1);
    // At speed 50 each frame covers half of the angle that is left: 45 / 2 = 22.5, then 22.5 +
    // 11.25 = 33.75. The turret closes in on 45 without passing it.
    EXPECT_NEAR(w.pivotYaw(), 22.5f, 0.05f);
    w.step(1);
    EXPECT_NEAR(w.pivotYaw(), 33.75f, 0.05f);
    w.step(40);
    EXPECT_NEAR(w.pivotYaw(), 45, 0.05f);
    EXPECT_NEAR(Functions::AngleSingle180(w.turret->transform().localEulerAngles().y), 45, 0.05f);
    // The barrel is a child of the turret and inherits its yaw, so its own local yaw must stay at
    // 0 or the turn would count twice.
    EXPECT_NEAR(Functions::AngleSingle180(w.barrel->transform().localEulerAngles().y), 0, 0.05f);
    EXPECT_TRUE(w.shells().empty());  // no fire flag, no shot
}

TEST(VehicleWeapon, PitchStopsOnceBeyondItsLimit) {
    struct Case {
        const char* name;
        pf::Vec3 target;
        float limit;  // the signed pitch limit (up is negative)
    };
    for (const Case& c : {Case{"up", {0, 106, 2}, -30}, Case{"down", {0, -94, 2}, 30}}) {
        SCOPED_TRACE(c.name);
        GunshipWorld w;
        w.guns->turret_speed = 20;
        w.vehicle->target_pos = c.target;  // straight above or below the pivot
        w.step(60);
        const float pitch = w.pivotPitch();
        // Turning stops only after the limit has been passed, so the pivot may rest beyond it by
        // part of one frame's step. For the upward case any pitch from about -30 down to -50 is
        // accepted.
        if (c.limit < 0) {
            EXPECT_LT(pitch, c.limit + 0.01f);
            EXPECT_GT(pitch, c.limit - 20);
        } else {
            EXPECT_GT(pitch, c.limit - 0.01f);
            EXPECT_LT(pitch, c.limit + 20);
        }
        // The target is still out of reach, yet another 30 steps must not move the pivot.
        w.step(30);
        EXPECT_NEAR(w.pivotPitch(), pitch, 1e-3f);
        EXPECT_NEAR(Functions::AngleSingle180(w.barrel->transform().localEulerAngles().x), pitch, 1e-3f);
    }
}

TEST(VehicleWeapon, RolledOverItStillFiresButTheTurretHolds) {
    struct Case {
        float roll;  // degrees
        bool turns;
    };
    // The edge lies at 90 degrees to either side: 89 still turns, 90 and -100 do not.
    for (const Case& c : {Case{89, true}, Case{90, false}, Case{135, false}, Case{-100, false}}) {
        SCOPED_TRACE(c.roll);
        GunshipWorld w;
        w.ship->transform().setEulerAngles({0, 0, c.roll});
        const pf::Vec3 before = w.pivot->transform().localEulerAngles();
        // The aim point is built from the axes of the ship after it was rolled, 30 m right and 30
        // m ahead, so it is 45 degrees off in the pivot's own frame for every roll.
        w.vehicle->target_pos = w.pivot->transform().position() + w.ship->transform().right() * 30 +
                                w.ship->transform().forward() * 30;
        w.vehicle->fire = true;
        // Three steps are 0.06 s, shorter than one cycle, so a single shot is expected.
        w.step(3);
        const pf::Vec3 after = w.pivot->transform().localEulerAngles();
        EXPECT_EQ(std::abs(Functions::AngleSingle180(after.y - before.y)) > 1, c.turns);
        EXPECT_EQ(w.shells().size(), 1u);
    }
}

TEST(VehicleWeapon, RocketPivotStaysAndShotsFlyAlongItToTheRayHit) {
    struct Case {
        const char* name;
        bool wall;
        pf::Vec3 aim;  // where the shot looks
    };
    // The wall is 1 m thick and centred at z = 40, so the ray from the pivot meets it at 39.5.
    // With nothing in the way the aim point is 500 m ahead of the pivot, at z = 502.
    for (const Case& c :
         {Case{"at the wall", true, {0, 6, 39.5f}}, Case{"into the open", false, {0, 6, 502}}}) {
        SCOPED_TRACE(c.name);
        GunshipWorld w;
        if (c.wall) {
            pf::Object* wall = w.world.createObject("wall");
            wall->transform().setPosition({0, 6, 40});
            wall->addComponent<pf::BoxCollider>()->size = {20, 20, 1};
        }
        w.weapon().rocket = true;
        w.shootPoint->transform().setLocalPosition({1, 0, 1});  // a pod to the side of the pivot
        w.vehicle->target_pos = {50, 30, 52};                   // ignored by a fixed weapon
        w.vehicle->fire = true;
        w.step(3);
        EXPECT_NEAR(w.pivotYaw(), 0, 1e-4f);
        EXPECT_NEAR(w.pivotPitch(), 0, 1e-4f);
        const std::vector<pf::Object*> shells = w.shells();
        ASSERT_EQ(shells.size(), 1u);
        // Ship at y = 5, pivot at 1 m up and 2 m ahead, pod at 1 m right and 1 m ahead: together
        // (1, 6, 3). The shot starts there but looks at the point on the pivot's line, so it flies
        // slightly inward.
        const pf::Vec3 from{1, 6, 3};
        test::expectNear(shells[0]->transform().position(), from);
        test::expectNear(shells[0]->transform().forward(), (c.aim - from).normalized(), 1e-3f);
    }
}

TEST(VehicleWeapon, TwoByTwoBarrelsFireRowByRowThenStartAgain) {
    GunshipWorld w;
    // A fixed pivot keeps the barrel offsets along the world axes, so they can be compared
    // directly.
    w.weapon().rocket = true;
    ClassOtherWeapon& p = w.weapon().other_weapon;
    p.active = true;
    p.bullet_width = 2;
    p.bullet_height = 2;
    p.bullet_dis = 0.5f;
    p.centr_point = w.first;
    w.fireCycles(5);
    const std::vector<pf::Object*> shells = w.shells();
    ASSERT_EQ(shells.size(), 5u);
    // A row runs to the right in steps of 0.5 m and the next row lies 0.5 m lower. The fifth shot
    // is back at the first barrel.
    const pf::Vec3 expected[] = {{0, 0, 0}, {0.5f, 0, 0}, {0, -0.5f, 0}, {0.5f, -0.5f, 0}, {0, 0, 0}};
    const pf::Vec3 firstBarrel{0, 6, 3};
    for (size_t i = 0; i < shells.size(); ++i) {
        SCOPED_TRACE(i);
        test::expectNear(shells[i]->transform().position() - firstBarrel, expected[i]);
    }
    // The position names the next barrel to fire: after the fifth shot that is the second one of
    // the first row.
    EXPECT_FLOAT_EQ(p.point_pos.x, 1);
    EXPECT_FLOAT_EQ(p.point_pos.y, 0);
}

TEST(VehicleWeapon, FiresOneShotPerCycleWhileBulletsLast) {
    struct Case {
        int bullets;
        int cycles;
        size_t shots;
    };
    // With 2 bullets and 4 cycles, two shots are fired and clear the flag; the third request stays
    // up because nothing is left to fire, so the fourth is not made.
    for (const Case& c : {Case{0, 3, 0}, Case{2, 4, 2}, Case{10, 3, 3}}) {
        SCOPED_TRACE(c.bullets);
        GunshipWorld w;
        w.weapon().bullets = c.bullets;
        w.fireCycles(c.cycles);
        EXPECT_EQ(w.shells().size(), c.shots);
        EXPECT_EQ(w.weapon().bullets, c.bullets - static_cast<int>(c.shots));
        // An empty weapon leaves the flag up for its driver to see.
        EXPECT_EQ(w.vehicle->fire, c.bullets < c.cycles);
    }
}

TEST(VehicleWeapon, ACycleLastsTheFireRateAndClearsTheFlag) {
    GunshipWorld w;
    w.weapon().fire_rate = 0.1f;
    w.vehicle->fire = true;
    w.step(1);
    EXPECT_EQ(w.shells().size(), 1u);
    // The shot leaves in the frame that sees the flag; the rest of the cycle is only waiting.
    EXPECT_TRUE(w.guns->shoot);
    EXPECT_TRUE(w.vehicle->fire);
    w.step(3);  // 0.08 s into the cycle
    EXPECT_TRUE(w.vehicle->fire);
    // Two more steps bring the time to 0.12 s, past the fire rate of 0.1 s.
    w.step(2);
    EXPECT_FALSE(w.vehicle->fire);
    EXPECT_FALSE(w.guns->shoot);
    // The timer has to return to zero, or the next cycle would be shorter.
    EXPECT_FLOAT_EQ(w.guns->fire_timer, 0);
    EXPECT_EQ(w.shells().size(), 1u);
}

TEST(VehicleWeapon, RecoilPushesTheVehicleBackAtThePivot) {
    struct Case {
        float force;
        float speed;  // m/s backward after one shot: force x 25 N over one 0.02 s step on 100 kg
    };
    // For a force of 40: 40 x 25 = 1000 N, over 0.02 s an impulse of 20 N s, and on 100 kg a speed
    // of 0.2 m/s.
    for (const Case& c : {Case{0, 0}, Case{40, 0.2f}, Case{100, 0.5f}}) {
        SCOPED_TRACE(c.force);
        GunshipWorld w;
        w.weapon().force = c.force;
        w.weapon().fire_rate = 5;  // one shot only
        w.vehicle->fire = true;
        w.step(3);
        EXPECT_NEAR(w.body->velocity.z, -c.speed, 1e-3f);
        EXPECT_NEAR(w.body->velocity.x, 0, 1e-4f);
    }
}

TEST(VehicleWeapon, AShotFlashesPlaysAndHandsItsValuesToTheProjectile) {
    GunshipWorld w;
    // The plain shell is replaced by a template that carries the projectile component, since that
    // is what receives the weapon's values.
    w.weapon().bullet = test::makeTemplate(w, "vw_projectile", R"([{"id": 1, "name": "vw_projectile",
        "components": [{"type": "sc_bullet"}]}])");
    pf::Object* homing = w.world.createObject("homing_target");
    homing->transform().setPosition({0, 6, 400});
    w.guns->target = homing;
    w.vehicle->fire = true;
    w.step(1);
    EXPECT_TRUE(w.flash->activeSelf());
    pf::Object* shot = w.world.find("vw_projectile");
    ASSERT_NE(shot, nullptr);
    auto* b = shot->getComponent<sc_bullet>();
    ASSERT_NE(b, nullptr);
    EXPECT_FLOAT_EQ(b->power, 30);
    EXPECT_FLOAT_EQ(b->exp_radius, 4);
    EXPECT_FLOAT_EQ(b->_speed, 300);
    EXPECT_EQ(b->game_sc.get(), w.game->getComponent<sc_game>());
    EXPECT_EQ(b->target.get(), homing);
    // No person fired this shot, so the projectile names no shooter.
    EXPECT_FALSE(b->root);
    int played = 0;
    for (const pf::AudioRecord& r : test::audioRecords(w).records(pf::AudioEvent::PointOneShot))
        if (r.clip == "gun") {
            ++played;
            EXPECT_FLOAT_EQ(r.volume, 0.5f);
        }
    EXPECT_EQ(played, 1);
    // The flash goes out before the cycle of 0.1 s is over.
    w.step(3);  // 0.06 s
    EXPECT_FALSE(w.flash->activeSelf());
}

TEST(VehicleWeapon, SpreadTurnsEachShotByWholeTenthsOfADegree) {
    GunshipWorld w;
    // The fixed pivot and a shot origin on its axis make the undisturbed direction exactly
    // straight ahead, so any angle measured comes from the spread.
    w.weapon().rocket = true;
    w.weapon()._return = 5;
    // 5 + 3 = 8 tenths, and the upper end of the range is left out: the whole numbers from -8 to
    // 7, divided by ten.
    w.guns->metkost = 3;  // 8 tenths: -0.8 .. 0.7 degrees
    // The usual 10 bullets would not last for 30 shots.
    w.weapon().bullets = 30;
    w.fireCycles(30);
    const std::vector<pf::Object*> shells = w.shells();
    ASSERT_EQ(shells.size(), 30u);
    bool turned = false;
    for (pf::Object* s : shells) {
        const pf::Vec3 e = Functions::Angle180(s->transform().localEulerAngles());
        for (float a : {e.x, e.y}) {
            EXPECT_GE(a, -0.8f - 1e-3f);
            EXPECT_LE(a, 0.7f + 1e-3f);
            EXPECT_NEAR(a * 10, std::round(a * 10), 1e-2f);
            turned = turned || std::abs(a) > 0.05f;
        }
    }
    // Without this check a spread of zero would pass all the bounds above.
    EXPECT_TRUE(turned);
}

TEST(VehicleWeapon, AWeaponShortOfAPartLogsOnceAndFiresNothing) {
    struct Case {
        const char* name;
        void (*strip)(ClassVehicleWeapon&);
    };
    // Each case takes away one part the weapon cannot fire without.
    const Case cases[] = {
        {"no projectile template", [](ClassVehicleWeapon& w) { w.bullet = {}; }},
        {"no shot origin", [](ClassVehicleWeapon& w) { w.shoot_point = nullptr; }},
        {"no pivot", [](ClassVehicleWeapon& w) { w.turret_point = nullptr; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GunshipWorld w;
        c.strip(w.weapon());
        // A force of 100 would show as 0.5 m/s, so a body at rest proves that no recoil was
        // applied.
        w.weapon().force = 100;
        pf::LogCapture log;
        // Three cycles are attempted but a single message is expected; building a new world resets
        // the log, so each case gets its own.
        w.fireCycles(3);
        EXPECT_TRUE(w.shells().empty());
        // A failed shot costs no bullet.
        EXPECT_EQ(w.weapon().bullets, 10);
        EXPECT_FALSE(w.flash->activeSelf());
        EXPECT_NEAR(w.body->velocity.length(), 0, 1e-5f);
        EXPECT_FALSE(w.vehicle->fire);  // the cycles still end
        EXPECT_EQ(log.count("fires nothing"), 1);
    }
}

TEST(VehicleWeapon, AZeroFireRateEndsEachCycleInItsOwnFrame) {
    GunshipWorld w;
    // A cycle of zero length is over in the frame it begins, so the flag is down again after one
    // step and the following five steps fire nothing.
    w.weapon().fire_rate = 0;
    w.vehicle->fire = true;
    w.step(1);
    EXPECT_EQ(w.shells().size(), 1u);
    EXPECT_FALSE(w.vehicle->fire);
    w.step(5);
    EXPECT_EQ(w.shells().size(), 1u);
}

}  // namespace
}  // namespace city
