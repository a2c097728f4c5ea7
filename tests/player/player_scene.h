// A small game scene for the player controller and the camera rig: "MobileInput" with the input hub
// (switched off, so tests write its flags and they hold), the rig "Camera" / "camera_child" / "Main
// Camera" with four on-foot modes, the player's character (sc_man, sc_weapon), and "Game" with the hub,
// a weapon table and the controller. Nothing runs until the first frame.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "characters/sc_man.h"
#include "core/sc_game.h"
#include "core/sc_weapon_info.h"
#include "platform/audio/audio_clip.h"
#include "platform/audio/null_audio_backend.h"
#include "platform/physics/colliders.h"
#include "platform/render/camera.h"
#include "player/Button.h"
#include "player/InputManager.h"
#include "player/gui_inventory.h"
#include "player/gui_label.h"
#include "player/sc_camera.h"
#include "player/sc_player.h"
#include "tests/support/game_world.h"
#include "weapons/sc_weapon.h"

namespace city::test {

inline std::shared_ptr<ClassCameraType> cameraMode(float fov, float height = 1.5f, float zoom = 0,
                                                   int look = 0) {
    auto m = std::make_shared<ClassCameraType>();
    m->fieldOf_view = fov;
    m->height = height;
    m->flang = 0;
    m->zoom = zoom;
    m->look = look;
    return m;
}

inline ClassWeapon tableEntry(int index, int bullets, int clips, int max_clips) {
    ClassWeapon w;
    w.index = index;
    w._name = "weapon " + std::to_string(index);
    w.bullets = bullets;
    w.clips = clips;
    w.max_clips = max_clips;
    return w;
}

// The rig on its own: the input hub and "Camera" with its two children and four on-foot modes.
struct RigScene : GameWorld {
    pf::Object* hud = nullptr;
    InputManager* input = nullptr;
    pf::Object* rig = nullptr;
    pf::Object* child = nullptr;
    pf::Object* main = nullptr;
    pf::Camera* camera = nullptr;
    sc_camera* cam = nullptr;

    RigScene() {
        hud = world.createObject("MobileInput");
        input = hud->addComponent<InputManager>();
        input->setEnabled(false);
        rig = world.createObject("Camera");
        child = world.createObject("camera_child", &rig->transform());
        main = world.createObject("Main Camera", &child->transform());
        camera = main->addComponent<pf::Camera>();
        cam = rig->addComponent<sc_camera>();
        cam->camera_type_man = {cameraMode(60), cameraMode(55), cameraMode(40), cameraMode(70)};
        cam->camera_type = cam->camera_type_man[0];
    }

    pf::Object* person(const std::string& name, pf::Vec3 at) {
        pf::Object* o = world.createObject(name);
        o->transform().setPosition(at);
        o->addComponent<sc_man>();
        return o;
    }

    pf::Object* box(const std::string& name, pf::Vec3 at, pf::Vec3 size = {1, 1, 1}) {
        pf::Object* o = world.createObject(name);
        o->transform().setPosition(at);
        o->addComponent<pf::BoxCollider>()->size = size;
        return o;
    }
};

// The whole controller scene, on top of the rig.
struct PlayerScene : RigScene {
    pf::Object* body = nullptr;
    sc_man* man = nullptr;
    sc_weapon* weapons = nullptr;
    pf::Object* game = nullptr;
    sc_game* hub = nullptr;
    sc_weapon_info* table = nullptr;
    sc_player* ctl = nullptr;
    gui_label* price_label = nullptr;
    gui_label* cross_label = nullptr;
    Button* aim_button = nullptr;
    gui_inventory* followers = nullptr;
    pf::Object* shop_panel = nullptr;

    explicit PlayerScene(bool widgets = true) {
        body = world.createObject("Player");
        man = body->addComponent<sc_man>();
        weapons = body->addComponent<sc_weapon>();

        game = world.createObject("Game");
        hub = game->addComponent<sc_game>();
        hub->sound_effect.push_back({pf::AudioClip::create("money", std::vector<float>(800, 0.f), 1, 8000)});
        table = game->addComponent<sc_weapon_info>();
        table->weapon = {tableEntry(0, 0, 0, 0), tableEntry(1, 12, 2, 2), tableEntry(2, 30, 3, 3),
                         tableEntry(3, 5, 1, 1)};
        ctl = game->addComponent<sc_player>();
        ctl->player = body;

        if (widgets) {
            shop_panel = world.createObject("weapon_shop", &hud->transform());
            shop_panel->setActive(false);
            input->weapon_shop = shop_panel;
            price_label = world.createObject("label_price", &hud->transform())->addComponent<gui_label>();
            cross_label = world.createObject("label_cross", &hud->transform())->addComponent<gui_label>();
            aim_button = world.createObject("but_aim", &hud->transform())->addComponent<Button>();
            followers = world.createObject("inv_band", &hud->transform())->addComponent<gui_inventory>();
            ctl->label_price = price_label;
            ctl->label_cross = cross_label;
            ctl->but_aim = aim_button;
            ctl->inv_band = followers;
        }
    }

    // Past the controller's start and its LateStart (0.01 s later), which selects slot 0.
    void begin() { frames(3); }

    pf::NullAudioBackend& audio() {
        return dynamic_cast<pf::NullAudioBackend&>(pf::AudioSystem::of(world)->backend());
    }

    // Slots set directly, as the weapon set would hold them after giving.
    void setSlots(const std::vector<ClassWeapon>& slots, int current) {
        weapons->weapon = slots;
        weapons->weapon_index = current;
    }

    // One frame with a hub flag set for that frame only.
    void frameWith(bool InputManager::*flag) {
        input->*flag = true;
        frames(1);
        input->*flag = false;
    }
};

}  // namespace city::test
