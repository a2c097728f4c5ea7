// A person's weapon set, beside its sc_man: slots copied from the weapon table on "Game" (slot 0 is
// unarmed), giving and selecting weapons, the clip bookkeeping, and the fight: the trigger and shot timer,
// spread, projectiles, reloads, the player's crosshair and the grenade throw. Drivers (the player
// controller, AI shooters) write `target_pos`, set `fire` and call the aiming operations.
#pragma once

#include <vector>

#include "platform/anim/animator.h"
#include "platform/audio/audio_clip.h"
#include "platform/runtime/object.h"
#include "weapons/ClassWeapon.h"

namespace city {

class sc_game;
class sc_man;
class sc_weapon_info;

class sc_weapon : public pf::Component {
    PF_COMPONENT(sc_weapon)
  public:
    pf::Ref<pf::Object> game_ob;  // "Game", found by name at start when unset
    pf::Ref<sc_game> game_script;
    pf::Ref<sc_weapon_info> weapon_info_script;
    pf::Ref<sc_man> man_script;
    pf::Ref<pf::Animator> animator;
    pf::Ref<pf::Object> weapon_ob;    // the holder under the right hand, with a child "create_point"
    std::vector<ClassWeapon> weapon;  // the slots
    int weapon_index = 0;             // the current slot
    int weapon_current = 0;           // the slot remembered while the owner sits in a vehicle
    pf::Ref<pf::Object> shoot_point, muzzle_flash, particle;
    pf::AudioClipRef sound_wg;      // a new weapon is added
    pf::AudioClipRef sound_wo;      // every selection
    pf::AudioClipRef sound_reload;  // a reload starts
    float _return = 0, max_return = 0, min_return = 0, recovery_return = 0;
    float now_return = 0;  // the current spread
    float metkost = 1;     // spread multiplier
    bool fire = false;     // the trigger: a driver sets it, the set clears it at the end of the shot's time
    bool shoot = false;    // the shot of the current trigger cycle has left
    bool reload = false, grenade = false, grenade_create = false;
    float fire_timer = 0;  // seconds since the shot of the current cycle
    int grenade_num = 0;
    pf::Vec3 target_pos{};       // world point the projectiles fly at
    pf::Ref<pf::Object> target;  // homing target handed to each projectile when set
    pf::Ref<pf::Object> cross_button;
    float fire_rate = 0.1f;  // carried, read by nothing
    float wait_timer = 0;    // carried, read by nothing

    static void reflect(pf::TypeBuilder<sc_weapon>& t);

    void start() override;
    void update() override;

    bool WeaponGive(int index, bool findWeapon = false, int bullets = 0, int clips = 0);
    void WeaponSaveIncClips(int index);
    bool WeaponSelect(int slot);
    void WeaponSelectType(int num);
    void AddBulletsSelectWeapon(int count);
    void WeaponSelectInvoke();
    void RotateTo(float verticalAngle, float yaw);
    void EndFire();
    void Shoot();
    void Reload();
    bool ReloadAfter();
    void Grenade(int _num);
    void FireEffectTrue();
    void FireEffectFalse();

  private:
    sc_man* owner();
    pf::Animator* ownAnimator();
    void playAtOwner(const pf::AudioClipRef& clip, float volume);
    void triggerStep(ClassWeapon& slot);
    void crosshairStep(sc_man& man);
    void grenadeStep();
};

}  // namespace city
