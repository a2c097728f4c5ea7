#include "core/sc_game.h"

#include "characters/sc_man.h"
#include "core/sc_patches.h"
#include "core/sc_spawner.h"
#include "player/sc_minimap.h"
#include "player/sc_player.h"

namespace city {

void sc_game::reflect(pf::TypeBuilder<sc_game>& t) {
    t.field("minimap_sc", &sc_game::minimap_sc)
        .field("sound_step_default", &sc_game::sound_step_default)
        .field("sound_step_metal", &sc_game::sound_step_metal)
        .field("sound_step_wood", &sc_game::sound_step_wood)
        .field("sound_step_water", &sc_game::sound_step_water)
        .field("sound_car_crush", &sc_game::sound_car_crush)
        .field("man_hit_car", &sc_game::man_hit_car)
        .field("sound_kick", &sc_game::sound_kick)
        .field("sound_effect", &sc_game::sound_effect)
        .field("sound_skid", &sc_game::sound_skid)
        .field("sound_parachute", &sc_game::sound_parachute)
        .field("tex_healthbar1", &sc_game::tex_healthbar1)
        .field("tex_healthbar2", &sc_game::tex_healthbar2)
        .field("sound_death", &sc_game::sound_death)
        .field("sound_voice", &sc_game::sound_voice)
        .field("grenade", &sc_game::grenade)
        .field("decal", &sc_game::decal)
        .field("object", &sc_game::object)
        .field("helecopter", &sc_game::helecopter)
        .field("helecopter_ob", &sc_game::helecopter_ob)
        .field("helecopter_point", &sc_game::helecopter_point)
        .field("helecopter_active", &sc_game::helecopter_active)
        .field("car_color", &sc_game::car_color)
        .field("language", &sc_game::language)
        .field("car_damage", &sc_game::car_damage)
        .field("car_colorran", &sc_game::car_colorran)
        .field("fog", &sc_game::fog)
        .field("spawn_player_point", &sc_game::spawn_player_point)
        .field("place_death_ob", &sc_game::place_death_ob)
        .field("health_ob", &sc_game::health_ob)
        .field("armor_ob", &sc_game::armor_ob)
        .field("money_ob", &sc_game::money_ob)
        .field("weapon_ob", &sc_game::weapon_ob)
        .field("ak47_ob", &sc_game::ak47_ob)
        .field("aksu_ob", &sc_game::aksu_ob)
        .field("awp_ob", &sc_game::awp_ob)
        .field("deagle_ob", &sc_game::deagle_ob)
        .field("flametower_ob", &sc_game::flametower_ob)
        .field("fnt_ob", &sc_game::fnt_ob)
        .field("lr300_ob", &sc_game::lr300_ob)
        .field("m4_ob", &sc_game::m4_ob)
        .field("m16_ob", &sc_game::m16_ob)
        .field("m60_ob", &sc_game::m60_ob)
        .field("minigun_ob", &sc_game::minigun_ob)
        .field("p90_ob", &sc_game::p90_ob)
        .field("pm_ob", &sc_game::pm_ob)
        .field("rpg_ob", &sc_game::rpg_ob)
        .field("explosion_0", &sc_game::explosion_0)
        .field("_camera", &sc_game::_camera)
        .field("spawner", &sc_game::spawner)
        .field("death_car_mat", &sc_game::death_car_mat)
        .field("script_path", &sc_game::script_path)
        .field("man", &sc_game::man)
        .field("vehicle", &sc_game::vehicle)
        .field("place_death", &sc_game::place_death)
        .field("HomePoint", &sc_game::HomePoint)
        .field("PoliceDedaptmentPoint", &sc_game::PoliceDedaptmentPoint)
        .field("player", &sc_game::player)
        .field("player_sc", &sc_game::player_sc)
        .field("PlayerInput", &sc_game::PlayerInput)
        .field("CarInput", &sc_game::CarInput)
        .field("BoatInput", &sc_game::BoatInput)
        .field("BackCameraButton", &sc_game::BackCameraButton)
        .field("BackCameraButton2", &sc_game::BackCameraButton2)
        .field("hele_timer", &sc_game::hele_timer)
        .field("lanternsList", &sc_game::lanternsList)
        .op("ClearPrefs", &sc_game::ClearPrefs)
        .op("AddMoney100000", &sc_game::AddMoney100000)
        .op("UpdateCameraDistance", &sc_game::UpdateCameraDistance)
        .op("CreateCar", &sc_game::CreateCar)
        .op("CreateHelecopter", &sc_game::CreateHelecopter)
        .op("DeleteAllMinimapObject", &sc_game::DeleteAllMinimapObject);
}

sc_game* sc_game::find(pf::World& w) {
    pf::Object* o = w.find("Game");
    return o ? o->getComponent<sc_game>() : nullptr;
}

void sc_game::awake() {}
void sc_game::start() {}
void sc_game::update() {}
void sc_game::ClearPrefs() {}
void sc_game::AddMoney100000() {}
void sc_game::UpdateCameraDistance() {}
void sc_game::CreatePD(pf::Object*, pf::Object*) {}
pf::Vec3 sc_game::FindBuildPoint(pf::Vec3 position, pf::Object*) { return position; }
void sc_game::GetPositionKiller(pf::Object*) {}
void sc_game::CreateMinimapObject(int, pf::Object*, pf::Vec3) {}
void sc_game::DeleteMinimapObject(pf::Object*, pf::Object*) {}
void sc_game::DeleteAllMinimapObject() {}
void sc_game::CreateCar() {}
void sc_game::CreateHelecopter(int) {}
void sc_game::Death(int, pf::Object*) {}

}  // namespace city
