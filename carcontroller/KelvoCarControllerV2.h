// The wheel-collider car controller of the traffic cars: four control values (gas, brake, steering,
// handbrake) become engine speed, gear, wheel torques, brakes and steer angles. The player's pedals or the
// AI driver write the control values; `canControl` and `AIController` say which one drives.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "carcontroller/KelvoDashboardInputs.h"
#include "carcontroller/KelvoUIController.h"
#include "carcontroller/KelvoVoskController.h"
#include "platform/audio/audio_clip.h"
#include "platform/math/curve.h"
#include "platform/math/rect.h"
#include "platform/math/vector.h"
#include "platform/physics/physic_material.h"
#include "platform/physics/wheel_collider.h"
#include "platform/render/texture.h"
#include "platform/runtime/object.h"
#include "platform/runtime/routine.h"
#include "platform/scene/asset_library.h"
#include "vehicles/crash_dents.h"

namespace pf {
class AudioSource;
class Gui;
class ParticleSystem;
class PhysicsWorld;
class Rigidbody;
struct RaycastHit;
}  // namespace pf

namespace city {

enum class WheelType { FWD = 0, RWD = 1, AWD = 2 };
enum class GroundMaterial { Asphalt = 0, Grass = 1, Sand = 2 };

// The ground kind under a downward ray's hit: from the terrain's layer weights at `probe` when `useSplatMap`
// and the hit object is a terrain (none when no layer weighs more than one half), else from the hit
// collider's physic material (asphalt unless it is the grass or sand material).
std::optional<GroundMaterial> groundKindOfHit(const pf::RaycastHit& hit, pf::Vec3 probe, bool useSplatMap,
                                              const pf::PhysicMaterial* grass,
                                              const pf::PhysicMaterial* sand);
// The nearest hit of an unlimited ray that is not part of `car` (the car's own body may lie under a wheel).
std::optional<pf::RaycastHit> groundHitBelow(pf::PhysicsWorld& physics, pf::Vec3 from, pf::Vec3 direction,
                                             const pf::Transform& car);

// The crash-dent fields and steps (`useDamage`, `damageRadius`, ... `DamageInit`, `Damage`) are the
// controller's own through CrashDents.
class KelvoCarControllerV2 : public pf::Component, public CrashDents {
    PF_COMPONENT(KelvoCarControllerV2)
  public:
    // Body and control mode
    pf::Ref<pf::Rigidbody> rigid;
    float speedCarForCamera = 0;  // signed forward speed, m/s x 3
    bool mobileController = false;
    int _mobileControllerType = 0;  // 0 retained-UI pedals, 1 pedals driven by a press message
    bool AIController = false;
    bool canControl = true;
    bool autoFindButtons = true;
    bool steeringWheelControl = false;  // the on-screen steering wheel steers
    bool dashBoard = false;             // the dashboard needles follow this car

    // Wheels
    pf::Ref<pf::Object> FrontLeftWheelTransform, FrontRightWheelTransform, RearLeftWheelTransform,
        RearRightWheelTransform;
    pf::Ref<pf::WheelCollider> FrontLeftWheelCollider, FrontRightWheelCollider, RearLeftWheelCollider,
        RearRightWheelCollider;
    std::vector<pf::Ref<pf::WheelCollider>> allWheelColliders;
    std::vector<pf::Ref<pf::Object>> ExtraRearWheelsTransform;
    std::vector<pf::Ref<pf::WheelCollider>> ExtraRearWheelsCollider;
    bool applyEngineTorqueToExtraRearWheelColliders = true;
    std::vector<float> rotationValueExtra;
    pf::Ref<pf::Object> COM;      // marks the centre of mass
    pf::Ref<pf::Object> chassis;  // tilted with the body's turning

