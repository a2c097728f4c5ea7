// One weapon mounted on a vehicle (a turret, a gun, a rocket pod): its parts, its projectile and the
// numbers of its shot cycle. All of it is scene data of the vehicle template.
#pragma once

#include "platform/audio/audio_clip.h"
#include "platform/math/vector.h"
#include "platform/render/texture.h"
#include "platform/runtime/object.h"
#include "platform/scene/asset_library.h"
#include "weapons/ClassOtherWeapon.h"

namespace city {

struct ClassVehicleWeapon {
    PF_RECORD(ClassVehicleWeapon)
    pf::Ref<pf::Object> turret;        // copies the aiming pivot's yaw (optional)
    pf::Ref<pf::Object> dulo;          // the barrel: copies the aiming pivot's pitch (optional)
    pf::Ref<pf::Object> shoot_point;   // projectile origin; moved by the multi-barrel pattern
    pf::Ref<pf::Object> turret_point;  // aiming pivot; origin of the aiming ray and point of the recoil
    pf::Ref<pf::Object> muzzle_flash;  // shown for 0.05 s per shot
    pf::Ref<pf::Object> _light;        // read by nothing
    pf::TemplateRef bullet;            // projectile template (carries sc_bullet)
    pf::AudioClipRef sound_shoot;
    int fire_angle = 5;                 // degrees: aiming tolerance of the vehicle's AI
    float force = 0;                    // recoil: the vehicle is pushed back by this x 25 N per shot
    float fire_rate = 0;                // seconds per shot cycle
    float fire_wait = 0;                // read by nothing
    float power = 0;                    // damage handed to each projectile
    float exp_radius = 0;               // metres: explosion radius handed to each projectile
    float bullet_speed = 500;           // m/s
    pf::Vec2 target_type{0, 2};         // read by nothing
    int _return = 0;                    // spread in tenths of a degree
    pf::AssetRef<pf::Texture2D> image;  // read by nothing
    ClassOtherWeapon other_weapon;      // the multi-barrel pattern
    int bullets = 0;                    // rounds left
    int bullet_count = 1;               // read by nothing: a shot makes one projectile
    pf::Vec2 angle{};                   // degrees: how far the pivot may pitch up (x) and down (y)
    bool rocket = false;                // fixed weapon: its pivot does not turn
    bool auto_target = false;           // read by nothing

    static void reflect(pf::RecordBuilder<ClassVehicleWeapon>& r) {
        r.PF_FIELD(turret)
            .PF_FIELD(dulo)
            .PF_FIELD(shoot_point)
            .PF_FIELD(turret_point)
            .PF_FIELD(muzzle_flash)
            .PF_FIELD(_light)
            .PF_FIELD(bullet)
            .PF_FIELD(sound_shoot)
            .PF_FIELD(fire_angle)
            .PF_FIELD(force)
            .PF_FIELD(fire_rate)
            .PF_FIELD(fire_wait)
            .PF_FIELD(power)
            .PF_FIELD(exp_radius)
            .PF_FIELD(bullet_speed)
            .PF_FIELD(target_type)
            .PF_FIELD(_return)
            .PF_FIELD(image)
            .PF_FIELD(other_weapon)
            .PF_FIELD(bullets)
            .PF_FIELD(bullet_count)
            .PF_FIELD(angle)
            .PF_FIELD(rocket)
            .PF_FIELD(auto_target);
    }
};

}  // namespace city
