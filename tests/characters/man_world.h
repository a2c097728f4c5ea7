// A small city for the character tests: the hub "Game" with generated sound tables, flat ground, boxes
// and people built like the game's templates (body with rotations frozen, capsule, animator, voice,
// ragdoll switch, bones and right hand).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "characters/sc_RagDoll1.h"
#include "characters/sc_man.h"
#include "core/sc_game.h"
#include "platform/anim/animator_controller.h"
#include "platform/audio/null_audio_backend.h"
#include "platform/physics/rigidbody.h"
#include "tests/support/game_world.h"
#include "weapons/sc_weapon.h"

namespace city::test {

// A silent clip of 80 samples at 8000 Hz, 10 ms long. The tests tell sounds apart by clip name, so
// the name is what matters.
inline pf::AudioClipRef clip(const std::string& name) {
    return {pf::AudioClip::create(name, std::vector<float>(80, 0.f), 1, 8000)};
}

// Names run from prefix0 to prefix(n-1): "step_wood_" with 2 gives step_wood_0 and step_wood_1. An
// n of 0 gives an empty table.
inline std::vector<pf::AudioClipRef> clips(const std::string& prefix, int n) {
    std::vector<pf::AudioClipRef> out;
    for (int i = 0; i < n; ++i) out.push_back(clip(prefix + std::to_string(i)));
    return out;
}

// A template of one bare object. The returned reference shares ownership, so the template outlives
// this function.
inline pf::TemplateRef prop(const std::string& name) {
    auto t = std::make_shared<pf::Template>();
    t->setName(name);
    t->objects = pf::Json::array({pf::Json{{"id", 1}, {"name", name}}});
    return {t};
}

// The parameters the character writes; "idle" and the kicks "kick_1".."kick_3" of 0.5 s, entered when
// "kick" names them and left at their end.
inline std::shared_ptr<pf::AnimatorController> manController() {
    pf::AnimatorControllerDef d;
    for (const char* n : {"doing", "condition", "kick"}) d.parameters.push_back({n, pf::AnimParamType::Int});
    for (const char* n : {"speed", "direction_x", "direction_z", "rotation_y"})
        d.parameters.push_back({n, pf::AnimParamType::Float});
    for (const char* n : {"run", "grounded"}) d.parameters.push_back({n, pf::AnimParamType::Bool});
    pf::AnimLayerDef l{.name = "Base"};
    l.states.push_back({.name = "idle", .length = 1, .loop = true});
    for (int k = 1; k <= 3; ++k) {
        const std::string s = "kick_" + std::to_string(k);
        l.states.push_back({.name = s, .length = 0.5f});
        // "*" lets a kick start from whichever state is playing. Setting "kick" to 2 enters
        // kick_2, and 0 matches none of the three.
        l.transitions.push_back(
            {.from = "*", .to = s, .conditions = {{"kick", pf::AnimConditionOp::Equals, double(k)}}});
        // An exit time of 1 is the full length of the state, so a kick returns to idle after its
        // 0.5 s without a parameter change.
        l.transitions.push_back({.from = s, .to = "idle", .exitTime = 1.f});
    }
    d.layers.push_back(std::move(l));
    std::string error;
    auto c = pf::AnimatorController::create(d, error);
    c->setName("man");
    return c;
}

inline std::shared_ptr<pf::PhysicMaterial> material(const std::string& name) {
    return pf::PhysicMaterial::make(name);
}

// The member initialisers run before the constructor's body, so the controller and the material
// exist before a person can be made. People in one world share both.
struct ManWorld : GameWorld {
    sc_game* hub = nullptr;
    pf::NullAudioBackend* audio = nullptr;
    std::shared_ptr<pf::AnimatorController> controller = manController();
    std::shared_ptr<pf::PhysicMaterial> manMaterial = material("man");

    explicit ManWorld(bool withGround = true) {
        pf::resetLogOnce();
        // The cast gives null for another kind of backend. clipsOf reads through this pointer, so
        // it needs the null backend's records.
        audio = dynamic_cast<pf::NullAudioBackend*>(&pf::AudioSystem::of(world)->backend());
        // Pass false to leave the ground out, for example when a test lays down terrain() at the
        // same height instead.
        if (withGround) ground();
        hub = makeHub();
    }

    sc_game* makeHub() {
        pf::Object* game = world.createObject("Game");
        auto* h = game->addComponent<sc_game>();
        h->sound_step_default = clips("step_default_", 2);
        h->sound_step_metal = clips("step_metal_", 2);
        h->sound_step_wood = clips("step_wood_", 2);
        h->sound_step_water = clips("step_water_", 2);
        h->sound_kick = clips("kick_", 8);
        h->object = {prop("prop_0"), prop("prop_1"), prop("prop_2"), prop("prop_3")};
        h->BackCameraButton = world.createObject("BackCameraButton");
        h->BackCameraButton2 = world.createObject("BackCameraButton2");
        return h;
    }

