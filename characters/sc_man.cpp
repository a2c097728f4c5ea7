#include "characters/sc_man.h"

#include "characters/sc_ragdoll1.h"
#include "core/sc_game.h"
#include "player/sc_player.h"
#include "vehicles/sc_vehicle.h"
#include "weapons/sc_weapon.h"

namespace city {

void sc_man::reflect(pf::TypeBuilder<sc_man>& t) {
    t.field("animator", &sc_man::animator)
        .field("game_sc", &sc_man::game_sc)
        .field("player_sc", &sc_man::player_sc)
        .field("vehicle_sc", &sc_man::vehicle_sc)
        .field("script_weapon", &sc_man::script_weapon)
        .field("man", &sc_man::man)
        .field("ws_index", &sc_man::ws_index)
        .field("money", &sc_man::money)
        .field("speed_walk", &sc_man::speed_walk)
        .field("swim_centr", &sc_man::swim_centr)
        .field("armor_ob", &sc_man::armor_ob)
        .field("parachute_ob", &sc_man::parachute_ob)
        .field("kick", &sc_man::kick)
        .field("isKick", &sc_man::isKick)
        .field("isPassenger", &sc_man::isPassenger)
        .field("team", &sc_man::team)
        .field("max_health", &sc_man::max_health)
        .field("health", &sc_man::health)
        .field("health_100", &sc_man::health_100)
        .field("max_armor", &sc_man::max_armor)
        .field("armor", &sc_man::armor)
        .field("image", &sc_man::image)
        .field("doing", &sc_man::doing)
        .field("can_doing", &sc_man::can_doing)
        .field("fire", &sc_man::fire)
        .field("other_doing", &sc_man::other_doing)
        .field("player", &sc_man::player)
        .field("death", &sc_man::death)
        .field("cop", &sc_man::cop)
        .field("dellete", &sc_man::dellete)
        .field("invoke_damage", &sc_man::invoke_damage)
        .field("danger", &sc_man::danger)
        .field("wanted_score", &sc_man::wanted_score)
        .field("speed_max", &sc_man::speed_max)
        .field("danger_timer", &sc_man::danger_timer)
        .field("danger_timer_max", &sc_man::danger_timer_max)
        .field("timer_dangar_access", &sc_man::timer_dangar_access)
        .field("vehicle_place", &sc_man::vehicle_place)
        .field("my_vehicle_place", &sc_man::my_vehicle_place)
        .field("vehicle", &sc_man::vehicle)
        .field("my_vehicle", &sc_man::my_vehicle)
        .field("bip_target", &sc_man::bip_target)
        .field("bip", &sc_man::bip)
        .field("bip_collider", &sc_man::bip_collider)
        .field("killer", &sc_man::killer)
        .field("place_death", &sc_man::place_death)
        .field("hand_r", &sc_man::hand_r)
        .field("enemy", &sc_man::enemy)
        .field("parachute", &sc_man::parachute)
        .field("back_camera_button", &sc_man::back_camera_button)
        .field("back_camera_button2", &sc_man::back_camera_button2)
        .field("speed", &sc_man::speed)
        .field("speed_temp", &sc_man::speed_temp)
        .field("rotation_speed", &sc_man::rotation_speed)
        .field("condition", &sc_man::condition)
        .field("rotation_y", &sc_man::rotation_y)
        .field("rotation", &sc_man::rotation)
        .field("rotation_temp", &sc_man::rotation_temp)
        .field("direction", &sc_man::direction)
        .field("direction_temp", &sc_man::direction_temp)
        .field("jump_timer", &sc_man::jump_timer)
        .field("audio_source", &sc_man::audio_source)
        .field("audio_voice", &sc_man::audio_voice)
        .field("step_timer", &sc_man::step_timer)
        .field("fall_timer", &sc_man::fall_timer)
        .field("angle", &sc_man::angle)
        .field("doing_angle", &sc_man::doing_angle)
        .field("doing_position", &sc_man::doing_position)
        .field("rhand_object", &sc_man::rhand_object)
        .field("kick_hit", &sc_man::kick_hit)
        .field("swim_particle", &sc_man::swim_particle)
        .field("rag_doll", &sc_man::rag_doll)
        .field("engine_start", &sc_man::engine_start)
        .field("open_parachute", &sc_man::open_parachute)
        .field("now_punished", &sc_man::now_punished)
        .field("_HPTimer", &sc_man::_HPTimer)
        .field("grounded", &sc_man::grounded)
        .field("runing", &sc_man::runing)
        .field("collision", &sc_man::collision)
        .field("run", &sc_man::run)
        .field("go_to_car", &sc_man::go_to_car)
        .field("at_the_roof", &sc_man::at_the_roof)
        .field("TimeForHPRecovery", &sc_man::TimeForHPRecovery)
        .field("doing_timer", &sc_man::doing_timer)
        .field("boatExit", &sc_man::boatExit)
        .field("DelayClosingDoorJs", &sc_man::DelayClosingDoorJs)
        .field("_ragDoll", &sc_man::_ragDoll)
        .field("distance_percent", &sc_man::distance_percent)
        .field("MoreGames", &sc_man::MoreGames)
        .field("timeBoatExit", &sc_man::timeBoatExit)
        .op("AddHP", &sc_man::AddHP)
        .op("Idle", &sc_man::Idle)
        .op("Kick", &sc_man::Kick)
        .op("FightFalse", &sc_man::FightFalse)
        .op("Move", &sc_man::Move)
        .op("MoveFalse", &sc_man::MoveFalse)
        .op("DoingFalse", &sc_man::DoingFalse)
        .op("PlaySoundStep", &sc_man::PlaySoundStep)
        .op("ActivateComponents", &sc_man::ActivateComponents)
        .op("Danger", &sc_man::Danger)
        .op("MakePassenger", &sc_man::MakePassenger);
}

void sc_man::awake() {}
void sc_man::start() {}
void sc_man::update() {}
void sc_man::onDestroy() {}
void sc_man::onCollisionStay(const pf::Collision&) {}
void sc_man::onCollisionExit(const pf::Collision&) {}
void sc_man::AddHP(int) {}
void sc_man::Idle() {}
void sc_man::Run(pf::Vec3, float, bool) {}
void sc_man::Go(pf::Vec3, float, float) {}
void sc_man::RotateTo(float) {}
void sc_man::Fight(int, float) {}
void sc_man::Kick() {}
void sc_man::FightFalse() {}
void sc_man::Move() {}
void sc_man::MoveFalse() {}
void sc_man::Doing(int, float, pf::Vec3, pf::Vec3) {}
void sc_man::DoingFalse() {}
void sc_man::PlaySoundStep() {}
void sc_man::ActivateComponents(bool) {}
void sc_man::Damage(int, float, pf::Vec3, pf::Vec3, pf::Object*) {}
void sc_man::Danger() {}
void sc_man::SitVehicle(pf::Object*, std::shared_ptr<ClassVehiclePlace>, bool) {}
void sc_man::MakePassenger() {}
void sc_man::fightBlock() {}
void sc_man::doingBlock() {}
void sc_man::movementStep() {}
void sc_man::groundProbe() {}
bool sc_man::inMainMenu() const { return false; }

}  // namespace city
