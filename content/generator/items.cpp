// Templates of things people carry, fire or leave behind, and the weapon table that names them (the
// pickups people drop are in pickups.cpp, projectiles in weapons_fx.cpp).
#include <string>

#include "content/generator/content.h"
#include "core/sc_game.h"
#include "core/sc_place_death.h"
#include "platform/physics/colliders.h"
#include "platform/physics/rigidbody.h"
#include "platform/render/particle_system.h"
#include "weapons/DestroyFinishedParticles.h"

namespace citygen {

namespace {

// Builds the templates for weapon models, hit particles, a thrown grenade, hand props and a death
// marker, and computes the weapon table. A weapon's kind is the link between the two halves: its
// lower-case name forms the keys under which makeItems registers a model and weaponTable later
// looks up model, picture and shot sound. The table also asks for projectile templates made by the
// weapon effects, so it can be built only after makeItems and that step have both run. Table
// positions serve as weapon numbers, and the per-weapon adjustments rely on them.
enum class Kind { Pistol, Rifle, Heavy };

// The result is part of asset keys such as "weapon_rifle" and "shoot_rifle", so a changed spelling
// must also be changed where the textures and sounds are named.
const char* kindName(Kind k) {
    switch (k) {
        case Kind::Pistol:
            return "pistol";
        case Kind::Rifle:
            return "rifle";
        case Kind::Heavy:
            return "heavy";
    }
    // Reached only by a value outside the enumerators; it keeps the function from ending without a
    // result.
    return "pistol";
}

// A weapon model: the root is the grip; the game finds "shoot_point", "muzzle_flash" and "particle".
void weaponModel(Content& c, Kind kind) {
    // Length sets every forward offset below, while thickness only separates heavy weapons from
    // the other two kinds.
    const float length = kind == Kind::Pistol ? 0.22f : kind == Kind::Rifle ? 0.8f : 1.0f;
    const float thick = kind == Kind::Heavy ? 0.12f : 0.06f;
    const std::string name = std::string("weapon_") + kindName(kind);
    pf::Object* root = c.object(name);
    // Centring the box at 0.35 of its length leaves 0.15 behind the grip and 0.85 in front. A
    // rifle of 0.8 m runs from z = -0.12 to 0.68.
    c.shape("model", root, "box", "gun_metal", {0, 0.03f, length * 0.35f}, {thick * 0.8f, thick, length});
    c.shape("grip", root, "box", "gun_metal", {0, -0.04f, 0}, {0.035f, 0.1f, 0.05f}, {15, 0, 0});
    // This is exactly the front face of the box above, 0.68 m for a rifle; change it together with
    // the 0.35 offset or shots will start inside the barrel or ahead of it.
    const float muzzle = length * 0.85f;
    c.object("shoot_point", root, {0, 0.03f, muzzle});
    // The flash is 0.2 m deep and centred 0.05 m past the muzzle, so it reaches 0.05 m back over
    // the barrel and 0.15 m out in front.
    pf::Object* flash = c.shape("muzzle_flash", root, "sphere", "muzzle_flash", {0, 0.03f, muzzle + 0.05f},
                                {0.12f, 0.12f, 0.2f});
    flash->setActive(false);  // shown for a moment per shot
    pf::Object* smoke = c.object("particle", root, {0, 0.03f, muzzle});
    auto* pf_ = c.add<pf::ParticleSystem>(smoke);
    // The puff must wait for a shot instead of playing as soon as the weapon appears.
    pf_->playOnAwake = false;
    pf_->loop = false;
    pf_->duration = 0.05f;
    // 200 per second over 0.05 s gives about 10 particles, below the cap of 20.
    pf_->rateOverTime = 200;
    pf_->startLifetime = 0.3f;
    pf_->startSpeed = 1.5f;
    pf_->startSize = 0.06f;
    pf_->startColor = {0.7f, 0.7f, 0.7f, 0.6f};
    pf_->maxParticles = 20;
    pf_->shapeAngle = 15;
    c.addTemplate(name, root);
}

// A burst of small particles where a shot lands on a surface.
void hitParticle(Content& c, const std::string& surface, pf::Color color) {
    pf::Object* root = c.object("particle_" + surface);
    auto* pf_ = c.add<pf::ParticleSystem>(root);
    // Without looping the burst comes to an end, which the component added below depends on to
    // find the particles finished.
    pf_->loop = false;
    pf_->duration = 0.1f;
    // 150 per second over 0.1 s gives about 15 particles, so the cap of 20 does not cut the burst
    // short.
    pf_->rateOverTime = 150;
    pf_->startLifetime = 0.35f;
    pf_->startSpeed = 2.5f;
    pf_->startSize = 0.05f;
    pf_->startColor = color;
    pf_->maxParticles = 20;
    pf_->gravityModifier = 0.5f;
    pf_->shapeAngle = 35;
    c.add<city::DestroyFinishedParticles>(root);
    c.addTemplate("particle_" + surface, root);
}

void box(Content& c, const std::string& name, const char* material, pf::Vec3 size) {
    pf::Object* root = c.object(name);
    c.shape("model", root, "box", material, {0, size.y / 2, 0}, size);
    c.addTemplate(name, root);
}

// The kind picks the shared model, picture, sound and base numbers; only the name belongs to the
// single weapon.
struct WeaponRow {
    const char* name;
    Kind kind;
};

// Index = position. 14 is the police weapon, 40 and 41 the minor pistols; the pickups name 1..15.
const WeaponRow kWeapons[] = {
    {"Unarmed", Kind::Pistol},  // 0: no model
    {"PM", Kind::Pistol},       {"Deagle", Kind::Pistol},  {"AKSU", Kind::Rifle},
    {"AK-47", Kind::Rifle},     {"M4", Kind::Rifle},       {"M16", Kind::Rifle},
    {"LR-300", Kind::Rifle},    {"P90", Kind::Rifle},      {"FNT", Kind::Rifle},
    {"AWP", Kind::Rifle},       {"M60", Kind::Heavy},      {"Minigun", Kind::Heavy},
    {"RPG", Kind::Heavy},       {"AK-74", Kind::Rifle},    {"Flamethrower", Kind::Heavy},
    {"Glock", Kind::Pistol},    {"Beretta", Kind::Pistol}, {"Colt", Kind::Pistol},
    {"USP", Kind::Pistol},      {"MP5", Kind::Rifle},      {"UZI", Kind::Rifle},
    {"Shotgun", Kind::Rifle},   {"SVD", Kind::Rifle},      {"G36", Kind::Rifle},
    {"FAMAS", Kind::Rifle},     {"AUG", Kind::Rifle},      {"SCAR", Kind::Rifle},
    {"Galil", Kind::Rifle},     {"Vector", Kind::Rifle},   {"Grenade launcher", Kind::Heavy},
    {"PKM", Kind::Heavy},       {"Saiga", Kind::Rifle},    {"Pump shotgun", Kind::Rifle},
    {"Revolver", Kind::Pistol}, {"TT", Kind::Pistol},      {"APS", Kind::Pistol},
    {"Skorpion", Kind::Rifle},  {"Thompson", Kind::Rifle}, {"Bizon", Kind::Rifle},
    {"Nagant", Kind::Pistol},   {"Walther", Kind::Pistol},
};

}  // namespace

// Used both for row 0 of the table and by buildPerson as the first slot of an armed person, so the
// two agree. Model, projectile and sounds keep their defaults.
city::ClassWeapon unarmedSlot() {
    city::ClassWeapon w;
    w.index = 0;
    w._name = kWeapons[0].name;
    w.type = 0;
    w.cross = 0;
    return w;
}

std::vector<city::ClassWeapon> weaponTable(Content& c) {
    std::vector<city::ClassWeapon> table;
    for (int i = 0; i < static_cast<int>(std::size(kWeapons)); ++i) {
        // Row 0 carries a pistol kind only as a filler; without this branch bare hands would get a
        // pistol's model and ammunition.
        if (i == 0) {
            table.push_back(unarmedSlot());
            continue;
        }
        const WeaponRow& row = kWeapons[i];
        city::ClassWeapon w;
        w.index = i;
        w._name = row.name;
        w.prefab = c.tpl(std::string("weapon_") + kindName(row.kind));
        // Every armed row starts with the plain bullet; the rocket, grenade and flame weapons
        // replace it after the loop.
        w.bullet = c.tpl("bullet");
        w.image = c.asset<pf::Texture2D>(std::string("weapon_") + kindName(row.kind));
        w.sound_shoot = c.clip(std::string("shoot_") + kindName(row.kind));
        w.bullet_speed = 500;
        // A small spread per index, so weapons of one kind are not all alike.
        const float v = static_cast<float>(i % 5) * 0.1f;
        // v runs from 0 to 0.4 and repeats every five rows, so AK-47 (4), FNT (9) and AK-74 (14)
        // end up with equal numbers.
        switch (row.kind) {
            case Kind::Pistol:
                w.type = 1;
                w.cross = 1;
                // Gives 30 to 38; Deagle, at index 2, has v = 0.2 and gets 34.
                w.range = 30 + 2 * v * 10;
                w.bot_rate = 3;
                w._return = 0.02f;
                w.min_return = 0.01f;
                w.max_return = 0.08f;
                w.recovery_return = 0.002f;
                w.fire_rate = 0.35f - 0.1f * v;
                // Current and maximum counts are set together, so a weapon starts fully loaded.
                w.bullets = w.max_bullets = 12;
                w.clips = w.max_clips = 4;
                w.power = 20 + 10 * v;
                w.force = 100;
                break;
            case Kind::Rifle:
                w.type = 2;
                w.cross = 2;
                w.range = 50 + 2 * v * 10;
                w.bot_rate = 5;
                w._return = 0.012f;
                w.min_return = 0.01f;
                w.max_return = 0.1f;
                w.recovery_return = 0.003f;
                // The spread raises this value for rifles, from 0.12 to 0.136, whereas it lowers
                // the pistols' from 0.35 to 0.31.
                w.fire_rate = 0.12f + 0.04f * v;
                w.bullets = w.max_bullets = 30;
                w.clips = w.max_clips = 3;
                w.power = 25 + 10 * v;
                w.force = 150;
                break;
            case Kind::Heavy:
                w.type = 3;
                w.cross = 3;
                // Heavy weapons ignore v, so M60, Minigun and PKM differ only in name and index.
                w.range = 60;
                w.bot_rate = 8;
                w._return = 0.015f;
                w.min_return = 0.02f;
                w.max_return = 0.15f;
                w.recovery_return = 0.004f;
                w.fire_rate = 0.08f;
                w.bullets = w.max_bullets = 100;
                w.clips = w.max_clips = 2;
                w.power = 40;
                w.force = 300;
                break;
        }
        table.push_back(std::move(w));
    }
    // The few with a character of their own.
    auto& rpg = table[13];
    // References into the table stay valid from here on because it no longer grows; another
    // push_back could move the rows and leave them dangling. The fixed positions follow kWeapons,
    // so inserting a row there shifts them all.
    rpg.bullets = rpg.max_bullets = 1;
    rpg.clips = rpg.max_clips = 5;
    rpg.fire_rate = 1.5f;
    rpg.power = 200;
    rpg.force = 2000;
    auto& awp = table[10];
    // Clips are not touched, so the three from the rifle kind remain.
    awp.bullets = awp.max_bullets = 5;
    awp.fire_rate = 1.2f;
    awp.power = 100;
    awp.range = 80;
    // Replaces the 22 that the pistol formula gives at index 2.
    table[2].power = 45;  // Deagle
    auto& launcher = table[30];
    launcher.bullets = launcher.max_bullets = 1;
    launcher.clips = launcher.max_clips = 6;
    launcher.fire_rate = 1.2f;
    launcher.power = 400;
    // Projectiles other than plain bullets: their templates come from the weapon effects.
    rpg.bullet = c.tpl("rocket");
    // Replaces the 500 set for every armed row, which suits plain bullets.
    rpg.bullet_speed = 60;
    launcher.bullet = c.tpl("launcher_grenade");
    launcher.bullet_speed = 35;
    auto& flamer = table[15];
    flamer.bullet = c.tpl("flame");
    flamer.bullet_speed = 25;
    flamer.range = 12;
    flamer.fire_rate = 0.05f;
    flamer.power = 5;
    flamer.force = 20;
    flamer.bullets = flamer.max_bullets = 200;
    // Shotguns: a handful of pellets per shell, spread a few degrees (one spread unit is 0.1 degree).
    for (int i : {22, 33}) {
        // Range, fire rate and power are all overwritten, which removes the per-index spread: both
        // shotguns end up alike except for name and index.
        auto& shotgun = table[static_cast<size_t>(i)];
        shotgun.bullet_count = 8;
        // In units of 0.1 degree, 25 to 45 means 2.5 to 4.5 degrees.
        shotgun.min_return = 25;
        shotgun.max_return = 45;
        shotgun._return = 5;
        shotgun.recovery_return = 0.5f;
        shotgun.fire_rate = 0.8f;
        shotgun.range = 20;
        shotgun.power = 15;
        shotgun.bullets = shotgun.max_bullets = 8;
        shotgun.clips = shotgun.max_clips = 4;
    }
    return table;
}

// Does not register anything itself: makeItems passes no parent and registers the result as a
// template, while buildPerson hangs it on the right hand and then moves it into place.
pf::Object* buildWeaponHolder(Content& c, pf::Object* parent) {
    pf::Object* holder = c.object("weapon_holder", parent);
    c.object("create_point", holder);
    return holder;
}

// Needs the meshes and materials to exist already, since the shapes refer to them by name.
void makeItems(Content& c) {
    c.addTemplate("weapon_holder", buildWeaponHolder(c, nullptr));
    weaponModel(c, Kind::Pistol);
    weaponModel(c, Kind::Rifle);
    weaponModel(c, Kind::Heavy);
    {
        pf::Object* g = c.object("grenade");
        auto* rb = c.add<pf::Rigidbody>(g);
        rb->mass = 0.4f;
        rb->angularDrag = 0.5f;
        // Half of the 0.12 m model diameter, so the collider matches the visible ball; resize both
        // together.
        c.add<pf::SphereCollider>(g)->radius = 0.06f;
        c.shape("model", g, "sphere", "grenade", {}, {0.12f, 0.12f, 0.12f});
        c.addTemplate("grenade", g);
    }
    // Surface effect indices: 0 default, 1 metal, 2 water, 3 wood, 4 man, 5 glass.
    hitParticle(c, "default", {0.55f, 0.5f, 0.45f, 1});
    hitParticle(c, "metal", {1, 0.8f, 0.4f, 1});
    hitParticle(c, "water", {0.6f, 0.75f, 0.95f, 0.8f});
    hitParticle(c, "wood", {0.55f, 0.38f, 0.2f, 1});
    hitParticle(c, "man", {0.6f, 0.05f, 0.05f, 1});
    hitParticle(c, "glass", {0.85f, 0.95f, 1, 0.8f});
    {
        pf::Object* mark = c.object("mark_glass");
        // A quad is flat, so its z scale stays 1 and only the 0.15 m sides matter.
        c.shape("model", mark, "quad", "glass_mark", {}, {0.15f, 0.15f, 1});
        c.addTemplate("mark_glass", mark);
    }
    // Hand-held props, in hub order: phone, cigarette, bottle, newspaper.
    box(c, "prop_phone", "prop_phone", {0.07f, 0.14f, 0.015f});
    box(c, "prop_cigarette", "prop_cigarette", {0.01f, 0.01f, 0.08f});
    box(c, "prop_bottle", "prop_bottle", {0.07f, 0.25f, 0.07f});
    box(c, "prop_newspaper", "prop_newspaper", {0.3f, 0.02f, 0.4f});
    {
        pf::Object* pd = c.object("place_death");
        c.add<city::sc_place_death>(pd)->car_count = 2;
        c.addTemplate("place_death", pd);
    }
}

}  // namespace citygen