    // Flat ground, top at y = 0.
    pf::Object* ground(const std::string& surface = "") {
        // A box 1 m high centred at -0.5 has its top at -0.5 + 0.5 = 0. It reaches 100 m from the
        // origin along x and z.
        return box("Ground", {0, -0.5f, 0}, {200, 1, 200}, surface);
    }

    // A terrain named "Terrain" over x, z in -50..50, its surface at y = 0.
    pf::Object* terrain(const std::string& surface = "") {
        pf::Object* o = world.createObject("Terrain");
        // Terrain extends from its corner, not its centre, so -50 plus the size of 100 reaches
        // +50.
        o->transform().setPosition({-50, 0, -50});
        auto* t = o->addComponent<pf::TerrainCollider>();
        t->resolution = 2;
        t->size = {100, 10, 100};
        // One height per grid point: resolution 2 needs 2 x 2 = 4 values. Changing the resolution
        // means changing this list too.
        t->heights = {0, 0, 0, 0};
        if (!surface.empty()) t->material.ptr = material(surface);
        return o;
    }

    // The size is the full edge length, not half of it. Without a Rigidbody the box stays where it
    // is put, and an empty surface name leaves its material unset.
    pf::Object* box(const std::string& name, pf::Vec3 centre, pf::Vec3 size,
                    const std::string& surface = "") {
        pf::Object* o = world.createObject(name);
        o->transform().setPosition(centre);
        auto* c = o->addComponent<pf::BoxCollider>();
        c->size = size;
        if (!surface.empty()) c->material.ptr = material(surface);
        return o;
    }

    // Tests fill this with designated initialisers, which must follow the order of declaration, so
    // reordering fields can break their calls.
    struct PersonOptions {
        pf::Vec3 position{};
        float yaw = 0;  // degrees
        bool player = false;
        bool cop = false;
        float distance_percent = 1;
        bool weapon = true;
    };

    // A person standing at the position, started (one frame run).
    sc_man* person(const std::string& name, PersonOptions opt) {
        sc_man* m = personUnstarted(name, opt);
        // The frame runs for the whole world, so people and cars made earlier move on by one frame
        // as well.
        frames(1);
        return m;
    }
    // An overload in place of a default argument: PersonOptions{} as a default would need the
    // nested struct's member initialisers before the enclosing class is complete, while a function
    // body may use them.
    sc_man* person(const std::string& name) { return person(name, PersonOptions{}); }

    // Builds the person without running a frame, so a test can still change fields before the
    // components start. sc_man is added last, when the body, voice, bones and hand already exist.
    sc_man* personUnstarted(const std::string& name, PersonOptions opt) {
        pf::Object* o = world.createObject(name);
        o->setTag(opt.player ? "Player" : "man");
        o->transform().setPosition(opt.position);
        o->transform().setEulerAngles({0, opt.yaw, 0});
        auto* rb = o->addComponent<pf::Rigidbody>();
        rb->mass = 70;
        rb->constraints = pf::kFreezeRotation;
        auto* capsule = o->addComponent<pf::CapsuleCollider>();
        // A capsule 2 m high centred at 1 m has its lowest point at the object's origin, so
        // opt.position is where the feet stand.
        capsule->center = {0, 1, 0};
        capsule->radius = 0.3f;
        capsule->height = 2;
        capsule->material.ptr = manMaterial;
        o->addComponent<pf::Animator>()->controller.ptr = controller;
        o->addComponent<pf::AudioSource>();  // the voice
        o->addComponent<sc_RagDoll1>();
        if (opt.weapon) o->addComponent<sc_weapon>();
        pf::Object* root = world.createObject("Root_int", &o->transform());
        root->transform().setLocalPosition({0, 1, 0});
        pf::Object* body = world.createObject("Body_int", &root->transform());
        pf::Object* spine = world.createObject("Spine_int", &body->transform());
        spine->transform().setLocalPosition({0, 0.4f, 0});
        pf::Object* hand = world.createObject("hand_r", &spine->transform());
        // Local offsets add up along the chain: for a person at the origin with no yaw, the hand
        // is at 1 + 0.4 = 1.4 m height, 0.35 m to the side and 0.2 m forward.
        hand->transform().setLocalPosition({0.35f, 0, 0.2f});
        auto* m = o->addComponent<sc_man>();
        m->player = opt.player;
        m->cop = opt.cop;
        m->distance_percent = opt.distance_percent;
        m->hand_r = hand;
        return m;
    }

    // Point one-shots (kicks) and plays (footsteps) by clip name, in order.
    std::vector<std::string> clipsOf(pf::AudioEvent e, const std::string& object = "") const {
        std::vector<std::string> out;
        // Records are kept from the start of the world, so a repeated call returns earlier sounds
        // again. An empty object name takes sounds from everybody.
        for (const auto& r : audio->records(e))
            if (object.empty() || r.object == object) out.push_back(r.clip);
        return out;
    }
};

inline bool startsWith(const std::string& s, const std::string& prefix) {
    // Searching backwards from position 0 can match only at the start, so the rest of the string
    // is not scanned. An empty prefix matches any string.
    return s.rfind(prefix, 0) == 0;
}

}  // namespace city::test
