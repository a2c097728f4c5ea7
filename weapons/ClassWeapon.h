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
        r.PF_FIELD(index)
            .PF_FIELD(prefab)
            .PF_FIELD(_transform)
            .PF_FIELD(_name)
            .PF_FIELD(bullet)
            .PF_FIELD(cross)
            .PF_FIELD(image)
            .PF_FIELD(_camera)
            .PF_FIELD(bullet_speed)
            .PF_FIELD(shoot_num)
            .PF_FIELD(sound_shoot)
            .PF_FIELD(type)
            .PF_FIELD(bullet_count)
            .PF_FIELD(target_type)
            .PF_FIELD(auto_target)
            .PF_FIELD(range)
            .PF_FIELD(bot_rate)
            .PF_FIELD(_return)
            .PF_FIELD(max_return)
            .PF_FIELD(min_return)
            .PF_FIELD(recovery_return)
            .PF_FIELD(bullets)
            .PF_FIELD(clips)
            .PF_FIELD(max_bullets)
            .PF_FIELD(max_clips)
            .PF_FIELD(fire_rate)
            .PF_FIELD(fire_wait)
            .PF_FIELD(force)
            .PF_FIELD(power)
            .PF_FIELD(exp_radius);
    }
};

}  // namespace city
