// One entry of the weapon table on "Game" and one slot of a person's weapon set (a copy of an entry).
#pragma once

#include <string>

#include "platform/audio/audio_clip.h"
#include "platform/math/vector.h"
#include "platform/render/texture.h"
#include "platform/runtime/object.h"
#include "platform/scene/asset_library.h"

namespace city {

struct ClassWeapon {
    PF_RECORD(ClassWeapon)
    int index = 0;                      // table index; forms the settings key "weapon_" + index
    pf::TemplateRef prefab;             // model template; not copied into slots
    pf::Ref<pf::Transform> _transform;  // in a slot: the model made for it (none when unarmed)
    std::string _name;                  // shown on the HUD
    pf::TemplateRef bullet;             // projectile template (carries sc_bullet)
    int cross = 0;                      // crosshair kind; 0 = none
    pf::AssetRef<pf::Texture2D> image;  // HUD picture
    int _camera = 1;                    // read by nothing
    float bullet_speed = 500;           // m/s
    int shoot_num = 0;                  // read by nothing
    pf::AudioClipRef sound_shoot;
    int type = 0;                // animator int "weapon"
    int bullet_count = 1;        // projectiles per shot
    pf::Vec2 target_type{0, 2};  // read by nothing
    bool auto_target = false;    // read by nothing
    float range = 0;             // metres: AI search and firing range
    float bot_rate = 0;          // AI burst divisor
    float _return = 0;           // spread added per shot
    float max_return = 0;        // spread at or above which a shot adds nothing
    float min_return = 0;        // resting spread
    float recovery_return = 0;   // spread removed per frame
    int bullets = 0;             // rounds in the magazine
    int clips = 0;               // spare magazines
    int max_bullets = 0;         // magazine size
    int max_clips = 0;           // magazines added when an owned weapon is given again
    float fire_rate = 0;         // seconds from one shot to the next
    float fire_wait = 0;         // read by nothing
    int force = 0;               // push force handed to each projectile
    float power = 0;             // damage handed to each projectile
    float exp_radius = 0;        // read by nothing

    static void reflect(pf::RecordBuilder<ClassWeapon>& r) {
        r.field("index", &ClassWeapon::index)
            .field("prefab", &ClassWeapon::prefab)
            .field("_transform", &ClassWeapon::_transform)
            .field("_name", &ClassWeapon::_name)
            .field("bullet", &ClassWeapon::bullet)
            .field("cross", &ClassWeapon::cross)
            .field("image", &ClassWeapon::image)
            .field("_camera", &ClassWeapon::_camera)
            .field("bullet_speed", &ClassWeapon::bullet_speed)
            .field("shoot_num", &ClassWeapon::shoot_num)
            .field("sound_shoot", &ClassWeapon::sound_shoot)
            .field("type", &ClassWeapon::type)
            .field("bullet_count", &ClassWeapon::bullet_count)
            .field("target_type", &ClassWeapon::target_type)
            .field("auto_target", &ClassWeapon::auto_target)
            .field("range", &ClassWeapon::range)
            .field("bot_rate", &ClassWeapon::bot_rate)
            .field("_return", &ClassWeapon::_return)
            .field("max_return", &ClassWeapon::max_return)
            .field("min_return", &ClassWeapon::min_return)
            .field("recovery_return", &ClassWeapon::recovery_return)
            .field("bullets", &ClassWeapon::bullets)
            .field("clips", &ClassWeapon::clips)
            .field("max_bullets", &ClassWeapon::max_bullets)
            .field("max_clips", &ClassWeapon::max_clips)
            .field("fire_rate", &ClassWeapon::fire_rate)
            .field("fire_wait", &ClassWeapon::fire_wait)
            .field("force", &ClassWeapon::force)
            .field("power", &ClassWeapon::power)
            .field("exp_radius", &ClassWeapon::exp_radius);
    }
};

}  // namespace city
