// Sections: registration; the start step (lifetimes); the per-frame step (drop, homing, the ray); the
// bullet impact; explosions, fire patches and surface effects.
#include "weapons/sc_bullet.h"

#include <cmath>
#include <string>
#include <string_view>

#include "characters/sc_man.h"
#include "core/Functions.h"
#include "core/checked.h"
#include "core/sc_game.h"
#include "platform/audio/audio_system.h"
#include "platform/base/log.h"
#include "platform/physics/colliders.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"
#include "platform/scene/scene_io.h"
#include "vehicles/sc_vehicle.h"
#include "weapons/sc_explosion.h"
#include "weapons/sc_fire.h"
#include "weapons/sc_object_death.h"

namespace city {

namespace {

// Turned into a lifetime by start, not measured in flight: at 100 m/s the projectile lives 1000 /
// 100 = 10 s.
constexpr float kRange = 1000;             // metres of flight before a projectile is removed
constexpr double kIncendiaryLifetime = 1;  // seconds
constexpr float kDropRate = 10;            // degrees per second the nose drops with gravity
constexpr float kHomingCone = 60;          // degrees off the nose, in pitch and in yaw
constexpr float kHomingRate = 20;          // fraction of the turn per second
constexpr float kPushDivisor = 10;         // a bullet pushes bodies by force / 10
constexpr float kHitSoundVolume = 0.2f;
constexpr double kMarkLifetime = 5;  // seconds a mark stays
constexpr int kWantedPerPoliceHit = 2;

// Surface effect indices into the hub's decal records.
constexpr int kSurfaceDefault = 0;
constexpr int kSurfaceMetal = 1;
constexpr int kSurfaceWater = 2;
constexpr int kSurfaceWood = 3;
constexpr int kSurfaceMan = 4;
constexpr int kSurfaceGlass = 5;

// The surface effect of a struck collider, by its material in the order the tests run; the default for
// terrain and unknown materials, none (-1) for the default on a person.
int surfaceIndex(const pf::Collider& collider, const pf::Object& struckRoot) {
    // Terrain skips the name tests. The names are compared whole, including the instance suffix,
    // so a material without that suffix falls through to the default.
    if (collider.kind() != pf::ColliderKind::Terrain) {
        const std::string name = collider.materialName();
        if (name == "Metal (Instance)") return kSurfaceMetal;
        if (name == "Water (Instance)") return kSurfaceWater;
        if (name == "Wood (Instance)") return kSurfaceWood;
        if (name == "Glass (Instance)") return kSurfaceGlass;
        if (name == "man (Instance)") return kSurfaceMan;
    }
    // Reached only when no material matched. A person whose collider has the "man" material has
    // already returned kSurfaceMan; the -1 tells impact to play no effect.
    return struckRoot.compareTag("man") ? -1 : kSurfaceDefault;
}

void push(pf::Rigidbody& body, pf::Vec3 force) {
    body.addForce(force);
}

}  // namespace

void sc_bullet::reflect(pf::TypeBuilder<sc_bullet>& t) {
    t.PF_FIELD(game_sc)
        .PF_FIELD(team)
        .PF_FIELD(root)
        .PF_FIELD(target)
        .PF_FIELD(explosion)
        .PF_FIELD(fire)
        .PF_FIELD(use_gravity)
        .PF_FIELD(type)
        .PF_FIELD(_speed)
        .PF_FIELD(power)
        .PF_FIELD(force)
        .PF_FIELD(exp_radius)
        .PF_FIELD(RPGBullet)
        .PF_OP(CrieteExpl);
}

void sc_bullet::start() {
    // A speed of 0 never reaches the range: the projectile then lives until something removes it.
    const double lifetime = static_cast<double>(kRange) / static_cast<double>(_speed);
    // A speed of 0 makes the quotient infinite and a negative speed makes it negative; neither may
    // be passed on as a delay.
    if (std::isfinite(lifetime) && lifetime > 0) world().destroy(&object(), lifetime);
    // An incendiary gets this second, usually shorter limit: at 100 m/s it goes after 1 s, having
    // flown about 100 m instead of 1000.
    if (type == 2) world().destroy(&object(), kIncendiaryLifetime);
}

// One frame runs in a fixed order: take the heading, turn the nose, test the path ahead, then
// move. The hit handlers therefore see the projectile where it stood at the start of the frame,
// before this frame's step.
void sc_bullet::update() {
    pf::Transform& self = transform();
    const float dt = world().time().deltaTime;
    // Taken before gravity and homing turn the projectile, so both the ray and the move use the
    // old heading, and a turn made now shows in the flight path one frame later.
    const pf::Vec3 d = self.forward();

    if (use_gravity) {
        const pf::Vec3 e = self.eulerAngles();
        // A growing x angle points the nose down. Only the heading changes, not the speed: at 0.02
        // s per frame the nose drops 0.2 degrees, and the path bends as later frames follow it.
        self.setEulerAngles({e.x + kDropRate * dt, e.y, e.z});
    }

    if (pf::Object* aim = target.get()) {
        const pf::Quat wanted = pf::Quat::lookRotation(aim->transform().position() - self.position());
        const pf::Vec3 want = wanted.eulerAngles();
        // Measured after the gravity drop, so homing also works against that drop. Pitch and yaw
        // must both be inside the cone; roll is not tested. A target 70 degrees to the side is not
        // followed, even if it is level with the nose.
        const pf::Vec3 off = Functions::Angle180Abs(want - self.eulerAngles());
        // Each frame covers a share of the turn still left: at 0.02 s that is 0.02 * 20 = 0.4, so
        // the correction is quick at first and then eases. The share reaches 1 at a frame time of
        // 0.05 s. The wanted roll is 0, which also levels the projectile.
        if (off.x < kHomingCone && off.y < kHomingCone)
            self.setRotation(
                pf::slerp(self.rotation(), pf::Quat::euler(want.x, want.y, 0), dt * kHomingRate));
    }

    // The ray and the move share this length, so consecutive rays join end to end and a thin wall
    // between two frame positions is still tested. At 100 m/s and 0.02 s it is 2 m.
    const float step = _speed * dt;
    if (auto* physics = pf::PhysicsWorld::of(world()))
        if (auto hit = physics->raycast(self.position(), d, step)) {
            pf::Transform* struck = hit->transform.get();
            // The roots are compared, so the shooter's limbs and carried parts are all passed
            // through. With no shooter set, root is null and every struck object counts.
            if (struck && &struck->root().object() != root.get()) {
                // Looks at the struck object itself, not its root, and runs before the switch, so
                // the vehicle is destroyed first and the projectile's normal effect still follows.
                if (RPGBullet)
                    if (auto* vehicle = struck->object().getComponent<sc_vehicle>()) vehicle->Death();
                switch (type) {
                    case 0:
                        impact(*hit, d);
                        break;
                    case 1:
                        CrieteExpl();
                        break;
                    case 2:
                        CrieteFire(*hit);
                        break;
                    // Any other type has no hit effect and is not removed here; it flies on until
                    // its lifetime ends.
                    default:
                        break;
                }
            }
        }

    self.setPosition(self.position() + d * step);
}

// Handles a plain bullet's hit: surface effect first, then damage or a push, then the bullet's
// removal. Victims are looked up on the struck root, so a hit on a limb or a door counts for the
// whole person or vehicle.
void sc_bullet::impact(const pf::RaycastHit& hit, pf::Vec3 d) {
    pf::Transform* struck = hit.transform.get();
    pf::Collider* collider = hit.collider.get();
    if (!struck || !collider) return;
    pf::Object& struckRoot = struck->root().object();
    pf::Object* shooterRoot = root.get();
    // Stays null when there is no shooter or its root is not a person; the hit still does damage,
    // but no wanted score or enemy is set.
    sc_man* shooter = shooterRoot ? shooterRoot->getComponent<sc_man>() : nullptr;

    const int surface = surfaceIndex(*collider, struckRoot);
    // Only glass asks for a lasting mark; the other surfaces get just the particles and the sound.
    if (surface >= 0) CrieteDecal(surface, hit, surface == kSurfaceGlass);

    // A person takes the force through Damage, so the body push below is for everything else:
    // first the body the ray reported, otherwise one on the direct parent. Higher ancestors are
    // not searched.
    if (auto* victim = struckRoot.getComponent<sc_man>()) {
        if (shooter) {
            if (victim->cop) {
                shooter->Danger();
                shooter->AddWantedScore(kWantedPerPoliceHit);
            }
            shooter->enemy = pf::Ref<pf::Object>(&struckRoot);
        }
        victim->Damage(power, force, d, hit.point, shooterRoot);
    } else if (pf::Rigidbody* body = hit.rigidbody.get()) {
        // With force 10 the push is 10 / 10 = 1 along the flight direction.
        push(*body, d * force / kPushDivisor);
    } else if (pf::Transform* parent = struck->parent()) {
        if (auto* body = parent->object().getComponent<pf::Rigidbody>())
            push(*body, d * force / kPushDivisor);
    }

    // Separate from the chain above, so a vehicle can be both pushed and damaged by the same
    // bullet.
    if (auto* vehicle = struckRoot.getComponent<sc_vehicle>()) {
        if (vehicle->police && shooter) {
            shooter->AddWantedScore(kWantedPerPoliceHit);
            shooter->Danger();
        }
        vehicle->Damage(power, shooterRoot);
    }

    world().destroy(&object());
}

void sc_bullet::CrieteExpl() {
    // The log key contains the object's name, so each projectile name is reported once however
    // many are fired. Removing the projectile keeps it from reaching this point again every frame.
    if (!explosion) {
        pf::logOnce(pf::LogLevel::Error, "sc_bullet:no-explosion:" + object().name(),
                    "Projectile '" + object().name() + "' has no explosion template; it is removed");
        world().destroy(&object());
        return;
    }
    if (pf::Object* blast = pf::instantiate(world(), *explosion.get())) {
        // This is the position before the frame's move, so the blast sits up to one step short of
        // the surface: at most 2 m at 100 m/s and 0.02 s.
        blast->transform().setPosition(transform().position());
        if (auto* e = blast->getComponent<sc_explosion>()) {
            // These replace the template's own values. They must be written now, because the
            // explosion reads them 0.01 s after its start.
            e->power = power;
            e->force = force;
            e->radius = exp_radius;
            e->root = root;
        }
    }
    world().destroy(&object());
}

void sc_bullet::CrieteFire(const pf::RaycastHit& hit) {
    if (!fire) {
        pf::logOnce(pf::LogLevel::Error, "sc_bullet:no-fire:" + object().name(),
                    "Projectile '" + object().name() + "' has no fire template; it is removed");
        world().destroy(&object());
        return;
    }
    if (pf::Object* patch = pf::instantiate(world(), *fire.get())) {
        if (auto* f = patch->getComponent<sc_fire>()) f->root = root;
        patch->transform().setPosition(transform().position());
        if (pf::Transform* struck = hit.transform.get()) {
            // The patch must hang under what it burns, because sc_fire finds its victim through
            // its own root or parent. A body on the hit or on the struck root qualifies, as does a
            // destructible prop struck directly; on anything else the patch stays unattached.
            const bool onBody = hit.rigidbody || struck->root().object().getComponent<pf::Rigidbody>();
            if (onBody || struck->object().getComponent<sc_object_death>())
                patch->transform().setParent(struck);
        }
    }
    world().destroy(&object());
}

// Plays up to three parts of one surface record: particles, a sound and, when asked, a mark. Each
// part is optional, and without the hub or the record nothing is played.
void sc_bullet::CrieteDecal(int index, const pf::RaycastHit& hit, bool decal) {
    sc_game* hub = game_sc.get();
    if (!hub) return;
    const ClassDecal* record = at(hub->decal, index, "sc_game.decal");
    if (!record) return;
    pf::Random& random = world().random();
    // Turns the template's up axis onto the surface normal, so effects point out of a wall as they
    // would out of the floor.
    const pf::Quat rotation = pf::Quat::fromToRotation(pf::Vec3::up(), hit.normal);

    if (record->particle) {
        pf::InstantiateArgs args;
        args.position = hit.point;
        // Attached only to things with a rigid body, so the particles travel with a moving target.
        args.rotation = rotation;
        if (pf::Object* p = pf::instantiate(world(), *record->particle.get(), args))
            if (hit.rigidbody)
                if (pf::Transform* struck = hit.transform.get()) p->transform().setParent(struck);
    }

    if (!record->sound.empty()) {
        // The upper bound is exclusive: three sounds give 0, 1 or 2.
        const int pick = random.range(0, static_cast<int>(record->sound.size()));
        const pf::AudioClipRef* clip = at(record->sound, pick, "ClassDecal.sound");
        if (clip && *clip)
            if (auto* audio = pf::AudioSystem::of(world()))
                audio->playClipAtPoint(*clip, transform().position(), kHitSoundVolume);
    }

    if (decal && !record->decal.empty()) {
        const int pick = random.range(0, static_cast<int>(record->decal.size()));
        const pf::TemplateRef* mark = at(record->decal, pick, "ClassDecal.decal");
        if (!mark || !*mark) return;
        pf::InstantiateArgs args;
        args.position = hit.point;
        args.rotation = rotation;
        if (pf::Object* m = pf::instantiate(world(), *mark->get(), args)) {
            // Parenting to the collider makes the mark move with the struck pane.
            if (pf::Collider* c = hit.collider.get()) m->transform().setParent(&c->transform());
            world().destroy(m, kMarkLifetime);
        }
    }
}

}  // namespace city
