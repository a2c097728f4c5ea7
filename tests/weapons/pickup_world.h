// The character world with a weapon table of 42 entries on "Game" and trigger volumes built like the
// game's pickups and zones (box triggers on the "Ignore Raycast" layer).
#pragma once

#include <string>
#include <vector>

#include "core/sc_weapon_info.h"
#include "platform/physics/colliders.h"
#include "tests/characters/man_world.h"
#include "weapons/sc_object.h"
#include "weapons/sc_weapon.h"

namespace city::test {

struct PickupWorld : ManWorld {
    sc_weapon_info* table = nullptr;

    PickupWorld() {
        table = static_cast<pf::Component*>(hub)->object().addComponent<sc_weapon_info>();
        for (int i = 0; i < 42; ++i) {
            ClassWeapon w;
            w.index = i;
            w._name = "weapon " + std::to_string(i);
            w.bullets = w.max_bullets = 10;
            w.clips = 1 + i % 4;
            w.max_clips = 2;
            table->weapon.push_back(w);
        }
    }

    // The player standing at `at`, unarmed in slot 0.
    sc_man* player(pf::Vec3 at = {}) {
        PersonOptions o;
        o.player = true;
        o.position = at;
        sc_man* m = person("player", o);
        m->TimeForHPRecovery = 1000;  // no recovery during the tests
        sc_weapon* w = m->getComponent<sc_weapon>();
        w->WeaponGive(0);
        w->WeaponSelect(0);
        return m;
    }

    // A box trigger of `size` whose bottom is at `at`.
    pf::Object* trigger(const std::string& name, pf::Vec3 at, pf::Vec3 size) {
        pf::Object* o = world.createObject(name);
        o->setLayer(pf::kIgnoreRaycastLayer);
        o->transform().setPosition(at);
        auto* box = o->addComponent<pf::BoxCollider>();
        box->isTrigger = true;
        box->center = {0, size.y / 2, 0};
        box->size = size;
        return o;
    }

    // A pickup with its spinning model and the four sounds "pickup_0".."pickup_3".
    sc_object* pickup(int type, pf::Vec3 at, int weapon_num = 0) {
        pf::Object* o = trigger("pickup", at, {1, 1, 1});
        pf::Object* model = world.createObject("model", &o->transform());
        auto* p = o->addComponent<sc_object>();
        p->type = type;
        p->weapon_num = weapon_num;
        p->object = model;
        p->sound = clips("pickup_", 4);
        return p;
    }
};

}  // namespace city::test
