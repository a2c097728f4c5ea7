// The common vehicle component on the root of every drivable vehicle: its seats, health with fire stages
// and death, the health bar, the control values drivers write and drives read, the flags the population
// controller and the police read, and the engine and brake commands, forwarded to the vehicle's drive.
// It does not move the vehicle itself.
#pragma once

#include <memory>
#include <vector>

#include "core/sc_game.h"
#include "platform/math/vector.h"
#include "platform/render/mesh_renderer.h"
#include "platform/runtime/object.h"
#include "platform/scene/asset_library.h"
#include "player/ClassCamera.h"
#include "vehicles/ClassVehiclePlace.h"

namespace city {

class sc_man;

class sc_vehicle : public pf::Component {
    PF_COMPONENT(sc_vehicle)
  public:
    pf::Ref<sc_game> game_sc;  // found on "Game" at start when not set
    pf::TemplateRef fire_ob;   // fire effect placed when the vehicle starts to burn
    pf::Ref<pf::Object> fire_point;
    int fire_num = 0;                                       // 0 none, 1 burning, 2 burning badly
    std::vector<ClassCamera> camera_type;                   // camera entries stepped through while driving
    std::vector<std::shared_ptr<ClassVehiclePlace>> place;  // seats; 0 is the bots' driver seat
    float health_max = 1000;
    float max_speed = 5;  // km/h
    int limit_speed = 5;  // km/h, the cap the drive obeys
    int price = 5000;
    float health = 100;  // set to health_max at start; may go below 0
    int place_drive = 0;
    int invoke_damage = 0;  // what InvokeDamage applies
    bool engine_work = false;
    bool back_speed = false;     // moving backward; written by the drives
    float throttle = 0;          // -1 full reverse .. 1 full forward
    float steer = 0;             // -1 left .. 1 right
    pf::Vec3 rotate;             // degrees: x pitch target, y heading target (helicopter)
    pf::Vec3 target_pos;         // world, aim point of mounted weapons
    pf::TemplateRef destroy_ob;  // wreck of a destroyed helicopter
    pf::Ref<pf::Object> sirena;
    pf::Ref<pf::Object> driver;  // who last took a seat
    pf::Ref<pf::Object> killer;  // the last attacker given to Damage
    pf::Ref<pf::MeshRenderer> light_material;
    bool fire = false;  // shot request of mounted weapons
    bool police = false;
    bool boat = false;
    bool dellete = true;  // the population controller may remove it
    bool destroy = false;
    bool health_bar = false;
    bool SoundShifting = true;  // the boat engine-sound message is still to be sent
    pf::Ref<pf::Component> sparksFriction_sc;
    bool death = false;
    bool skidmarksBool = false;      // becomes true the first time the player drives it
    pf::Ref<pf::Object> lights;      // brake lamps
    pf::Ref<pf::Object> lightsBack;  // reversing lamps
    std::vector<pf::Ref<pf::Object>> Exhaustes;
    std::vector<pf::Ref<pf::MeshRenderer>> Renderer;

    static void reflect(pf::TypeBuilder<sc_vehicle>& t);

    void start() override;
    void update() override;
    void onGUI() override;
    void onDestroy() override;

    void TransferBoolSkidmarks(pf::Ref<pf::Object> wheel);
    void EngineStart();
    void EngineWork();
    void EngineStop();
    void StopVehicle(float brake);
    void InvokeDamage();
    void Damage(float power, pf::Object* killer);
    void CreateFire(int stage);
    void FireDamage();
    void Death();
    void InvokeDestroy();

    // The seat-0 occupant's character, or null.
    sc_man* seatZeroMan() const;

  private:
    bool registered_ = false;  // appended to the hub's list
    void sparksStep();
    void lampsStep();
    void boatSoundStep();
};

}  // namespace city
