// The one character component of the game, on the player's character and on every NPC. Controllers issue
// commands (Run, Fight, Jump, ...); the character decides by its state `doing` and its priority
// `can_doing` whether to take them, then moves the body, drives the animator and plays its sounds.
//
// Sections of the implementation: sc_man.cpp (creation, registration, the frame, ground probe,
// locomotion, footsteps, activities, health), sc_man_melee.cpp (fights and kicks), sc_man_damage.cpp
// (damage, vehicle impacts, death, drops, the ragdoll fall and get-up, falls, the wanted score and voices),
// sc_man_seats.cpp (walking to a vehicle, car-jacking, sitting, getting and being thrown out),
// sc_man_air.cpp (jumps, swimming and the parachute).
// The fields of seats, damage and death, jumps and falls are all here.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/anim/animator.h"
#include "platform/audio/audio_source.h"
#include "platform/physics/physics_types.h"
#include "platform/render/texture.h"
#include "platform/runtime/object.h"
#include "platform/scene/asset_library.h"
#include "vehicles/ClassVehiclePlace.h"

namespace city {

class sc_game;
class sc_player;
class sc_vehicle;
class sc_weapon;
class sc_RagDoll1;

// The values of sc_man::doing, the character's state; most select a state block of the frame.
namespace doing_state {
inline constexpr std::string_view kIdle = "idle";       // standing, taking any command
inline constexpr std::string_view kMove = "null";       // moving under Move; no state block
inline constexpr std::string_view kFight = "fight";     // a kick in progress
inline constexpr std::string_view kActivity = "doing";  // Doing: an activity at a point
inline constexpr std::string_view kStandUp = "stand_up";
inline constexpr std::string_view kFlyCar = "fly_car";  // thrown from a vehicle
inline constexpr std::string_view kGoToVehicle = "go_to_vehicle";
inline constexpr std::string_view kGoOutVehicle = "go_out_vehicle";
inline constexpr std::string_view kSitVehicle = "sit_vehicle";
inline constexpr std::string_view kSwim = "swim";
inline constexpr std::string_view kJump = "jump";
inline constexpr std::string_view kFall = "fall";
inline constexpr std::string_view kParachute = "parachute";
}  // namespace doing_state

class sc_man : public pf::Component {
    PF_COMPONENT(sc_man)
  public:
    pf::Ref<pf::Animator> animator;
    pf::Ref<sc_game> game_sc;
    pf::Ref<sc_player> player_sc;  // set on the player's character only
    pf::Ref<sc_vehicle> vehicle_sc;
    pf::Ref<sc_weapon> script_weapon;
    int man = 0;              // character type: index into the hub's death and voice tables
    int ws_index = 50;        // wanted score the killer of this person receives
    int money = 100;          // put into the money pickup this person drops
    int speed_walk = 2;       // speed multiplier of the movement step
    float swim_centr = 1.4f;  // metres: centre of mass height while swimming
    pf::Ref<pf::Object> armor_ob;
    pf::Ref<pf::Object> parachute_ob;
    std::vector<int> kick;  // melee queue; the first entry is the kick being played
    bool isKick = false;
    bool isPassenger = false;
    int team = 0;  // 0 = none
    int max_health = 100;
    int health = 100;
    int health_100 = 100;  // percent of max_health
    int max_armor = 0;
    int armor = 0;
    pf::AssetRef<pf::Texture2D> image;      // portrait in the player's follower list
    std::string doing{doing_state::kIdle};  // one of doing_state
    int can_doing = 0;                      // priority of the current state, 0..4
    bool fire = false;                      // aiming
    bool other_doing = false;
    bool player = false;
    bool death = false;
    bool cop = false;
    bool dellete = true;
    int invoke_damage = 0;
    bool danger = false;
    float wanted_score = 0;  // 0..600
    int speed_max = 1;
    float danger_timer = 0;       // seconds
    float danger_timer_max = 20;  // seconds
    bool timer_dangar_access = false;
    std::shared_ptr<ClassVehiclePlace> vehicle_place;
    std::shared_ptr<ClassVehiclePlace> my_vehicle_place;
    pf::Ref<pf::Object> vehicle;
    pf::Ref<pf::Object> my_vehicle;
    pf::Ref<pf::Object> bip_target;    // aim-point bone "Spine_int"
    pf::Ref<pf::Object> bip;           // "Root_int"
    pf::Ref<pf::Object> bip_collider;  // "Body_int"
    pf::Ref<pf::Object> killer;
    pf::Ref<pf::Object> place_death;
    pf::Ref<pf::Object> hand_r;
    pf::Ref<pf::Object> enemy;
    pf::Ref<pf::Object> parachute;
    pf::Ref<pf::Object> back_camera_button, back_camera_button2;
    float speed = 1;
    int speed_temp = 0;
    int rotation_speed = 10;
    int condition = 0;
    float rotation_y = 0;              // degrees
    float rotation = 0;                // degrees
    float rotation_temp = 0;           // degrees
    pf::Vec3 direction{};              // in the character's own frame
    pf::Vec3 direction_temp{};         // cleared after each movement step
    pf::AnimatorStateInfo anim_state;  // layer 0, captured every frame (not a field of the scene)
    float jump_timer = 0;
    std::optional<pf::RaycastHit> hit;      // the last ground-probe hit
    pf::Ref<pf::AudioSource> audio_source;  // footsteps
    pf::Ref<pf::AudioSource> audio_voice;
    float step_timer = 0;
    float fall_timer = 0;
    float angle = 0;  // degrees: obstacle-steering offset
    pf::Vec3 doing_angle{}, doing_position{};
    pf::Ref<pf::Object> rhand_object;
    bool kick_hit = false;
    bool swim_particle = false;
    bool rag_doll = false;
    bool engine_start = true;
    bool open_parachute = false;
    bool now_punished = false;
    float _HPTimer = 0;
    bool grounded = false;
    bool runing = false;
    bool collision = false;
    bool run = false;
    bool go_to_car = false;
    bool at_the_roof = false;
    float TimeForHPRecovery = 0;  // seconds between health recoveries of the player
    float doing_timer = 0;
    bool boatExit = false;
    float DelayClosingDoorJs = 6;  // seconds
    pf::Ref<sc_RagDoll1> _ragDoll;
    float distance_percent = 0;  // volume factor of the footsteps
    pf::Ref<pf::Object> MoreGames;
    float timeBoatExit = 0;

