// A world for the projectile and explosion tests: the vehicle tests' small city (hub, flat ground, people,
// the geared car) with the hub's six hit-effect records (particle "particle_<surface>", clip
// "hit_<surface>", and the mark "mark_glass" on glass), and projectiles made in code.
#pragma once

#include <string>
#include <vector>

#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"
#include "tests/core/hub_scene.h"
#include "tests/vehicles/vehicle_world.h"
#include "weapons/ClassDecal.h"
#include "weapons/sc_bullet.h"
#include "weapons/sc_explosion.h"
#include "weapons/sc_fire.h"
#include "weapons/sc_object_death.h"

namespace city::test {

inline const std::vector<std::string>& surfaceNames() {
    static const std::vector<std::string> names{"default", "metal", "water", "wood", "man", "glass"};
    return names;
}

struct WeaponsWorld : VehicleWorld {
    WeaponsWorld() {
        for (const std::string& s : surfaceNames()) {
            ClassDecal d;
            d.particle = prop("particle_" + s);
            d.sound = {clip("hit_" + s)};
            if (s == "glass") d.decal = {prop("mark_glass")};
            hub->decal.push_back(d);
        }
    }

    struct Shot {
        pf::Vec3 at{0, 1, 0};
        pf::Vec3 euler{};  // degrees; identity flies along +z
        int type = 0;
        float speed = 60;  // m/s: one metre a frame at 60 frames a second
        float power = 10;
        float force = 10;
        pf::Object* root = nullptr;
        pf::TemplateRef explosion, fire;
        bool rpg = false;
        bool gravity = false;
        pf::Object* target = nullptr;
    };

    // A projectile as a weapon leaves it, not yet started.
    sc_bullet* bullet(const Shot& s) {
        pf::Object* o = world.createObject("projectile");
        o->transform().setPosition(s.at);
        o->transform().setEulerAngles(s.euler);
        auto* b = o->addComponent<sc_bullet>();
        b->game_sc = pf::Ref<sc_game>(hub);
        b->type = s.type;
        b->_speed = s.speed;
        b->power = s.power;
        b->force = s.force;
        b->root = pf::Ref<pf::Object>(s.root);
        b->explosion = s.explosion;
        b->fire = s.fire;
        b->RPGBullet = s.rpg;
        b->use_gravity = s.gravity;
        b->target = pf::Ref<pf::Object>(s.target);
        return b;
    }

    // An explosion template: sc_explosion with the given fields (JSON) and no debris unless named.
    pf::TemplateRef explosionTemplate(const std::string& name, const std::string& fields = "{}") {
        return makeTemplate(*this, name,
                            R"([{"id": 1, "name": ")" + name +
                                R"(", "components": [{"type": "sc_explosion", "fields": )" + fields + "}]}]");
    }

    pf::TemplateRef firePatchTemplate(const std::string& name = "fire_patch") {
        return makeTemplate(*this, name,
                            R"([{"id": 1, "name": ")" + name + R"(", "components": [{"type": "sc_fire"}]}])");
    }

    // A dynamic box (no game component), resting on the ground.
    pf::Rigidbody* crate(const std::string& name, pf::Vec3 centre, float mass = 10) {
        pf::Object* o = box(name, centre, {1, 1, 1});
        auto* rb = o->addComponent<pf::Rigidbody>();
        rb->mass = mass;
        return rb;
    }

    std::vector<float> pointVolumes(const std::string& clipName) const {
        std::vector<float> out;
        for (const auto& r : audio->records(pf::AudioEvent::PointOneShot))
            if (r.clip == clipName) out.push_back(r.volume);
        return out;
    }
};

}  // namespace city::test
