// The weapons mounted on a vehicle, beside its sc_vehicle: while the engine works the current weapon's
// turret turns toward the vehicle's aim point `target_pos` (a fixed amount per frame, not scaled by the
// frame time), and the weapon fires one shot per cycle while the vehicle's `fire` flag is set, clearing
// the flag at the end of each cycle. Whoever drives the vehicle chooses the weapon and sets the flag.
#pragma once

#include <vector>

#include "platform/runtime/object.h"
#include "weapons/ClassVehicleWeapon.h"

namespace city {

class sc_game;
class sc_vehicle;

class sc_vehicle_weapon : public pf::Component {
    PF_COMPONENT(sc_vehicle_weapon)
  public:
    std::vector<ClassVehicleWeapon> weapon;
    int weapon_index = 0;        // the current weapon
    float turret_speed = 100;    // turning factor: per frame, the angle left times this / 100
    int metkost = 0;             // tenths of a degree added to every weapon's spread
    bool shoot = false;          // the shot of this cycle was made
    float fire_timer = 0;        // seconds into the cycle
    pf::Ref<pf::Object> target;  // homing target handed to the projectiles when set
    pf::Ref<sc_vehicle> vehicle_sc;
    pf::Ref<sc_game> game_script;
    pf::Ref<pf::Object> body;        // the child "body"
    pf::Ref<pf::Object> controller;  // the child "controller"

    static void reflect(pf::TypeBuilder<sc_vehicle_weapon>& t);

    void start() override;
    void update() override;

    void Shoot();
    void OtherWeapon();
    void FireEffectFalse();
    void FireEffectTrue();
    void AllFireEffectFalse();

  private:
    ClassVehicleWeapon* current();
    void turnTurret(ClassVehicleWeapon& w);
};

}  // namespace city
