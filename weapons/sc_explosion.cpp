// Sections: registration; the blast (sound, smoke and fire, debris, damage and push).
#include "weapons/sc_explosion.h"

#include "characters/sc_man.h"
#include "core/checked.h"
#include "platform/audio/audio_system.h"
#include "platform/math/scalar.h"
#include "platform/physics/colliders.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"
#include "platform/scene/scene_io.h"
#include "vehicles/sc_vehicle.h"

namespace city {

namespace {

// The creator sets power, force, radius and root right after placing the explosion.
constexpr double kBlastDelay = 0.01;   // seconds
// Also multiplies the number of audio voices: each blast starts six at full volume.
constexpr int kSoundCopies = 6;        // one clip played at once this many times: a loud blast
constexpr float kDebrisSpread = 1;     // metres per axis about the centre
constexpr float kScaleSpan = 5;        // the largest debris scale is this times part_scale
constexpr float kDamageFactor = 2.5f;  // people take this times the power at the centre
constexpr float kUpwardsModifier = 1;

// Linear falloff with the distance; a radius of 0 (or a bad one) reaches only colliders holding the centre.
float falloff(float distance, float radius) {
    // Written as a negated test so that a NaN radius lands here too and never reaches the
    // division.
    if (!(radius > 0)) return distance <= 0 ? 1.f : 0.f;
    // At 4 m with a radius of 10 the result is 1 - 0.4 = 0.6; from 10 m outwards the clamp holds
    // it at 0 instead of letting it go negative.
    return 1 - pf::clamp01(distance / radius);
}

}  // namespace

void sc_explosion::reflect(pf::TypeBuilder<sc_explosion>& t) {
    t.PF_FIELD(expl_part)
        .PF_FIELD(smoke)
        .PF_FIELD(fire)
        .PF_FIELD(sound_expl)
        .PF_FIELD(part_count)
        .PF_FIELD(part_scale)
        .PF_FIELD(part_mass)
        .PF_FIELD(root)
        .PF_FIELD(radius)
        .PF_FIELD(destroy_timer)
        .PF_FIELD(power)
        .PF_FIELD(force)
        .PF_FIELD(exp_power)
        .PF_OP(Explosion);
}

void sc_explosion::start() {
    // The string names the operation listed in reflect, so renaming the method means changing
    // both. Calling Explosion directly would use the template's values, before CrieteExpl has
    // written its own.
    invoke("Explosion", kBlastDelay);
}

// Runs once, from the delayed call set in start. Sound, smoke, fire and debris are created apart
// from this object, so they outlast its removal at the end; damage and push are dealt in a single
// pass.
void sc_explosion::Explosion() {
    pf::World& w = world();
    pf::Random& random = w.random();
    const pf::Vec3 centre = transform().position();
    const pf::Quat rotation = transform().rotation();

    if (!sound_expl.empty()) {
        const int pick = random.range(0, static_cast<int>(sound_expl.size()));
        const pf::AudioClipRef* clip = at(sound_expl, pick, "sc_explosion.sound_expl");
        if (clip && *clip)
            if (auto* audio = pf::AudioSystem::of(w))
                for (int i = 0; i < kSoundCopies; ++i) audio->playClipAtPoint(*clip, centre, 1);
    }

    pf::InstantiateArgs here;
    here.position = centre;
    here.rotation = rotation;
    // No lifetime is set for smoke or fire here, unlike the debris below.
    if (smoke) pf::instantiate(w, *smoke.get(), here);
    if (fire) pf::instantiate(w, *fire.get(), here);

    if (!expl_part.empty())
        for (int i = 0; i < part_count; ++i) {
            const int pick = random.range(0, static_cast<int>(expl_part.size()));
            const pf::TemplateRef* part = at(expl_part, pick, "sc_explosion.expl_part");
            // An empty entry costs only this piece; the other rounds still draw their own.
            if (!part || !*part) continue;
            pf::InstantiateArgs args;
            const float x = random.range(-kDebrisSpread, kDebrisSpread);
            const float y = random.range(-kDebrisSpread, kDebrisSpread);
            const float z = random.range(-kDebrisSpread, kDebrisSpread);
            args.position = centre + pf::Vec3{x, y, z};
            // Whole degrees from 0 to 359. The draws go into named variables because C++ does not
            // fix the order in which function arguments are evaluated, and the random sequence
            // depends on that order.
            const int rx = random.range(0, 360);
            const int ry = random.range(0, 360);
            const int rz = random.range(0, 360);
            args.rotation =
                pf::Quat::euler(static_cast<float>(rx), static_cast<float>(ry), static_cast<float>(rz));
            pf::Object* piece = pf::instantiate(w, *part->get(), args);
            if (!piece) continue;
            // Each axis is drawn separately, so pieces come out stretched: with part_scale 0.1
            // each side lies between 0.1 and 0.5.
            const float sx = random.range(part_scale, kScaleSpan * part_scale);
            const float sy = random.range(part_scale, kScaleSpan * part_scale);
            const float sz = random.range(part_scale, kScaleSpan * part_scale);
            piece->transform().setLocalScale({sx, sy, sz});
            // With part_mass 50 this gives 50 to 99. It is drawn even for a piece without a body,
            // so the number of draws does not depend on the template.
            const int mass = random.range(part_mass, 2 * part_mass);
            if (auto* body = piece->getComponent<pf::Rigidbody>()) body->mass = static_cast<float>(mass);
            // Each piece gets its own time, 3 to 6 s by default, so the debris thins out instead
            // of vanishing at once.
            w.destroy(piece, random.range(destroy_timer, 2 * destroy_timer));
        }

    if (auto* physics = pf::PhysicsWorld::of(w)) {
        pf::Object* killer = root.get();
        // Works per collider, not per object: a vehicle with three colliders in the sphere is
        // handled three times.
        for (pf::Collider* c : physics->overlapSphere(centre, radius)) {
            // Measured to the nearest point of the bounds, so a large object is judged by its near
            // side, not its middle.
            const float d = pf::distance(centre, c->closestPointOnBounds(centre));
            const float t = falloff(d, radius);
            if (pf::Rigidbody* body = c->attachedRigidbody())
                body->addExplosionForce(t * exp_power * force, centre, radius, kUpwardsModifier);
            // A body on the direct parent gets a push of its own, without the force factor: at t =
            // 0.6 that is 0.6 * 2000 = 1200.
            if (pf::Transform* parent = c->transform().parent())
                if (auto* body = parent->object().getComponent<pf::Rigidbody>())
                    body->addExplosionForce(t * exp_power, centre, radius, kUpwardsModifier);
            // The person must be on the collider's own object, while vehicles are looked up at the
            // root. With power 100 and t = 0.6 a person takes 0.6 * 100 * 2.5 = 150, a vehicle 60.
            if (auto* man = c->getComponent<sc_man>())
                man->Damage(t * power * kDamageFactor, t * exp_power * force, {}, {}, killer);
            if (auto* vehicle = c->transform().root().object().getComponent<sc_vehicle>())
                if (vehicle->health > 0) vehicle->Damage(t * power, killer);
        }
    }

    w.destroy(&object());
}

}  // namespace city