    // Engine and drivetrain
    WheelType _wheelTypeChoise = WheelType::RWD;
    bool runEngineAtAwake = true;
    bool canEngineStall = true;
    bool engineRunning = false;
    bool engineStarting = false;
    bool autoReverse = true;
    bool automaticGear = true;
    bool canGoReverseNow = false;
    bool reversing = false;
    bool changingGear = false;
    std::vector<pf::Curve> engineTorqueCurve;  // per gear: torque factor by `speed`
    std::vector<float> gearSpeed;              // per gear: the `speed` up to which it is meant
    int totalGears = 6;
    int currentGear = 0;
    float engineTorque = 2500;  // N*m
    float maxEngineRPM = 8000;
    float minEngineRPM = 1000;
    float steerAngle = 40;                  // degrees, the limit at the current speed
    float highspeedsteerAngle = 6;          // degrees
    float highspeedsteerAngleAtspeed = 80;  // `speed` units
    float antiRoll = 10000;                 // N per unit of travel difference
    float brake = 4000;                     // N*m
    float maxspeed = 220;                   // `speed` units
    float speed = 0;                        // body speed, m/s x 3
    bool useDifferential = true;
    float differentialRatioRight = 0, differentialRatioLeft = 0, differentialDifference = 0;
    float defSteerAngle = 0;  // degrees
    float resetTime = 0;      // s spent overturned
    float acceleration = 0;   // m/s^2 along the car
    float lastVelocity = 0;   // m/s along the car
    float engineRPM = 0;
    bool ABS = true;
    bool ASR = true;
    float chassisVerticalLean = 4, chassisHorizontalLean = 4;
    float horizontalLean = 0, verticalLean = 0;  // degrees

    // Inputs: 0..1, steering -1..1, boost 1..1.5
    float gasInput = 0, brakeInput = 0, steerInput = 0, handbrakeInput = 0;
    float clutchInput = 0;
    float fuelInput = 1;
    float boostInput = 1;

    bool SoundShifting = false;  // gear-change clicks wanted
    pf::AudioClipRef engineStartClip;
    std::vector<pf::AudioClipRef> gearShiftingClips;
    float maxGearShiftingSoundVolume = 0.3f;
    pf::Ref<pf::Object> AudioListenerTransform;
    float distance_percent = 0;  // 0..1, the listener-distance factor of the looping sounds
    pf::Ref<pf::AudioSource> engineSoundOn, engineSoundOff, skidSound, windSound, brakeSound;
    pf::Ref<pf::AudioSource> engineStartSound, gearShiftingSound, crashSound;  // the latest one-shots
    pf::AudioClipRef engineClipOn, engineClipOff;                              // under load, off the gas
    pf::AudioClipRef asphaltSkidClip, grassSkidClip, sandSkidClip;
    pf::AudioClipRef windClip, brakeClip;
    std::vector<pf::AudioClipRef> crashClips;
    float minEngineSoundPitch = 0.75f, maxEngineSoundPitch = 1.75f;
    float minEngineSoundVolume = 0.05f, maxEngineSoundVolume = 0.85f;  // 0..1
    float maxWindSoundVolume = 0.25f, maxBrakeSoundVolume = 0.35f;     // 0..1
    float maxCrashSoundVolume = 1;                                     // 0..1, not faded by distance

    pf::AssetRef<pf::PhysicMaterial> grassPhysicsMaterial, sandPhysicsMaterial;
    GroundMaterial _groundMaterial = GroundMaterial::Asphalt;
    // Wheel meshes, ground and smoke
    float _rotationValueFL = 0, _rotationValueFR = 0, _rotationValueRL = 0,
          _rotationValueRR = 0;                       // degrees of drawn spin
    pf::Ref<pf::Object> SteeringWheel;                // turns with the front-left steer angle; optional
    bool UseTerrainSplatMapForGroundPhysic = false;   // terrain ground read from its layer weights
    pf::TemplateRef wheelSlipAsphalt, wheelSlipSand;  // smoke particle templates; none: no smoke
    std::vector<pf::Ref<pf::ParticleSystem>> _wheelSlipAsphalt, _wheelSlipSand;  // per wheel collider

    bool checking = false;  // the line-of-sight check ran for this car

