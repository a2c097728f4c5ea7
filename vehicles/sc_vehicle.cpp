#include "vehicles/sc_vehicle.h"

namespace city {

void sc_vehicle::reflect(pf::TypeBuilder<sc_vehicle>& t) {
    t.PF_FIELD(game_sc)
        .PF_FIELD(fire_ob)
        .PF_FIELD(fire_point)
        .PF_FIELD(fire_num)
        .PF_FIELD(camera_type)
        .PF_FIELD(place)
        .PF_FIELD(health_max)
        .PF_FIELD(max_speed)
        .PF_FIELD(limit_speed)
        .PF_FIELD(price)
        .PF_FIELD(health)
        .PF_FIELD(place_drive)
        .PF_FIELD(invoke_damage)
        .PF_FIELD(engine_work)
        .PF_FIELD(back_speed)
        .PF_FIELD(throttle)
        .PF_FIELD(steer)
        .PF_FIELD(rotate)
        .PF_FIELD(target_pos)
        .PF_FIELD(destroy_ob)
        .PF_FIELD(sirena)
        .PF_FIELD(driver)
        .PF_FIELD(killer)
        .PF_FIELD(light_material)
        .PF_FIELD(fire)
        .PF_FIELD(police)
        .PF_FIELD(boat)
        .PF_FIELD(dellete)
        .PF_FIELD(destroy)
        .PF_FIELD(health_bar)
        .PF_FIELD(SoundShifting)
        .PF_FIELD(sparksFriction_sc)
        .PF_FIELD(death)
        .PF_FIELD(skidmarksBool)
        .PF_FIELD(lights)
        .PF_FIELD(lightsBack)
        .PF_FIELD(Exhaustes)
        .PF_FIELD(Renderer)
        .PF_OP(TransferBoolSkidmarks)
        .PF_OP(EngineStart)
        .PF_OP(EngineWork)
        .PF_OP(EngineStop)
        .PF_OP(StopVehicle)
        .PF_OP(InvokeDamage)
        .PF_OP(CreateFire)
        .PF_OP(FireDamage)
        .PF_OP(Death)
        .PF_OP(InvokeDestroy);
}

void sc_vehicle::start() {}
void sc_vehicle::update() {}
void sc_vehicle::onGUI() {}
void sc_vehicle::onDestroy() {}
void sc_vehicle::TransferBoolSkidmarks(pf::Ref<pf::Object>) {}
void sc_vehicle::EngineStart() {}
void sc_vehicle::EngineWork() {}
void sc_vehicle::EngineStop() { throttle = 0; }
void sc_vehicle::StopVehicle(float) {}
void sc_vehicle::InvokeDamage() { Damage(static_cast<float>(invoke_damage), nullptr); }
void sc_vehicle::Damage(float power, pf::Object* by) {
    health -= power;
    if (by) killer = pf::Ref<pf::Object>(by);
}
void sc_vehicle::CreateFire(int stage) { fire_num = stage; }
void sc_vehicle::FireDamage() {}
void sc_vehicle::Death() { death = true; }
void sc_vehicle::InvokeDestroy() {}
sc_man* sc_vehicle::seatZeroMan() const { return nullptr; }
void sc_vehicle::sparksStep() {}
void sc_vehicle::lampsStep() {}
void sc_vehicle::boatSoundStep() {}

}  // namespace city
