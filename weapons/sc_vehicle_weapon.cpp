// Sections: registration and start; the frame (turret, trigger); the shot; the multi-barrel pattern; the
// muzzle flash.
#include "weapons/sc_vehicle_weapon.h"

#include <cmath>
#include <string_view>

#include "core/Functions.h"
#include "core/checked.h"
#include "core/sc_game.h"
#include "platform/audio/audio_system.h"
#include "platform/base/log.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"
#include "platform/scene/scene_io.h"
#include "vehicles/sc_vehicle.h"
#include "weapons/sc_bullet.h"

namespace city {

namespace {

constexpr float kAimRange = 5000;    // metres
constexpr float kAimFallback = 500;  // metres ahead of the pivot when the ray hits nothing
constexpr double kFlashSeconds = 0.05;
constexpr float kShotVolume = 0.5f;
constexpr float kRecoilFactor = 25;  // newtons per unit of the weapon's force
constexpr float kSpreadStep = 0.1f;  // degrees per unit of spread

pf::Object* child(pf::Object& parent, std::string_view name) {
    pf::Transform* t = parent.transform().find(name);
    return t ? &t->object() : nullptr;
}

}  // namespace

// FireEffectFalse is also named as a string in Shoot's delayed call, so a rename has to change
// both places.
void sc_vehicle_weapon::reflect(pf::TypeBuilder<sc_vehicle_weapon>& t) {
    t.PF_FIELD(weapon)
        .PF_FIELD(weapon_index)
        .PF_FIELD(turret_speed)
        .PF_FIELD(metkost)
        .PF_FIELD(shoot)
        .PF_FIELD(fire_timer)
        .PF_FIELD(target)
        .PF_FIELD(vehicle_sc)
        .PF_FIELD(game_script)
        .PF_FIELD(body)
        .PF_FIELD(controller)
        .PF_OP(Shoot)
        .PF_OP(OtherWeapon)
        .PF_OP(FireEffectFalse)
        .PF_OP(FireEffectTrue)
        .PF_OP(AllFireEffectFalse);
}

void sc_vehicle_weapon::start() {
    if (pf::Object* game = world().find("Game")) game_script = game->getComponent<sc_game>();
    if (!game_script) pf::logGuardOnce("sc_vehicle_weapon: no game manager (sc_game on \"Game\")");
    vehicle_sc = getComponent<sc_vehicle>();
    if (!vehicle_sc) pf::logGuardOnce("sc_vehicle_weapon: no sc_vehicle on its object; the weapons are off");
    body = child(object(), "body");
    controller = child(object(), "controller");
}

// Gives null when weapon_index lies outside the list, so callers test the result. The pointer aims
// into the vector and goes stale when weapons are added or removed.
ClassVehicleWeapon* sc_vehicle_weapon::current() {
    return at(weapon, weapon_index, "sc_vehicle_weapon.weapon");
}

// Turning comes before firing, so a shot leaves along this frame's angles. With the engine off
// neither runs, and a started cycle keeps its fire_timer until the engine works again.
void sc_vehicle_weapon::update() {
    sc_vehicle* vehicle = vehicle_sc.get();
    if (!vehicle || !vehicle->engine_work) return;
    ClassVehicleWeapon* w = current();
    if (!w) return;

    // A vehicle rolled 90 degrees or more stops aiming. Rocket weapons skip the turning too and
    // fire along their pivot as it stands.
    const float roll = Functions::AngleSingle180(transform().localEulerAngles().z);
    if (roll > -90 && roll < 90 && !w->rocket) turnTurret(*w);

    if (!vehicle->fire) return;
    if (!shoot) {
        if (w->bullets > 0) {
            // Set before the call, so a shot that Shoot() refuses for a missing part still uses up
            // a cycle instead of being tried again in each frame.
            shoot = true;
            Shoot();
        }
        if (!shoot) return;
    }
    // The shot may have switched the vehicle off or removed this weapon.
    w = current();
    if (!w || !vehicle_sc) return;
    // The frame of the shot counts too: at 0.04 s per frame and a fire_rate of 0.1 the timer reads
    // 0.04, 0.08 and 0.12, and the cycle ends in the third frame.
    fire_timer += world().time().deltaTime;
    if (fire_timer >= w->fire_rate) {
        fire_timer = 0;
        shoot = false;
        vehicle_sc->fire = false;
        if (w->other_weapon.active) OtherWeapon();
    }
}

// The step is proportional to the angle left, so the turret slows as it nears the aim. With
// turret_speed 5 and 40 degrees left it moves 2 degrees; at the default 100 the step is the whole
// angle.
void sc_vehicle_weapon::turnTurret(ClassVehicleWeapon& w) {
    if (!w.turret_point) {
        pf::logGuardOnce("sc_vehicle_weapon: a weapon without an aiming pivot (turret_point)");
        return;
    }
    pf::Transform& pivot = w.turret_point->transform();
    const pf::Vec3 to = vehicle_sc->target_pos - pivot.position();
    const pf::Vec3 wanted = pf::Quat::lookRotation(to).eulerAngles();
    const pf::Vec3 diff = Functions::Angle180(pivot.eulerAngles() - wanted);
    const float a = diff.y, b = diff.x;
    pf::Vec3 local = pivot.localEulerAngles();
    const float yawStep = std::abs(a * turret_speed) / 100;
    if (a > 0)
        local.y -= yawStep;
    else if (a < 0)
        local.y += yawStep;
    // Upward and downward turns are tested apart, angle.x limiting the negative side and angle.y
    // the positive one, so a pivot at one limit can still move back the other way.
    const float pitch = Functions::AngleSingle180(local.x);
    const float pitchStep = std::abs(b * turret_speed) / 100;
    if (b > 0 && pitch > -w.angle.x)
        local.x -= pitchStep;
    else if (b < 0 && pitch < w.angle.y)
        local.x += pitchStep;
    pivot.setLocalEulerAngles(local);
    // Read back, so the parts copy the angles as the pivot holds them.
    const pf::Vec3 held = pivot.localEulerAngles();
    // The turret takes just the yaw and `dulo` just the pitch; their other local angles stay.
    if (w.turret) {
        pf::Vec3 e = w.turret->transform().localEulerAngles();
        e.y = held.y;
        w.turret->transform().setLocalEulerAngles(e);
    }
    if (w.dulo) {
        pf::Vec3 e = w.dulo->transform().localEulerAngles();
        e.x = held.x;
        w.dulo->transform().setLocalEulerAngles(e);
    }
}

void sc_vehicle_weapon::Shoot() {
    ClassVehicleWeapon* wp = current();
    if (!wp) return;
    ClassVehicleWeapon& w = *wp;
    // A weapon short of a part fires nothing at all, so it keeps its rounds.
    if (!w.turret_point || !w.shoot_point || !w.bullet) {
        pf::logGuardOnce(
            "sc_vehicle_weapon: a weapon without its pivot (turret_point), shot origin (shoot_point) or "
            "projectile template (bullet) fires nothing");
        return;
    }
    w.bullets -= 1;
    FireEffectTrue();
    invoke("FireEffectFalse", kFlashSeconds);
    if (w.sound_shoot)
        if (auto* audio = pf::AudioSystem::of(world()))
            audio->playClipAtPoint(w.sound_shoot, transform().position(), kShotVolume);

    // Both spreads are in tenths of a degree: _return 3 and metkost 2 give k = 5, at most half a
    // degree per axis. A k of 0 or less skips the draw and means no spread.
    const int k = w._return + metkost;
    pf::Random& rng = world().random();
    const int x = k > 0 ? rng.range(-k, k) : 0;
    const int y = k > 0 ? rng.range(-k, k) : 0;

    pf::Transform& pivot = w.turret_point->transform();
    std::optional<pf::RaycastHit> hit;
    // The ray runs from the pivot while the projectile leaves shoot_point; turning the projectile
    // toward the point found makes an offset barrel meet the pivot's line of aim.
    if (auto* physics = pf::PhysicsWorld::of(world()))
        hit = physics->raycast(pivot.position(), pivot.forward(), kAimRange);
    const pf::Vec3 aim = hit ? hit->point : pivot.transformPoint({0, 0, kAimFallback});

    pf::Transform& origin = w.shoot_point->transform();
    pf::InstantiateArgs args;
    args.position = origin.position();
    args.rotation = pf::Quat::lookRotation(aim - origin.position());
    if (pf::Object* shot = pf::instantiate(world(), *w.bullet.get(), args)) {
        pf::Vec3 e = shot->transform().localEulerAngles();
        e.x += static_cast<float>(x) * kSpreadStep;
        e.y += static_cast<float>(y) * kSpreadStep;
        shot->transform().setLocalEulerAngles(e);
        if (sc_bullet* b = shot->getComponent<sc_bullet>()) {
            b->power = w.power;
            b->exp_radius = w.exp_radius;
            b->_speed = w.bullet_speed;
            b->game_sc = game_script;
            if (target) b->target = target;
        } else {
            pf::logGuardOnce("sc_vehicle_weapon: the projectile template has no sc_bullet");
        }
    }

    // Recoil pushes against the aim direction at the pivot, so it can also tilt the vehicle: a
    // force of 10 gives 250 newtons.
    if (auto* rb = getComponent<pf::Rigidbody>())
        rb->addForceAtPosition(-pivot.forward() * (w.force * kRecoilFactor), pivot.position());
}

// Steps shoot_point through a grid, row by row downwards. With bullet_width 2, bullet_height 2 and
// bullet_dis 0.5 the offsets from centr_point go (0.5, 0), (0, -0.5), (0.5, -0.5) and back to (0,
// 0).
void sc_vehicle_weapon::OtherWeapon() {
    ClassVehicleWeapon* w = current();
    if (!w) return;
    ClassOtherWeapon& o = w->other_weapon;
    if (!o.centr_point || !w->shoot_point) {
        pf::logGuardOnce(
            "sc_vehicle_weapon: a barrel pattern without its first barrel (centr_point) or "
            "shot origin");
        return;
    }
    // Local positions of the two points are mixed here, so both need the same parent space.
    const pf::Vec3 c = o.centr_point->transform().localPosition();
    pf::Transform& sp = w->shoot_point->transform();
    pf::Vec2& p = o.point_pos;
    pf::Vec3 local = sp.localPosition();
    p.x += 1;
    local.x = c.x + o.bullet_dis * p.x;
    if (p.x >= static_cast<float>(o.bullet_width)) {
        p.x = 0;
        local.x = c.x;
        p.y += 1;
        local.y = c.y - o.bullet_dis * p.y;
    }
    if (p.y >= static_cast<float>(o.bullet_height)) {
        p = {0, 0};
        local = c;
    }
    sp.setLocalPosition(local);
}

void sc_vehicle_weapon::FireEffectTrue() {
    if (ClassVehicleWeapon* w = current(); w && w->muzzle_flash) w->muzzle_flash->setActive(true);
}

// Acts on the weapon that is current when the delay ends; AllFireEffectFalse covers the whole list
// whatever the index.
void sc_vehicle_weapon::FireEffectFalse() {
    if (ClassVehicleWeapon* w = current(); w && w->muzzle_flash) w->muzzle_flash->setActive(false);
}

void sc_vehicle_weapon::AllFireEffectFalse() {
    for (ClassVehicleWeapon& w : weapon)
        if (w.muzzle_flash) w.muzzle_flash->setActive(false);
}

}  // namespace city
