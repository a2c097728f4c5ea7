// People: one body form for the templates, the player and the people placed in a scene. The root (at the
// feet) carries the character, its body, capsule, animator and voice; the bones "Root_int" -> "Body_int" ->
// "Spine_int" with head, arms and legs carry coloured primitives, and each limb bone a kinematic body, a
// switched-off collider and a joint to its parent bone, the rig a limp body will use.
#include <string>

#include "characters/sc_RagDoll1.h"
#include "characters/sc_bot.h"
#include "characters/sc_cop.h"
#include "characters/sc_man.h"
#include "content/generator/content.h"
#include "core/sc_game.h"
#include "platform/anim/animator.h"
#include "platform/anim/legacy_animation.h"
#include "platform/audio/audio_source.h"
#include "platform/physics/colliders.h"
#include "platform/physics/joints.h"
#include "platform/physics/rigidbody.h"
#include "weapons/sc_weapon.h"

namespace citygen {

namespace {

enum class Look { Shirt, Trousers, Skin };
enum class Shape { Box, Sphere, Capsule };

struct BoneDef {
    const char* name;
    int parent;  // index in kBones; -1: "Root_int"
    pf::Vec3 position;
    Shape shape;
    Look look;
    pf::Vec3 centre;  // of the shape, in the bone's frame (metres)
    pf::Vec3 size;    // box size, or sphere/capsule diameter x height x diameter (metres)
    float mass;       // kg, of the limp body
};

// Standing, facing +z, feet at the origin: about 1.85 m tall.
const BoneDef kBones[] = {
    {"Body_int", -1, {0, 0, 0}, Shape::Box, Look::Trousers, {0, 0, 0}, {0.34f, 0.2f, 0.22f}, 12},
    {"Spine_int", 0, {0, 0.1f, 0}, Shape::Box, Look::Shirt, {0, 0.27f, 0}, {0.42f, 0.5f, 0.24f}, 20},
    {"Head", 1, {0, 0.55f, 0}, Shape::Sphere, Look::Skin, {0, 0.13f, 0}, {0.24f, 0.26f, 0.24f}, 5},
    {"UpperArm_L",
     1,
     {-0.27f, 0.48f, 0},
     Shape::Capsule,
     Look::Shirt,
     {0, -0.15f, 0},
     {0.11f, 0.3f, 0.11f},
     2.5f},
    {"Hand_L", 3, {0, -0.3f, 0}, Shape::Capsule, Look::Skin, {0, -0.14f, 0}, {0.09f, 0.28f, 0.09f}, 2},
    {"UpperArm_R",
     1,
     {0.27f, 0.48f, 0},
     Shape::Capsule,
     Look::Shirt,
     {0, -0.15f, 0},
     {0.11f, 0.3f, 0.11f},
     2.5f},
    {"Hand_R", 5, {0, -0.3f, 0}, Shape::Capsule, Look::Skin, {0, -0.14f, 0}, {0.09f, 0.28f, 0.09f}, 2},
    {"Thigh_L",
     0,
     {-0.1f, -0.08f, 0},
     Shape::Capsule,
     Look::Trousers,
     {0, -0.22f, 0},
     {0.15f, 0.44f, 0.15f},
     7},
    {"Calf_L", 7, {0, -0.44f, 0}, Shape::Capsule, Look::Trousers, {0, -0.21f, 0}, {0.12f, 0.42f, 0.12f}, 4},
    {"Thigh_R",
     0,
     {0.1f, -0.08f, 0},
     Shape::Capsule,
     Look::Trousers,
     {0, -0.22f, 0},
     {0.15f, 0.44f, 0.15f},
     7},
    {"Calf_R", 9, {0, -0.44f, 0}, Shape::Capsule, Look::Trousers, {0, -0.21f, 0}, {0.12f, 0.42f, 0.12f}, 4},
};

const char* const kPortraits[] = {"portrait_cop", "portrait_civilian_a", "portrait_civilian_b"};

}  // namespace

const std::vector<PersonType>& personTypes() {
    static const std::vector<PersonType> types = {
        {"man_cop", "cop_uniform", "cop_trousers", true},
        {"man_civilian_a", "civilian_a_shirt", "jeans", false},
        {"man_civilian_b", "civilian_b_shirt", "trousers_grey", false},
    };
    return types;
}

pf::Object* buildPerson(Content& c, const PersonForm& form, pf::Object* parent, pf::Vec3 position,
                        float yaw) {
    const PersonType& type = personTypes().at(static_cast<size_t>(form.type));
    const char* shirt = form.shirt ? form.shirt : type.shirt;
    const char* trousers = form.trousers ? form.trousers : type.trousers;
    pf::Object* root = c.object(form.name, parent, position, {0, yaw, 0});
    root->setTag(form.tag);

    auto* man = c.add<city::sc_man>(root);
    auto* body = c.add<pf::Rigidbody>(root);
    body->mass = 70;  // the jump and kick forces assume tens of kilograms
    body->constraints = pf::kFreezeRotation;
    auto* capsule = c.add<pf::CapsuleCollider>(root);
    capsule->height = 1.8f;
    capsule->radius = 0.3f;
    capsule->center = {0, 0.9f, 0};
    capsule->material = c.asset<pf::PhysicMaterial>("man");
    auto* animator = c.add<pf::Animator>(root);
    animator->controller = c.asset<pf::AnimatorController>("man");
    auto* voice = c.add<pf::AudioSource>(root);
    voice->playOnAwake = false;
    voice->spatialBlend = 1;
    voice->maxDistance = 40;
    auto* ragdoll = c.add<city::sc_RagDoll1>(root);
    ragdoll->CapsulBodyCollider = capsule;
    if (form.bot) c.add<city::sc_bot>(root);
    auto* weapons = c.add<city::sc_weapon>(root);
    if (type.cop && form.bot) c.add<city::sc_cop>(root)->weapon = {14, 1};

    // Bones with their pictures and the limp-body rig.
    pf::Object* armature = c.object("Root_int", root, {0, kPersonHipHeight, 0});
    std::vector<pf::Object*> bones;
    std::vector<pf::Rigidbody*> bodies;
    for (const BoneDef& b : kBones) {
        pf::Object* up = b.parent < 0 ? armature : bones[static_cast<size_t>(b.parent)];
        pf::Object* bone = c.object(b.name, up, b.position);
        bone->setTag("man");
        const char* material = b.look == Look::Shirt ? shirt : b.look == Look::Trousers ? trousers : "skin";
        // The primitives: a unit box, a sphere of diameter 1, a capsule 2 high and 1 across.
        pf::Vec3 scale = b.shape == Shape::Capsule ? pf::Vec3{b.size.x, b.size.y / 2, b.size.z} : b.size;
        const char* mesh = b.shape == Shape::Box ? "box" : b.shape == Shape::Sphere ? "sphere" : "capsule";
        c.shape("model", bone, mesh, material, b.centre, scale);

        auto* rb = c.add<pf::Rigidbody>(bone);
        rb->mass = b.mass;
        rb->isKinematic = true;
        pf::Collider* col = nullptr;
        if (b.shape == Shape::Box) {
            auto* bc = c.add<pf::BoxCollider>(bone);
            bc->center = b.centre;
            bc->size = b.size;
            col = bc;
        } else if (b.shape == Shape::Sphere) {
            auto* sc = c.add<pf::SphereCollider>(bone);
            sc->center = b.centre;
            sc->radius = b.size.x / 2;
            col = sc;
        } else {
            auto* cc = c.add<pf::CapsuleCollider>(bone);
            cc->center = b.centre;
            cc->radius = b.size.x / 2;
            cc->height = b.size.y;
            col = cc;
        }
        col->setEnabled(false);
        if (b.parent >= 0)
            c.add<pf::CharacterJoint>(bone)->connectedBody = bodies[static_cast<size_t>(b.parent)];
        bones.push_back(bone);
        bodies.push_back(rb);
    }
    pf::Object* bodyBone = bones[0];
    pf::Object* spine = bones[1];
    pf::Object* handR = bones[6];

    man->man = form.type;
    man->team = 0;
    man->cop = type.cop && !form.player;
    man->distance_percent = 1;
    man->ws_index = 50;
    man->money = 100;
    man->max_health = 100;
    man->health = 100;
    man->image = c.asset<pf::Texture2D>(kPortraits[form.type % 3]);
    man->animator = animator;
    man->audio_voice = voice;
    man->_ragDoll = ragdoll;
    man->script_weapon = weapons;
    man->bip = armature;
    man->bip_collider = bodyBone;
    man->bip_target = spine;
    man->hand_r = handR;

    weapons->animator = animator;
    weapons->man_script = man;
    weapons->sound_wg = c.clip("weapon_give");
    weapons->sound_wo = c.clip("weapon_select");
    weapons->sound_reload = c.clip("reload");
    if (form.armed) {
        // Armed from the start: slot 0 and its holder are already in the hand.
        pf::Object* holder = buildWeaponHolder(c, handR);
        holder->transform().setLocalPosition({0, -0.26f, 0.04f});
        weapons->weapon_ob = holder;
        weapons->weapon = {unarmedSlot()};
        weapons->weapon_index = 0;
    } else {
        weapons->setEnabled(false);
    }

    if (form.player) {
        pf::Object* armor = c.shape("armor", spine, "box", "armor", {0, 0.3f, 0}, {0.46f, 0.4f, 0.28f});
        armor->setActive(false);
        man->armor_ob = armor;
        pf::Object* chute = c.object("parachute", root, {0, 2.4f, 0});
        // The first child's clip unfolds the canopy when the parachute is shown.
        pf::Object* canopy = c.shape("canopy", chute, "sphere", "parachute", {}, {3, 0.6f, 2.2f});
        auto* unfold = c.add<pf::LegacyAnimation>(canopy);
        unfold->clips = {{"open", 0.8f, false}};
        unfold->defaultClip = "open";
        unfold->playAutomatically = false;  // it unfolds when opened, not when given
        chute->setActive(false);
        man->parachute_ob = chute;
    }
    return root;
}

void makePeople(Content& c) {
    for (size_t i = 0; i < personTypes().size(); ++i) {
        const PersonType& t = personTypes()[i];
        PersonForm form;
        form.name = t.templateName;
        form.type = static_cast<int>(i);
        form.armed = t.cop;
        c.addTemplate(t.templateName, buildPerson(c, form));
    }
}

}  // namespace citygen