    // On-screen controls and dashboard
    pf::Ref<KelvoUIController> gasPedalUI, brakePedalUI, leftArrowUI, rightArrowUI, handbrakeUI, boostUI;
    pf::Ref<KelvoVoskController> gasPedal, brakePedal, leftArrow, rightArrow, handbrakeGui, boostGui;
    bool useAccelerometerForSteer = false;  // tilt steers instead of the arrows
    float gyroTiltMultiplier = 2;           // steering per g of sideways tilt
    bool demoGUI = false;                   // the diagnostic panel
    pf::AssetRef<pf::Texture2D> steeringWheelTexture;
    float steeringWheelMaximumsteerAngle = 180;  // degrees of wheel turn for full steering
    float steeringWheelGuiScale = 256;           // drawn size; 256 is 1/2.7 of the screen's width
    float _steeringWheelGuiScale = 0;            // GUI pixels, the drawn size
    float steeringWheelXOffset = 30, steeringWheelYOffset = 30;  // GUI pixels
    pf::Vec2 steeringWheelPivotPos;                              // GUI pixels from the wheel's centre
    float steeringWheelResetPosspeed = 200;                      // degrees per second back to straight
    float steeringWheelsteerAngle = 0;                           // degrees, positive turned left
    bool steeringWheelIsTouching = false;
    pf::Rect steeringWheelTextureRect;  // GUI pixels
    pf::Vec2 steeringWheelWheelCenter;  // touch pixels (origin bottom-left)
    float steeringWheelOldAngle = 0;    // degrees from up of the gripping finger, last frame
    int touchId = -1;                   // the gripping finger
    pf::Vec2 touchPos;                  // touch pixels
    int _dashboardType = 0;             // 0 retained-UI needles, 1 needle objects
    pf::Ref<KelvoDashboardInputs> UIInputs;
    pf::Ref<pf::RectTransform> RPMNeedle, KMHNeedle;
    pf::Ref<pf::Object> RPMNeedleVosk, KMHNeedleVosk;
    float minimumRPMNeedleAngle = 20, maximumRPMNeedleAngle = 160;                   // degrees
    float minimumKMHNeedleAngle = -25, maximumKMHNeedleAngle = 155;                  // degrees
    float RPMNeedleRotation = 0, KMHNeedleRotation = 0, smoothedNeedleRotation = 0;  // degrees

    static void reflect(pf::TypeBuilder<KelvoCarControllerV2>& t);

    void awake() override;
    void start() override;
    void update() override;
    void fixedUpdate() override;

    void KillOrStartEngine();
    pf::Routine StartEngine();
    void SoundShiftingTrueOrFalse();
    // Started by the caller on its own component; `controller` gets "DestroyUnneededObject".
    pf::Routine CheckVision(pf::Ref<pf::Object> controller, pf::Ref<pf::Transform> player);

    void Engine();
    void ApplyMotorTorque(pf::WheelCollider* wheel, float torque, bool leftSide);
    void Braking();
    void ApplyBrakeTorque(pf::WheelCollider* wheel, float torque);
    void ApplySteering(pf::WheelCollider* wheel);
    void Differential();
    void AntiRollBars();
    void GearBox();
    pf::Routine ChangingGear(int gear);
    void Chassis();
    void ResetCar();

    // Wheels, ground and smoke
    void WheelAlign();
    void WheelCamber(pf::WheelCollider* wheel);
    void GroundPhysicsMaterial();
    void SmokeInit();
    void SmokeWeedEveryday(GroundMaterial ground);

    // Sounds
    void SoundsInitialize();
    void Sounds();
    void SetSkidVolume(const pf::AudioClipRef& clip, GroundMaterial ground);

    // Crash handling
    void onCollisionEnter(const pf::Collision& c) override;

    // On-screen controls and dashboard
    void DashboardInit();
    void FindButtons();
    void UIControlling();
    void VoskControlling();
    void MobileSteeringInputs();
    void SteeringWheelInit();
    void SteeringWheelControlling();
    void DashboardGUI();
    void onGUI() override;

    // The template lacked what the controller needs: it logged one line and stays switched off.
    bool inert() const { return inert_; }

  private:
    bool inert_ = false;
    // The needles of `_dashboardType` from the dashboard inputs; false when they are missing.
    bool takeNeedles();
    // The diagnostic panel of the GUI pass.
    void demoPanel(pf::Gui& g);
    bool gearClampLogged_ = false;
    bool checkTemplate();
    // The gear index the tables can answer for.
    int tableGear();
    // Engine-side reading of the front wheels' speed in `speed` units.
    float frontWheelSpeed() const;
    float forwardSlip(const pf::WheelCollider* wheel) const;
    float localForwardVelocity() const;
};

}  // namespace city
