// What weapons leave behind: the projectile templates the weapon table names, the explosions (the rockets'
// and the hub's) with their debris, smoke and fire, the fire patch of the flame thrower, and the city's
// destructible props.
#include <string>

#include "content/generator/content.h"
#include "platform/physics/colliders.h"
#include "platform/physics/rigidbody.h"
#include "platform/render/particle_system.h"
#include "weapons/sc_bullet.h"
#include "weapons/sc_explosion.h"
#include "weapons/sc_fire.h"
#include "weapons/sc_object_death.h"

namespace citygen {

namespace {

// Settings for one particle system, with defaults for a short burst. Call sites fill it with
// designated initializers, which must follow the declaration order, so a field moved here breaks
// them.
struct Emitter {
    pf::Color color;
    float duration = 0.3f;  // seconds of emission
    bool loop = false;
    float rate = 100;    // particles per second
    float lifetime = 1;  // seconds
    float speed = 2;     // m/s
    float size = 0.3f;   // metres
    float gravity = 0;   // times 9.81 m/s^2
    float angle = 45;    // degrees from the object's forward
    // Cap on live particles. Both bursts land on it exactly: the smoke emits 40/s for 1.5 s and
    // the flash 400/s for 0.15 s, 60 each, all still alive when emission ends. Raising a rate or
    // duration there needs a higher cap to show.
    int maxParticles = 60;
};

// Copies the settings onto a new particle system on `o`. The direction is not among them:
// particles leave along the object's +z, so the caller turns the object first.
pf::ParticleSystem* emitter(Content& c, pf::Object* o, const Emitter& e) {
    auto* p = c.add<pf::ParticleSystem>(o);
    p->loop = e.loop;
    p->duration = e.duration;
    p->rateOverTime = e.rate;
    p->startLifetime = e.lifetime;
    p->startSpeed = e.speed;
    p->startSize = e.size;
    p->startColor = e.color;
    p->maxParticles = e.maxParticles;
    p->gravityModifier = e.gravity;
    p->shapeAngle = e.angle;
    return p;
}

// A one-shot effect. Emitters point along +z, so the template turns the nose up.
void burst(Content& c, const std::string& name, const Emitter& e) {
    pf::Object* root = c.object(name, nullptr, {}, {-90, 0, 0});
    emitter(c, root, e);
    c.addTemplate(name, root);
}

// A piece thrown by an explosion: its mass and scale are set by the explosion.
void debris(Content& c, const std::string& name, const char* material) {
    pf::Object* root = c.object(name);
    c.add<pf::BoxCollider>(root);
    auto* rb = c.add<pf::Rigidbody>(root);
    // Only a starting value, as the explosion sets the mass.
    rb->mass = 50;
    rb->angularDrag = 0.5f;
    // A unit cube, so the scale given to the root is directly the piece's size in metres.
    c.shape("model", root, "box", material, {}, {1, 1, 1});
    c.addTemplate(name, root);
}

// An explosion template with the shared debris, blast sounds, smoke and flash.
void explosion(Content& c, const std::string& name, int parts) {
    pf::Object* root = c.object(name);
    auto* e = c.add<city::sc_explosion>(root);
    // The debris, smoke and flash are looked up by name here, so makeWeaponsFx registers those
    // templates before it calls this.
    e->expl_part = {c.tpl("debris_metal"), c.tpl("debris_dark")};
    e->sound_expl = {c.clip("blast_0"), c.clip("blast_1"), c.clip("blast_2")};
    e->smoke = c.tpl("explosion_smoke");
    e->fire = c.tpl("explosion_flash");
    e->part_count = parts;
    c.addTemplate(name, root);
}

// Adds the bullet component with its kind: 0 for the plain bullet, 1 for the two that carry an
// explosion, 2 for the flame. It returns the component so that the caller can set what only that
// kind needs.
city::sc_bullet* projectile(Content& c, pf::Object* root, int type) {
    auto* b = c.add<city::sc_bullet>(root);
    b->type = type;
    return b;
}

}  // namespace

// Registers materials first, then templates from the innermost outwards, since each looks up the
// ones it refers to by name: debris and bursts, the explosions made of them, the fire patch, and
// last the projectiles that name an explosion or the patch. The stall and barrel materials are for
// placeDestructibleProps.
void makeWeaponsFx(Content& c) {
    c.addMaterial("rocket", {0.30f, 0.35f, 0.25f, 1});
    c.addMaterial("debris_metal", {0.35f, 0.33f, 0.30f, 1});
    c.addMaterial("debris_dark", {0.12f, 0.11f, 0.10f, 1});
    c.addMaterial("explosion", {1.00f, 0.75f, 0.20f, 0.6f});
    c.addMaterial("stall", {0.20f, 0.45f, 0.55f, 1});
    c.addMaterial("stall_broken", {0.10f, 0.20f, 0.24f, 1});
    c.addMaterial("barrel", {0.55f, 0.15f, 0.10f, 1});
    c.addMaterial("barrel_broken", {0.25f, 0.08f, 0.05f, 1});

    debris(c, "debris_metal", "debris_metal");
    debris(c, "debris_dark", "debris_dark");
    burst(c, "explosion_smoke",
          {.color = {0.25f, 0.24f, 0.23f, 0.7f},
           .duration = 1.5f,
           .rate = 40,
           .lifetime = 4,
           .speed = 1.5f,
           .size = 2.5f,
           .angle = 30});
    burst(c, "explosion_flash",
          {.color = {1, 0.6f, 0.15f, 0.9f},
           .duration = 0.15f,
           .rate = 400,
           .lifetime = 0.5f,
           .speed = 8,
           .size = 1.2f,
           .angle = 90});
    explosion(c, "explosion_rocket", 16);
    // Placed by a vehicle's burn-out with the template's values and no killer.
    {
        pf::Object* root = c.object("explosion_0");
        auto* e = c.add<city::sc_explosion>(root);
        // Shares its debris, smoke and flash with explosion() but is filled in separately, with
        // two blast sounds and 12 pieces; a change to explosion() does not reach it.
        e->expl_part = {c.tpl("debris_metal"), c.tpl("debris_dark")};
        e->sound_expl = {c.clip("blast_1"), c.clip("blast_2")};
        e->smoke = c.tpl("explosion_smoke");
        e->fire = c.tpl("explosion_flash");
        e->part_count = 12;
        c.addTemplate("explosion_0", root);
    }

    {
        pf::Object* patch = c.object("fire_patch");
        c.add<city::sc_fire>(patch);
        // The flames sit on a child so that only they are turned upwards, while the patch's root
        // keeps an unturned frame.
        pf::Object* flames = c.object("flames", patch, {}, {-90, 0, 0});
        // Looping, so the 5 s is the length of a cycle and not the end of the fire. About 30 * 0.6
        // = 18 particles are alive at a time.
        emitter(c, flames,
                {.color = {1, 0.45f, 0.08f, 0.85f},
                 .duration = 5,
                 .loop = true,
                 .rate = 30,
                 .lifetime = 0.6f,
                 .speed = 1.5f,
                 .size = 0.35f,
                 .angle = 20});
        c.addTemplate("fire_patch", patch);
    }

    // The weapon sets speed, power and force; what stays here is what each kind of shot is.
    {
        pf::Object* bullet = c.object("bullet");
        projectile(c, bullet, 0);
        c.shape("model", bullet, "sphere", "bullet", {}, {0.04f, 0.04f, 0.08f});
        c.addTemplate("bullet", bullet);
    }
    {
        pf::Object* rocket = c.object("rocket");
        auto* b = projectile(c, rocket, 1);
        b->RPGBullet = true;
        b->explosion = c.tpl("explosion_rocket");
        // The cylinder stands on y; a quarter turn about x lays it along z, the direction of
        // flight.
        c.shape("model", rocket, "cylinder", "rocket", {}, {0.09f, 0.3f, 0.09f}, {90, 0, 0});
        c.addTemplate("rocket", rocket);
    }
    {
        pf::Object* grenade = c.object("launcher_grenade");
        // The same kind and explosion as the rocket, but with gravity on and RPGBullet left at its
        // default.
        auto* b = projectile(c, grenade, 1);
        b->use_gravity = true;
        b->explosion = c.tpl("explosion_rocket");
        c.shape("model", grenade, "sphere", "grenade", {}, {0.1f, 0.1f, 0.14f});
        c.addTemplate("launcher_grenade", grenade);
    }
    {
        pf::Object* flame = c.object("flame");
        projectile(c, flame, 2)->fire = c.tpl("fire_patch");
        // Emits from the projectile's own root, forwards and not up. A particle covers only 0.5 *
        // 0.15 = 0.075 m before it dies, so the flame stays a small puff, with about 60 * 0.15 = 9
        // particles alive.
        emitter(c, flame,
                {.color = {1, 0.55f, 0.1f, 0.8f},
                 .duration = 1,
                 .loop = true,
                 .rate = 60,
                 .lifetime = 0.15f,
                 .speed = 0.5f,
                 .size = 0.25f,
                 .angle = 60});
        c.addTemplate("flame", flame);
    }
}

// Builds a prop whose origin is the middle of its base, so `at` is a point on the ground. Both
// looks are made up front, and the death component holds the health and a pointer to each.
pf::Object* buildDestructibleProp(Content& c, const DestructibleForm& form, pf::Object* parent, pf::Vec3 at,
                                  float yaw) {
    pf::Object* root = c.object(form.name, parent, at, {0, yaw, 0});
    auto* box = c.add<pf::BoxCollider>(root);
    // Raised by half the height to stand on the origin, as the intact model does. The collider is
    // on the root, not on either look, so hiding a look does not remove it.
    box->center = {0, form.size.y / 2, 0};
    box->size = form.size;
    box->material = c.asset<pf::PhysicMaterial>(form.surface);
    auto* d = c.add<city::sc_object_death>(root);
    d->health = form.health;
    d->sound_death = c.clip("prop_break");
    d->object = c.shape("intact", root, "box", form.material, {0, form.size.y / 2, 0}, form.size);
    // Slumped and dark: the same footprint at a third of the height.
    const pf::Vec3 low{form.size.x * 1.1f, form.size.y / 3, form.size.z * 1.1f};
    // A barrel of 0.6 x 0.9 x 0.6 becomes 0.66 x 0.3 x 0.66 with its centre at 0.15. The 8 degree
    // tilt sinks one lower edge about 4 cm below the base.
    d->object_death = c.shape("broken", root, "box", form.brokenMaterial, {0, low.y / 2, 0}, low, {0, 0, 8});
    // Hidden from the start, or both looks would be drawn at once.
    d->object_death->setActive(false);
    return root;
}

// `centre` is where the first barrel stands, not the middle of the group.
void placeDestructibleProps(Content& c, pf::Object* parent, pf::Vec3 centre) {
    const DestructibleForm barrel{.name = "Barrel",
                                  .size = {0.6f, 0.9f, 0.6f},
                                  .material = "barrel",
                                  .brokenMaterial = "barrel_broken",
                                  .surface = "Metal",
                                  .health = 30};
    const DestructibleForm stall{.name = "Stall",
                                 .size = {2, 1.4f, 1},
                                 .material = "stall",
                                 .brokenMaterial = "stall_broken",
                                 .surface = "Wood",
                                 .health = 200};
    // Barrels at x = 0, 0.9 and 1.8, turned 0, 20 and 40 degrees. Turning widens a 0.6 m box, to
    // about 0.77 and 0.85 m along x, which still leaves some 9 cm between the last two.
    for (int k = 0; k < 3; ++k)
        buildDestructibleProp(c, barrel, parent, centre + pf::Vec3{static_cast<float>(k) * 0.9f, 0, 0},
                              static_cast<float>(k) * 20);
    // Level with the middle barrel and 2.5 m behind the row along +z.
    buildDestructibleProp(c, stall, parent, centre + pf::Vec3{0.9f, 0, 2.5f}, 0);
}

}  // namespace citygen
