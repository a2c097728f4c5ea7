#include "weapons/sc_weapon.h"

#include "characters/sc_man.h"
#include "core/sc_game.h"
#include "core/sc_weapon_info.h"

namespace city {

void sc_weapon::reflect(pf::TypeBuilder<sc_weapon>& t) {
    t.field("game_ob", &sc_weapon::game_ob)
        .field("game_script", &sc_weapon::game_script)
        .field("weapon_info_script", &sc_weapon::weapon_info_script)
        .field("man_script", &sc_weapon::man_script)
        .field("animator", &sc_weapon::animator)
        .field("weapon_ob", &sc_weapon::weapon_ob)
        .field("weapon", &sc_weapon::weapon)
        .field("weapon_index", &sc_weapon::weapon_index)
        .field("weapon_current", &sc_weapon::weapon_current)
        .field("shoot_point", &sc_weapon::shoot_point)
        .field("muzzle_flash", &sc_weapon::muzzle_flash)
        .field("particle", &sc_weapon::particle)
        .field("sound_wg", &sc_weapon::sound_wg)
        .field("sound_wo", &sc_weapon::sound_wo)
        .field("sound_reload", &sc_weapon::sound_reload)
        .field("_return", &sc_weapon::_return)
        .field("max_return", &sc_weapon::max_return)
        .field("min_return", &sc_weapon::min_return)
        .field("recovery_return", &sc_weapon::recovery_return)
        .field("now_return", &sc_weapon::now_return)
        .field("metkost", &sc_weapon::metkost)
        .field("fire", &sc_weapon::fire)
        .field("shoot", &sc_weapon::shoot)
        .field("reload", &sc_weapon::reload)
        .field("grenade", &sc_weapon::grenade)
        .field("grenade_create", &sc_weapon::grenade_create)
        .field("fire_timer", &sc_weapon::fire_timer)
        .field("grenade_num", &sc_weapon::grenade_num)
        .field("target_pos", &sc_weapon::target_pos)
        .field("target", &sc_weapon::target)
        .field("cross_button", &sc_weapon::cross_button)
        .field("fire_rate", &sc_weapon::fire_rate)
        .field("wait_timer", &sc_weapon::wait_timer)
        .op("WeaponSaveIncClips", &sc_weapon::WeaponSaveIncClips)
        .op("WeaponSelect", &sc_weapon::WeaponSelect)
        .op("WeaponSelectType", &sc_weapon::WeaponSelectType)
        .op("AddBulletsSelectWeapon", &sc_weapon::AddBulletsSelectWeapon)
        .op("WeaponSelectInvoke", &sc_weapon::WeaponSelectInvoke)
        .op("EndFire", &sc_weapon::EndFire);
}

void sc_weapon::start() {}
bool sc_weapon::WeaponGive(int, bool, int, int) { return false; }
void sc_weapon::WeaponSaveIncClips(int) {}
bool sc_weapon::WeaponSelect(int) { return false; }
void sc_weapon::WeaponSelectType(int) {}
void sc_weapon::AddBulletsSelectWeapon(int) {}
void sc_weapon::WeaponSelectInvoke() {}
void sc_weapon::RotateTo(float, float) {}
void sc_weapon::EndFire() {}

}  // namespace city