    static void reflect(pf::TypeBuilder<sc_man>& t);

    void awake() override;
    void start() override;
    void update() override;
    void onDestroy() override;
    void onCollisionStay(const pf::Collision& c) override;
    void onCollisionExit(const pf::Collision& c) override;

    void AddHP(int amount);
    void Idle();
    void Run(pf::Vec3 dir, float yaw, bool steer);
    void Go(pf::Vec3 dir, float yaw, float speed);
    void RotateTo(float yaw);
    void Fight(int kickNumber, float yaw);
    void Kick();
    void FightFalse();
    void Move();
    void MoveFalse();
    void Doing(int index, float seconds, pf::Vec3 angles, pf::Vec3 position);
    void DoingFalse();
    void PlaySoundStep();
    void ActivateComponents(bool on);
    static float RoundToHalf(float value) { return value * 5; }

    // Hooks other components call (seats, damage, jumps); those without behaviour are guarded no-ops.
    // Power in health points (truncated toward 0 when applied), force in newtons.
    void Damage(float power, float force, pf::Vec3 direction, pf::Vec3 point, pf::Object* killer);
    void InvokeDamage();
    void Danger();
    // Amounts of 0 or less only renew the danger mark.
    void AddWantedScore(int amount);
    void PunishByCops();
    void RagDoll();
    void StandUp();
    void Generate_Drop();
    void CreateMoney();
    void CreateWeapon();
    void CreateHealth();
    void CreateArmor();
    // Chance in percent; always false.
    bool Voice(int number, int chance);
    void VoiceDeath();
    void VoiceBandDeath();
    void InvokeDestroy();
    void onCollisionEnter(const pf::Collision& c) override;
    // Seats. Changes of who sits where go through vehicles/seat_state.h.
    void SitVehicle(pf::Object* vehicle, const std::shared_ptr<ClassVehiclePlace>& seat, bool engineStart);
    // Seat by number (missions, spawning): a number beyond the vehicle's seats seats nobody.
    void SitVehicleAt(pf::Object* vehicle, int seatIndex, bool engineStart);
    void MakePassenger();
    // The player's enter command: walks to the nearest vehicle within 20 m; false when there is none.
    bool FindVehicle(bool seatRule);
    void SetDoingGoToVehicle();
    bool SitMyVehicle();
    bool SitTheVehicle(pf::Object* vehicle, bool fixedSeat, int index, bool engineStart);
    void ChangePlaceInsideVehicle(const std::shared_ptr<ClassVehiclePlace>& seat);
    void PushAnotherDriverOut(const std::shared_ptr<ClassVehiclePlace>& seat);
    void DropManFromPassenger();
    void GoOutVehicle();
    void FlyCar();
    void DeathInCar();
    void SendWheelsColliderTransform(pf::Ref<pf::Object> receiver);
    // Jumps, water and the parachute. The water volumes call Swim; the player controller the others.
    void Jump();
    void Swim();
    void CreateSwimParticle();
    void OpenParachute();
    void GiveParachute();
    void GiveArmor(int amount);

  private:
    pf::Ref<pf::Rigidbody> body_;  // found at start; the movement step writes its velocity every frame

    void fightBlock();
    void doingBlock();
    void movementStep();
    void groundProbe();
    bool inMainMenu() const;
    void obstacleSteering();
    void steerCasts();
    // A ray along a direction of the character's own frame; own colliders contain the origin and are not hit.
    std::optional<pf::RaycastHit> castLocal(pf::Vec3 origin, pf::Vec3 localDirection, float length);
    void takeProp(int entry);
    void deathSequence(pf::Vec3 direction, float force, pf::Vec3 point);
    pf::Object* dropPickup(const pf::TemplateRef& pickup, const char* what);

    // Steps of the frame: the escape timer, fall detection and the state blocks (getting up and falls in
    // sc_man_damage.cpp, seats in sc_man_seats.cpp, swimming, jumps and the parachute in sc_man_air.cpp).
    void escapeTimer();
    void fallDetection();
    void standUpBlock();
    void flyCarBlock();
    void goToVehicleBlock();
    void goOutVehicleBlock();
    void sitVehicleBlock();
    void swimBlock();
    void jumpBlock();
    void fallBlock();
    void parachuteBlock();
    // Folds the canopy away: the end of every glide, by landing or any other way out of "parachute".
    void closeParachute();
    // Move hands a pending walk to a vehicle back to the approach.
    void resumeVehicleApproach();
    // The door point of a seat nearer to the character (`door_point2` when present and nearer).
    pf::Object* nearerDoorPoint(const ClassVehiclePlace& seat) const;
    void snapToDoor(const ClassVehiclePlace& seat);
    void openDoor(const ClassVehiclePlace& seat, std::optional<float> delayClosing);
    void showPanelsOnFoot();
    void throwOut(sc_man& occupant, const std::shared_ptr<ClassVehiclePlace>& seat);
};

}  // namespace city
