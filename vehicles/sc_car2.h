// The geared car drive: four wheel colliders with an automatic gearbox, an engine-speed model with an
// efficiency curve, steering that tightens with speed, a shifting centre of mass, engine and skid sounds,
// crash damage and the police-ram trigger. It reads only the vehicle's control values and commands.
#pragma once

#include <vector>

#include "core/sc_game.h"
#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_source.h"
#include "platform/math/vector.h"
#include "platform/physics/physics_types.h"
#include "platform/physics/wheel_collider.h"
#include "platform/runtime/object.h"

namespace city {

class sc_vehicle;

struct WheelData1 {
    PF_RECORD(WheelData1)
    pf::Ref<pf::Object> transform;  // the visible wheel model
    pf::Ref<pf::WheelCollider> col;
    pf::Vec3 startPos;   // the model's local position at start
    float rotation = 0;  // degrees, visible spin about the axle, 0..360
    float maxSteer = 0;  // degrees; 0 for rear wheels
    bool motor = false;  // driven
    float curY = 0;      // metres: the highest local height the model may rise to

    static void reflect(pf::RecordBuilder<WheelData1>& r) {
        r.PF_FIELD(transform)
            .PF_FIELD(col)
            .PF_FIELD(startPos)
            .PF_FIELD(rotation)
            .PF_FIELD(maxSteer)
            .PF_FIELD(motor)
            .PF_FIELD(curY);
    }
};

enum class JWheelDrive { Front = 0, Back = 1, All = 2 };

class sc_car2 : public pf::Component {
    PF_COMPONENT(sc_car2)
  public:
    pf::Ref<pf::Object> wheelFR, wheelFL, wheelBR, wheelBL;
    pf::Ref<pf::Object> carSteer;  // steering-wheel model; optional
    pf::Ref<pf::AudioSource> sound_engine;
    pf::Ref<pf::AudioSource> audio_skid;
    pf::AudioClipRef sound_engine_start, sound_engine_stop, sound_gear;
    std::vector<pf::Ref<pf::Object>> color_detal;  // body parts that take the random paint
    pf::Ref<pf::Object> body, controller;
    pf::Ref<sc_vehicle> vehicle_sc;
    pf::Ref<sc_game> game_sc;
    bool engine_start = false;        // the starter clip is playing
    float suspensionDistance = 0.5f;  // metres
    float springs = 7000;             // N/m
    float dampers = 10;               // N*s/m
    bool AutomaticWheelRadius = true;
    float wheelRadius = 0.25f;          // metres
    float torque = 100;                 // N*m, engine torque scale
    float brakeTorque = 1000;           // N*m
    float wheelWeight = 3;              // kg
    pf::Vec3 shiftCentre{0, -0.8f, 0};  // local metres, the body's centre of mass
    float maxSteerAngle = 25;           // degrees
    JWheelDrive wheelDrive = JWheelDrive::Front;
    float shiftDownRPM = 1500, shiftUpRPM = 4000, idleRPM = 700;
    float stiffness = 0.1f;
    std::vector<float> gears;  // ratios; 0 is reverse
    bool automatic = true;
    std::vector<float> efficiencyTable;
    float efficiencyTableStep = 250;  // rpm per table entry
    float shiftDelay = 0;             // seconds since the scene loaded before which no shift happens
    int currentGear = 1;
    float motorRPM = 0;
    float speed = 0;  // km/h
    float wantedRPM = 0;
    float curRotation = 0;           // degrees
    float temp_steer = 0;            // smoothed steering, -1..1
    std::vector<WheelData1> wheels;  // front right, front left, back right, back left

    static void reflect(pf::TypeBuilder<sc_car2>& t);

    void start() override;
    void update() override;
    void fixedUpdate() override;
    void onCollisionEnter(const pf::Collision& c) override;
    void onCollisionStay(const pf::Collision& c) override;

    WheelData1 SetWheelParams(pf::Object& wheel, float maxSteer, bool motor, float curY);
    void StopVehicle(float brake);
    void EngineStart();
    void EngineWork();
    void EngineStop();
    void ShiftUp();
    void ShiftDown();
    void Hit(const pf::Collision& c);
    void SkidAudio(pf::WheelCollider* col);
    void PlaySound();
    void Death();
    void LoadFriction();

    // The template lacked what the drive needs: it logged once and stays switched off.
    bool inert() const { return inert_; }

  private:
    bool inert_ = false;
    bool checkTemplate();
};

}  // namespace city
