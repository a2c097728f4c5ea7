// Sections: registration; creation, start and the template check; the frame; the physics step; engine
// start and stop; the line-of-sight check; drivetrain (engine, motor torque, brakes, steering,
// differential, anti-roll, gearbox); chassis; overturn reset.
#include "carcontroller/KelvoCarControllerV2.h"

#include <cmath>
#include <string>

#include "carcontroller/KelvoCreateAudioSource.h"
#include "platform/audio/audio_listener.h"
#include "platform/audio/audio_source.h"
#include "platform/base/log.h"
#include "platform/math/quat.h"
#include "platform/math/scalar.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"
#include "platform/render/particle_system.h"
#include "platform/runtime/world.h"
#include "platform/scene/scene_manager.h"

namespace city {

// The crash-dent fields are declared in the CrashDents base and registered as the controller's own.
#define KELVO_DENT_FIELD(m) \
    field(#m, static_cast<decltype(CrashDents::m) KelvoCarControllerV2::*>(&KelvoCarControllerV2::m))

// The dent fields need their own macro because the address of an inherited member has the type of
// a pointer into CrashDents, while the builder works on KelvoCarControllerV2. The cast bridges the
// two, and the field keeps its plain member name.
void KelvoCarControllerV2::reflect(pf::TypeBuilder<KelvoCarControllerV2>& t) {
    t.PF_FIELD(rigid)
        .PF_FIELD(speedCarForCamera)
        .PF_FIELD(mobileController)
        .PF_FIELD(_mobileControllerType)
        .PF_FIELD(AIController)
        .PF_FIELD(canControl)
        .PF_FIELD(autoFindButtons)
        .PF_FIELD(FrontLeftWheelTransform)
        .PF_FIELD(FrontRightWheelTransform)
        .PF_FIELD(RearLeftWheelTransform)
        .PF_FIELD(RearRightWheelTransform)
        .PF_FIELD(FrontLeftWheelCollider)
        .PF_FIELD(FrontRightWheelCollider)
        .PF_FIELD(RearLeftWheelCollider)
        .PF_FIELD(RearRightWheelCollider)
        .PF_FIELD(allWheelColliders)
        .PF_FIELD(ExtraRearWheelsTransform)
        .PF_FIELD(ExtraRearWheelsCollider)
        .PF_FIELD(applyEngineTorqueToExtraRearWheelColliders)
        .PF_FIELD(rotationValueExtra)
        .PF_FIELD(COM)
        .PF_FIELD(chassis)
        .PF_FIELD(_wheelTypeChoise)
        .PF_FIELD(runEngineAtAwake)
        .PF_FIELD(canEngineStall)
        .PF_FIELD(engineRunning)
        .PF_FIELD(engineStarting)
        .PF_FIELD(autoReverse)
        .PF_FIELD(automaticGear)
        .PF_FIELD(canGoReverseNow)
        .PF_FIELD(reversing)
        .PF_FIELD(changingGear)
        .PF_FIELD(engineTorqueCurve)
        .PF_FIELD(gearSpeed)
        .PF_FIELD(totalGears)
        .PF_FIELD(currentGear)
        .PF_FIELD(engineTorque)
        .PF_FIELD(maxEngineRPM)
        .PF_FIELD(minEngineRPM)
        .PF_FIELD(steerAngle)
        .PF_FIELD(highspeedsteerAngle)
        .PF_FIELD(highspeedsteerAngleAtspeed)
        .PF_FIELD(antiRoll)
        .PF_FIELD(brake)
        .PF_FIELD(maxspeed)
        .PF_FIELD(speed)
        .PF_FIELD(useDifferential)
        .PF_FIELD(differentialRatioRight)
        .PF_FIELD(differentialRatioLeft)
        .PF_FIELD(differentialDifference)
        .PF_FIELD(defSteerAngle)
        .PF_FIELD(resetTime)
        .PF_FIELD(acceleration)
        .PF_FIELD(lastVelocity)
        .PF_FIELD(engineRPM)
        .PF_FIELD(ABS)
        .PF_FIELD(ASR)
        .PF_FIELD(chassisVerticalLean)
        .PF_FIELD(chassisHorizontalLean)
        .PF_FIELD(horizontalLean)
        .PF_FIELD(verticalLean)
        .PF_FIELD(gasInput)
        .PF_FIELD(brakeInput)
        .PF_FIELD(steerInput)
        .PF_FIELD(handbrakeInput)
        .PF_FIELD(clutchInput)
        .PF_FIELD(fuelInput)
        .PF_FIELD(boostInput)
        .PF_FIELD(SoundShifting)
        .PF_FIELD(engineStartClip)
        .PF_FIELD(gearShiftingClips)
        .PF_FIELD(maxGearShiftingSoundVolume)
        .PF_FIELD(AudioListenerTransform)
        .PF_FIELD(distance_percent)
        .PF_FIELD(engineSoundOn)
        .PF_FIELD(engineSoundOff)
        .PF_FIELD(skidSound)
        .PF_FIELD(windSound)
        .PF_FIELD(brakeSound)
        .PF_FIELD(engineStartSound)
        .PF_FIELD(gearShiftingSound)
        .PF_FIELD(crashSound)
        .PF_FIELD(engineClipOn)
        .PF_FIELD(engineClipOff)
        .PF_FIELD(asphaltSkidClip)
        .PF_FIELD(grassSkidClip)
        .PF_FIELD(sandSkidClip)
        .PF_FIELD(windClip)
        .PF_FIELD(brakeClip)
        .PF_FIELD(crashClips)
        .PF_FIELD(minEngineSoundPitch)
        .PF_FIELD(maxEngineSoundPitch)
        .PF_FIELD(minEngineSoundVolume)
        .PF_FIELD(maxEngineSoundVolume)
        .PF_FIELD(maxWindSoundVolume)
        .PF_FIELD(maxBrakeSoundVolume)
        .PF_FIELD(maxCrashSoundVolume)
        .KELVO_DENT_FIELD(useDamage)
        .KELVO_DENT_FIELD(deformableMeshFilters)
        .KELVO_DENT_FIELD(originalMeshData)
        .KELVO_DENT_FIELD(damageRadius)
        .KELVO_DENT_FIELD(randomizeVertices)
        .KELVO_DENT_FIELD(maximumDamage)
        .KELVO_DENT_FIELD(minimumCollisionForce)
        .KELVO_DENT_FIELD(damageMultiplier)
        .KELVO_DENT_FIELD(localVector)
        .KELVO_DENT_FIELD(contactSparkle)
        .KELVO_DENT_FIELD(maximumContactSparkle)
        .KELVO_DENT_FIELD(contactSparkeList)
        .KELVO_DENT_FIELD(allContactParticles)
        .KELVO_DENT_FIELD(sleep)
        .KELVO_DENT_FIELD(repairNow)
        .KELVO_DENT_FIELD(minimumVertDistanceForDamagedMesh)
        .PF_FIELD(grassPhysicsMaterial)
        .PF_FIELD(sandPhysicsMaterial)
        .PF_FIELD(_groundMaterial)
        .PF_FIELD(_rotationValueFL)
        .PF_FIELD(_rotationValueFR)
        .PF_FIELD(_rotationValueRL)
        .PF_FIELD(_rotationValueRR)
        .PF_FIELD(SteeringWheel)
        .PF_FIELD(UseTerrainSplatMapForGroundPhysic)
        .PF_FIELD(wheelSlipAsphalt)
        .PF_FIELD(wheelSlipSand)
        .PF_FIELD(_wheelSlipAsphalt)
        .PF_FIELD(_wheelSlipSand)
        .PF_FIELD(checking)
        .PF_FIELD(gasPedalUI)
        .PF_FIELD(brakePedalUI)
        .PF_FIELD(leftArrowUI)
        .PF_FIELD(rightArrowUI)
        .PF_FIELD(handbrakeUI)
        .PF_FIELD(boostUI)
        .PF_FIELD(gasPedal)
        .PF_FIELD(brakePedal)
        .PF_FIELD(leftArrow)
        .PF_FIELD(rightArrow)
        .PF_FIELD(handbrakeGui)
        .PF_FIELD(boostGui)
        .PF_FIELD(useAccelerometerForSteer)
        .PF_FIELD(gyroTiltMultiplier)
        .PF_FIELD(steeringWheelControl)
        .PF_FIELD(demoGUI)
        .PF_FIELD(steeringWheelTexture)
        .PF_FIELD(steeringWheelMaximumsteerAngle)
        .PF_FIELD(steeringWheelGuiScale)
        .PF_FIELD(_steeringWheelGuiScale)
        .PF_FIELD(steeringWheelXOffset)
        .PF_FIELD(steeringWheelYOffset)
        .PF_FIELD(steeringWheelPivotPos)
        .PF_FIELD(steeringWheelResetPosspeed)
        .PF_FIELD(steeringWheelsteerAngle)
        .PF_FIELD(steeringWheelIsTouching)
        .PF_FIELD(steeringWheelTextureRect)
        .PF_FIELD(steeringWheelWheelCenter)
        .PF_FIELD(steeringWheelOldAngle)
        .PF_FIELD(touchId)
        .PF_FIELD(touchPos)
        .PF_FIELD(dashBoard)
        .PF_FIELD(_dashboardType)
        .PF_FIELD(UIInputs)
        .PF_FIELD(RPMNeedle)
        .PF_FIELD(KMHNeedle)
        .PF_FIELD(RPMNeedleVosk)
        .PF_FIELD(KMHNeedleVosk)
        .PF_FIELD(minimumRPMNeedleAngle)
        .PF_FIELD(maximumRPMNeedleAngle)
        .PF_FIELD(minimumKMHNeedleAngle)
        .PF_FIELD(maximumKMHNeedleAngle)
        .PF_FIELD(RPMNeedleRotation)
        .PF_FIELD(KMHNeedleRotation)
        .PF_FIELD(smoothedNeedleRotation)
        .PF_OP(KillOrStartEngine)
        .PF_OP(SoundShiftingTrueOrFalse)
        .PF_OP(Engine)
        .PF_OP(Braking)
        .PF_OP(Differential)
        .PF_OP(AntiRollBars)
        .PF_OP(GearBox)
        .PF_OP(Chassis)
        .PF_OP(ResetCar)
        .PF_ROUTINE(StartEngine)
        .PF_ROUTINE(ChangingGear);
}

void KelvoCarControllerV2::awake() {
    // The flag holds only if the AI component sits on the same object. Left set without one,
    // update() would skip the player's inputs and Engine() would not work out reversing, so
    // nothing shown here would drive the car.
    if (!object().getComponent("KelvoAICarController")) AIController = false;
}

// Gathers every shortfall before reporting, so one log line names them all. The drivetrain relies
// on what is checked here: it indexes the gear tables and divides by gear speeds, and start()
// dereferences the four wheel transforms.
bool KelvoCarControllerV2::checkTemplate() {
    std::string missing;
    auto need = [&](bool ok, const std::string& what) {
        if (ok) return;
        if (!missing.empty()) missing += ", ";
        missing += what;
    };
    need(static_cast<bool>(rigid), "a rigid body");
    need(FrontLeftWheelCollider && FrontRightWheelCollider && RearLeftWheelCollider && RearRightWheelCollider,
         "the four wheel colliders");
    need(FrontLeftWheelTransform && FrontRightWheelTransform && RearLeftWheelTransform &&
             RearRightWheelTransform,
         "the four wheel transforms");
    // A negative totalGears becomes 0 before the unsigned comparison; cast directly it would wrap
    // to a huge count and the size checks would report nonsense.
    const size_t gears = totalGears > 0 ? static_cast<size_t>(totalGears) : 0;
    need(totalGears >= 1, "a gear (totalGears is " + std::to_string(totalGears) + ")");
    need(gearSpeed.size() >= gears,
         std::to_string(totalGears) + " gear speeds (it has " + std::to_string(gearSpeed.size()) + ")");
    need(engineTorqueCurve.size() >= gears, std::to_string(totalGears) + " torque curves (it has " +
                                                std::to_string(engineTorqueCurve.size()) + ")");
    // Only the gears in use are checked, so spare entries past totalGears may hold anything. The
    // negated test also rejects NaN. A zero speed would end up as a divisor in Engine() and
    // GearBox().
    bool speedsPositive = true;
    for (size_t g = 0; g < gears && g < gearSpeed.size(); ++g)
        if (!(gearSpeed[g] > 0)) speedsPositive = false;
    need(speedsPositive, "positive gear speeds");
    // A car without a chassis may do without a COM, since update() calls Chassis() only when the
    // chassis is set and nothing else here reads COM.
    need(!chassis || COM, "a COM with its chassis");
    if (missing.empty()) return true;
    pf::logError("KelvoCarControllerV2 on '" + object().name() + "': the car lacks " + missing +
                 "; the controller is switched off");
    return false;
}

void KelvoCarControllerV2::start() {
    if (auto* listener = world().findObjectOfType<pf::AudioListener>())
        AudioListenerTransform = &listener->object();
    mobileController = true;
    // The body is taken from this object before the check, so whatever the template stored in the
    // field is replaced and a missing body is reported by checkTemplate().
    rigid = getComponent<pf::Rigidbody>();
    // The check comes before any child object is created or any setup runs. A car that fails it is
    // disabled at once, and the later lines can dereference the wheels without testing them.
    if (!checkTemplate()) {
        inert_ = true;
        setEnabled(false);
        return;
    }
    // This sets the step of the whole world, not just of this car: every other fixed update in it
    // runs at 0.02 s from here on. Engine() reads the same value to turn velocity change into
    // acceleration.
    world().time().fixedDeltaTime = 0.02f;
    rigid->maxAngularVelocity = 5;

    // The list is rebuilt from the children, so entries stored in the template do not survive and
    // no wheel appears twice. Engine() damps and update() cambers the wheels through this list.
    allWheelColliders.clear();
    for (pf::WheelCollider* w : object().getComponentsInChildren<pf::WheelCollider>(true))
        allWheelColliders.push_back(w);
    // One rotation value per extra rear wheel, all from zero; the two lists must stay the same
    // length and order.
    rotationValueExtra.assign(ExtraRearWheelsCollider.size(), 0.f);
    // Must be saved before the first physics step, because Engine() overwrites steerAngle every
    // step with a blend that starts from this value.
    defSteerAngle = steerAngle;

    // A resource of another kind under these names leaves the field empty: the ground reads as asphalt.
    if (pf::SceneManager* scenes = pf::SceneManager::of(world())) {
        grassPhysicsMaterial.ptr = scenes->assets().get<pf::PhysicMaterial>("KelvoGrassPhysics");
        sandPhysicsMaterial.ptr = scenes->assets().get<pf::PhysicMaterial>("KelvoSandPhysics");
    }
    for (const char* name : {"All Audio Sources", "All Contact Particles"}) {
        pf::Object* holder = world().createObject(name);
        holder->transform().setParent(&transform(), false);
        holder->transform().setLocalPosition({});
    }
    DashboardInit();
    if (autoFindButtons && mobileController) FindButtons();
    SoundsInitialize();
    SteeringWheelInit();
    SmokeInit();
    if (useDamage)
        DamageInit(object(), {&FrontLeftWheelTransform->transform(), &FrontRightWheelTransform->transform(),
                              &RearLeftWheelTransform->transform(), &RearRightWheelTransform->transform()});

    if (runEngineAtAwake) KillOrStartEngine();
}

// Velocity along the car's own forward axis: positive when rolling ahead, negative when rolling
// back, near zero in a pure sideways slide. Engine() uses the sign to decide on reversing, which
// the unsigned speed field cannot tell.
float KelvoCarControllerV2::localForwardVelocity() const {
    const pf::Rigidbody* rb = rigid.get();
    if (!rb) return 0;
    return transform().inverseTransformDirection(rb->velocity).z;
}

void KelvoCarControllerV2::update() {
    pf::Rigidbody* rb = rigid.get();
    if (!rb) return;
    // Full within 10 units of the listener, fading linearly to nothing at 20: at 15 units it is
    // (20 - 15) / 10 = 0.5. Without a listener it stays 0.
    distance_percent = 0;
    if (pf::Object* listener = AudioListenerTransform.get()) {
        const float d = (listener->transform().position() - transform().position()).length();
        distance_percent = d <= 10 ? 1.f : d < 20 ? (20 - d) / 10 : 0.f;
    }
    speedCarForCamera = localForwardVelocity() * 3;

    // Without control the pedals are released each frame. boostInput goes to 1, not 0, because it
    // is a factor of the motor torque and 1 leaves the torque unchanged.
    if (!canControl) {
        gasInput = 0;
        brakeInput = 0;
        boostInput = 1;
    } else {
        // With AIController set the AI driver's values stand.
        if (!AIController) {
            if (_mobileControllerType == 0)
                UIControlling();
            else
                VoskControlling();
            MobileSteeringInputs();
            if (steeringWheelControl) SteeringWheelControlling();
        }
        // Steering is applied after the inputs are read, so the wheels follow this frame's
        // steerInput. It sits in the controlled branch: a car without control keeps the last angle
        // on its wheels.
        ApplySteering(FrontLeftWheelCollider.get());
        ApplySteering(FrontRightWheelCollider.get());
        ResetCar();
    }

    // The gearbox runs after the pedals are settled because the clutch follows them. It runs with
    // or without control, so an abandoned car still works its clutch and changes down as it slows.
    GearBox();
    WheelAlign();
    GroundPhysicsMaterial();
    for (const pf::Ref<pf::WheelCollider>& w : allWheelColliders) WheelCamber(w.get());
    Sounds();
    if (useDamage) Damage(world().time().deltaTime);
    if (chassis) Chassis();
    if (dashBoard && canControl) DashboardGUI();
}

// Engine() goes first: it refreshes speed and reversing, which Braking() needs to tell whether the
// brake pedal brakes or drives. Differential() comes after the motor torque is set, so its ratios
// take effect in the next step.
void KelvoCarControllerV2::fixedUpdate() {
    Engine();
    Braking();
    Differential();
    AntiRollBars();
    SmokeWeedEveryday(_groundMaterial);
}

// Engine start and stop

void KelvoCarControllerV2::KillOrStartEngine() {
    // While a start is in progress, about two seconds, further calls do nothing, so it can be
    // neither doubled nor cancelled here. Stopping is immediate; Engine() then cuts the fuel and
    // the motor torque on its next step.
    if (engineStarting) return;
    if (engineRunning) {
        engineRunning = false;
        return;
    }
    startRoutine(StartEngine(), "StartEngine");
}

pf::Routine KelvoCarControllerV2::StartEngine() {
    engineRunning = false;
    engineStarting = true;
    // One start in ten sounds the starter.
    if (world().random().range(0, 10) == 0)
        engineStartSound = KelvoCreateAudioSource::NewAudioSource(object(), "Engine Start AudioSource", 1,
                                                                  0.5f, engineStartClip, false, true, true);
    co_await pf::waitSeconds(1);
    engineRunning = true;
    // The engine already runs during this second wait, but engineStarting stays set. That holds
    // off the stall test in Engine() while the revs climb from zero past half of minEngineRPM;
    // clearing it earlier could stall the engine at once.
    co_await pf::waitSeconds(1);
    engineStarting = false;
}

void KelvoCarControllerV2::SoundShiftingTrueOrFalse() {
    SoundShifting = !SoundShifting;
}

// Line-of-sight check

pf::Routine KelvoCarControllerV2::CheckVision(pf::Ref<pf::Object> controller, pf::Ref<pf::Transform> player) {
    // A car with a check already under way ends the new call without casting a ray.
    if (checking) {
        co_await pf::waitSeconds(0);
        co_return;
    }
    checking = true;
    // The routine runs on the caller's component: this car may be gone when it resumes.
    pf::Ref<KelvoCarControllerV2> self = this;
    pf::World* w = &world();
    co_await pf::waitSeconds(2);
    // Both handles are resolved again after the wait, since the car or the player may have been
    // destroyed in those two seconds. The pending-destroy test also drops a car that is only
    // waiting to be freed.
    KelvoCarControllerV2* car = self.get();
    pf::Transform* eye = player.get();
    if (car && eye && !car->object().isPendingDestroy()) {
        const pf::Vec3 from = eye->position();
        const pf::Vec3 to = car->transform().position();
        const pf::Vec3 dir = to - from;
        // The length test keeps a zero vector out of normalized() when the player stands at the
        // car's own position.
        if (pf::PhysicsWorld* physics = pf::PhysicsWorld::of(*w); physics && dir.length() > 1e-6f) {
            if (auto hit = physics->raycast(from, dir.normalized())) {
                // The hit counts only if the object is on layer 11 and its origin, not the point
                // struck, is nearer to the player than the car's origin. The message goes to the
                // controller object and carries the car's transform.
                pf::Transform* hitObject = hit->transform.get();
                if (hitObject && hitObject->object().layer() == 11 &&
                    (hitObject->position() - from).length() < dir.length())
                    if (pf::Object* receiver = controller.get())
                        receiver->sendMessage("DestroyUnneededObject",
                                              pf::Ref<pf::Transform>(&car->transform()));
            }
        }
    }
    co_await pf::waitSeconds(0);
}

// Drivetrain

int KelvoCarControllerV2::tableGear() {
    const int limit = static_cast<int>(std::min(gearSpeed.size(), engineTorqueCurve.size())) - 1;
    const int g = pf::clamp(currentGear, 0, std::max(limit, 0));
    if (g != currentGear && !gearClampLogged_) {
        gearClampLogged_ = true;
        pf::logWarning("KelvoCarControllerV2 on '" + object().name() + "': gear " +
                       std::to_string(currentGear) + " is beyond its tables; gear " + std::to_string(g) +
                       " is used");
    }
    return g;
}

// The sum is taken before the absolute value, so wheels turning against each other cancel out. Two
// front wheels at 500 rpm with radius 0.35 give 350 * 0.5 / 3.25, about 54. The result is compared
// with gearSpeed, so the divisor must suit the scale of that table.
float KelvoCarControllerV2::frontWheelSpeed() const {
    const pf::WheelCollider* fl = FrontLeftWheelCollider.get();
    const pf::WheelCollider* fr = FrontRightWheelCollider.get();
    if (!fl || !fr) return 0;
    return std::abs(fl->rpm() * fl->radius + fr->rpm() * fr->radius) * 0.5f / 3.25f;
}

// A wheel in the air reports no slip, so neither ABS nor ASR acts on it.
float KelvoCarControllerV2::forwardSlip(const pf::WheelCollider* wheel) const {
    pf::WheelHit hit;
    if (!wheel || !wheel->getGroundHit(hit)) return 0;
    return hit.forwardSlip;
}

void KelvoCarControllerV2::Engine() {
    pf::Rigidbody* rb = rigid.get();
    if (!rb || gearSpeed.empty() || engineTorqueCurve.empty()) return;
    const float step = world().time().fixedDeltaTime;
    const int g = tableGear();

    // Three times the velocity's length, so 20 reads as 60. maxspeed, gearSpeed and the fixed
    // thresholds below are all compared with this scaled figure, while vz stays unscaled.
    speed = rb->velocity.length() * 3;
    const float vz = localForwardVelocity();
    acceleration = step > 0 ? (vz - lastVelocity) / step : 0.f;
    lastVelocity = vz;
    // Drag grows with forward acceleration and stops at 0.1: 2.5 gives 0.05, and 5 or more gives
    // the limit. A car that coasts or brakes while rolling ahead has none.
    rb->drag = pf::clamp(acceleration / 50, 0.f, 0.1f);
    rb->angularDrag = pf::clamp01(speed / maxspeed);
    steerAngle = pf::lerp(defSteerAngle, highspeedsteerAngle, speed / highspeedsteerAngleAtspeed);

    // The clutch blends two sources of revs. Engaged (0), they follow the front wheels: with 1000
    // and 7000 rpm limits, first gear of 40 and wheels at 25, the fraction is 0.5, target 3000 and
    // v 4000. Fully open (1), they follow the pedal alone and cannot drop below minEngineRPM,
    // which gives the idle.
    const float w = frontWheelSpeed();
    const float target = pf::lerp(-(minEngineRPM * static_cast<float>(currentGear + 1)), maxEngineRPM,
                                  w / (gearSpeed[static_cast<size_t>(g)] * 1.25f));
    const float pedal = reversing ? brakeInput : gasInput;
    const float v =
        pf::clamp((target + minEngineRPM) * (1 - clutchInput) + clutchInput * pedal * maxEngineRPM,
                  minEngineRPM * clutchInput, maxEngineRPM);
    const float noise = world().random().range(-50.f, 50.f);
    // fuelInput still holds the previous step's value here. Once the engine is off it is 0, so the
    // revs sink toward zero gradually instead of jumping there.
    engineRPM = pf::lerp(engineRPM, (v + noise) * fuelInput, 2 * step);
    // A standing car with the clutch engaged has v at 0, which pulls the revs below half the
    // minimum and stalls it. The fuel line after this must follow, so that a stall cuts fuel in
    // the same step.
    if (engineRPM < minEngineRPM * 0.5f && !engineStarting && canEngineStall) engineRunning = false;
    fuelInput = engineRunning ? 1.f : 0.f;

    // The brake pedal becomes the reverse pedal only when the car has nearly stopped. Without
    // autoReverse the driver must first let go of the pedal below speed 5; braking from forward
    // motion clears the permission, so holding the brake down to a stop does not start the car
    // backwards.
    if (!AIController) reversing = brakeInput > 0.1f && vz < 1 && canGoReverseNow;
    if (autoReverse || (brakeInput < 0.1f && speed < 5))
        canGoReverseNow = true;
    else if (brakeInput > 0 && vz > 1)
        canGoReverseNow = false;

    // Full damping of 5 with the pedal released slows the wheels like engine braking; at full gas
    // it is gone.
    for (auto& ref : allWheelColliders)
        if (pf::WheelCollider* wc = ref.get()) wc->wheelDampingRate = pf::lerp(5, 0, gasInput);

    switch (_wheelTypeChoise) {
        case WheelType::FWD:
            ApplyMotorTorque(FrontLeftWheelCollider.get(), engineTorque, true);
            ApplyMotorTorque(FrontRightWheelCollider.get(), engineTorque, false);
            break;
        case WheelType::RWD:
            ApplyMotorTorque(RearLeftWheelCollider.get(), engineTorque, true);
            ApplyMotorTorque(RearRightWheelCollider.get(), engineTorque, false);
            break;
        case WheelType::AWD:
            ApplyMotorTorque(FrontLeftWheelCollider.get(), engineTorque * 0.5f, true);
            ApplyMotorTorque(FrontRightWheelCollider.get(), engineTorque * 0.5f, false);
            ApplyMotorTorque(RearLeftWheelCollider.get(), engineTorque * 0.5f, true);
            ApplyMotorTorque(RearRightWheelCollider.get(), engineTorque * 0.5f, false);
            break;
    }
    // The extra wheels each get the full engineTorque whatever the drive type, and all use the
    // left differential ratio.
    if (applyEngineTorqueToExtraRearWheelColliders)
        for (auto& ref : ExtraRearWheelsCollider) ApplyMotorTorque(ref.get(), engineTorque, true);
}

void KelvoCarControllerV2::ApplyMotorTorque(pf::WheelCollider* wheel, float torque, bool leftSide) {
    if (!wheel || engineTorqueCurve.empty()) return;
    const pf::WheelCollider* fl = FrontLeftWheelCollider.get();
    const pf::WheelCollider* rl = RearLeftWheelCollider.get();
    // The over-rev limit watches the front left and rear left wheels only, yet cuts the torque of
    // whichever wheel is being driven. The cuts zero the torque instead of returning, so
    // motorTorque is always rewritten and no old value keeps pushing.
    if (speed > maxspeed || (fl && std::abs(fl->rpm()) > 3000) || (rl && std::abs(rl->rpm()) > 3000) ||
        !engineRunning)
        torque = 0;
    if (reversing && speed > 55) torque = 0;
    if (ASR && std::abs(forwardSlip(wheel)) > 0.35f) torque = 0;

    // Forward torque is a product of factors: 3000 with clutch 0.25, full gas and fuel, ratio 0.8,
    // boost 1 and a curve value of 0.5 gives 3000 * 0.75 * 0.8 * 0.5 = 900. Reverse uses only the
    // clutch and the brake pedal, with the sign turned.
    if (!reversing) {
        const float ratio = leftSide ? differentialRatioLeft : differentialRatioRight;
        const pf::Curve& curve = engineTorqueCurve[static_cast<size_t>(tableGear())];
        wheel->motorTorque = torque * (1 - clutchInput) * pf::clamp01(gasInput * fuelInput * ratio) *
                             boostInput * curve.evaluate(speed);
    } else {
        wheel->motorTorque = -(torque * (1 - clutchInput) * brakeInput);
    }
}

void KelvoCarControllerV2::Braking() {
    // The handbrake takes precedence over the pedal and sets the rear wheels only, at a quarter
    // above the normal brake torque.
    if (handbrakeInput > 0.1f) {
        ApplyBrakeTorque(RearLeftWheelCollider.get(), handbrakeInput * brake * 1.25f);
        ApplyBrakeTorque(RearRightWheelCollider.get(), handbrakeInput * brake * 1.25f);
        return;
    }
    // Released pedals must write 0, otherwise the wheels would keep the last brake torque.
    float torque;
    if (brakeInput > 0.1f && !reversing)
        torque = brake * brakeInput;
    else if (brakeInput > 0.1f || brakeInput < 0.1f)
        torque = 0;  // while reversing the brake pedal drives
    else
        return;
    ApplyBrakeTorque(FrontLeftWheelCollider.get(), torque);
    ApplyBrakeTorque(FrontRightWheelCollider.get(), torque);
    ApplyBrakeTorque(RearLeftWheelCollider.get(), torque);
    ApplyBrakeTorque(RearRightWheelCollider.get(), torque);
}

void KelvoCarControllerV2::ApplyBrakeTorque(pf::WheelCollider* wheel, float torque) {
    if (!wheel) return;
    // ABS lets go of a wheel whose slip passes 0.35 and brakes again once the slip has dropped, as
    // this is judged anew each step. It is skipped under the handbrake, which may therefore lock
    // the rear wheels.
    if (ABS && handbrakeInput < 0.1f && std::abs(forwardSlip(wheel)) > 0.35f) torque = 0;
    wheel->brakeTorque = torque;
}

void KelvoCarControllerV2::ApplySteering(pf::WheelCollider* wheel) {
    if (!wheel) return;
    // The clamp holds the wheel within the current limit even if steerInput passes 1 in size.
    // steerAngle shrinks or grows with speed in Engine(), so the same input gives a different
    // angle at speed.
    wheel->steerAngle = pf::clamp(steerAngle * steerInput, -steerAngle, steerAngle);
}

void KelvoCarControllerV2::Differential() {
    if (!useDifferential) {
        differentialRatioLeft = 1;
        differentialRatioRight = 1;
        return;
    }
    // Only FWD reads the front axle; RWD and AWD both take their ratios from the rear wheels.
    const bool front = _wheelTypeChoise == WheelType::FWD;
    const pf::WheelCollider* l = front ? FrontLeftWheelCollider.get() : RearLeftWheelCollider.get();
    const pf::WheelCollider* r = front ? FrontRightWheelCollider.get() : RearRightWheelCollider.get();
    if (!l || !r) return;
    const float left = std::abs(l->rpm());
    const float right = std::abs(r->rpm());
    const float s = right + left;
    // With left at 100 rpm and right at 140, s is 240 and the difference 40: right is 285 / 240,
    // capped at 1, and left is 205 / 240, about 0.85. At equal speeds the extra 5 lifts both
    // quotients above 1, so neither side loses torque.
    differentialDifference = pf::clamp(right - left, -50.f, 50.f);
    // Two still wheels divide by zero: the quotients are infinite and both ratios come out 1.
    const float qRight = s > 0 ? (differentialDifference + s + 5) / s : pf::kInfinity;
    const float qLeft = s > 0 ? (s + 5 - differentialDifference) / s : pf::kInfinity;
    differentialRatioRight = pf::lerp(0, 1, qRight);
    differentialRatioLeft = pf::lerp(0, 1, qLeft);
}

void KelvoCarControllerV2::AntiRollBars() {
    pf::Rigidbody* rb = rigid.get();
    if (!rb) return;
    // Suspension travel as a share of its length: 0 fully compressed, 1 fully extended, which is
    // also what an airborne wheel reports. Contact 0.5 below the hub with radius 0.35 and length
    // 0.2 gives 0.75. A zero length returns 0 instead of dividing.
    auto travel = [](const pf::WheelCollider* wc, bool& grounded) {
        pf::WheelHit hit;
        grounded = wc->getGroundHit(hit);
        if (!grounded) return 1.f;
        const float y = wc->transform().inverseTransformPoint(hit.point).y;
        return wc->suspensionDistance > 0 ? (-y - wc->radius) / wc->suspensionDistance : 0.f;
    };
    auto axle = [&](pf::WheelCollider* left, pf::WheelCollider* right) {
        if (!left || !right) return false;
        bool groundedL = false, groundedR = false;
        const float tl = travel(left, groundedL);
        const float tr = travel(right, groundedR);
        // The more extended side is pressed down and the other lifted. Travels of 0.75 left and
        // 0.25 right with antiRoll 10000 give 5000, down on the left and up on the right. A wheel
        // off the ground gets no force, but its travel of 1 still counts in the difference.
        const float force = (tl - tr) * antiRoll;
        if (groundedL) rb->addForceAtPosition(left->transform().up() * -force, left->transform().position());
        if (groundedR) rb->addForceAtPosition(right->transform().up() * force, right->transform().position());
        return groundedL && groundedR;
    };
    // Both axles get their bar, but only the rear one's result matters: the extra turning torque
    // is added while both rear wheels touch the ground.
    axle(FrontLeftWheelCollider.get(), FrontRightWheelCollider.get());
    if (axle(RearLeftWheelCollider.get(), RearRightWheelCollider.get()))
        rb->addRelativeTorque({0, steerInput * gasInput * 2000, 0});
}

void KelvoCarControllerV2::GearBox() {
    if (gearSpeed.empty()) return;
    const float dt = world().time().deltaTime;
    const int g = tableGear();
    if (speed <= gearSpeed[0]) {
        if (handbrakeInput < 0.1f) {
            // Pulling away, the clutch closes with pedal and wheel speed. With a first gear of 40
            // and front wheels at 20, c0 is 0.125; half pedal gives a target of 0.5625, and a
            // released pedal gives 1, which lets the engine idle at a standstill.
            const float c0 = pf::lerp(0.25f, 0, frontWheelSpeed() / gearSpeed[0]);
            const float pedal = reversing ? brakeInput : gasInput;
            clutchInput = pf::lerp(clutchInput, pf::lerp(1, c0, pedal), 50 * dt);
        } else {
            clutchInput = pf::lerp(clutchInput, 1, 10 * dt);
        }
    } else {
        // Above first gear's speed the clutch is closed except during a change, when changingGear
        // draws it open.
        clutchInput = pf::lerp(clutchInput, changingGear ? 1.f : 0.f, 10 * dt);
    }
    clutchInput = pf::clamp01(clutchInput);

    // Bounded by the table as well as totalGears, so a shift up cannot select a gear without a
    // speed.
    const int lastGear = std::min(totalGears, static_cast<int>(gearSpeed.size())) - 1;
    if (automaticGear) {
        const pf::WheelCollider* fl = FrontLeftWheelCollider.get();
        // The two margins keep the gearbox from hunting. With a gear speed of 40 it changes up at
        // 44 and back down only below 36; between them the gear stays. The wheel test stops it
        // changing up while rolling backwards.
        if (currentGear < lastGear && !changingGear && speed >= gearSpeed[static_cast<size_t>(g)] * 1.1f &&
            fl && fl->rpm() > 0)
            startRoutine(ChangingGear(currentGear + 1), "ChangingGear");
        if (currentGear >= 1 && !changingGear && g >= 1 &&
            speed < gearSpeed[static_cast<size_t>(g - 1)] * 0.9f)
            startRoutine(ChangingGear(currentGear - 1), "ChangingGear");
    } else {
        pf::Input& in = world().input();
        if (in.getButtonDown("KelvoShiftUp") && currentGear < lastGear && !changingGear)
            startRoutine(ChangingGear(currentGear + 1), "ChangingGear");
        if (in.getButtonDown("KelvoShiftDown") && currentGear >= 1)
            startRoutine(ChangingGear(currentGear - 1), "ChangingGear");
    }
}

pf::Routine KelvoCarControllerV2::ChangingGear(int gear) {
    // The change takes half a second, with the clutch open meanwhile.
    changingGear = true;
    if (!gearShiftingClips.empty() && SoundShifting) {
        const int n = static_cast<int>(gearShiftingClips.size());
        gearShiftingSound = KelvoCreateAudioSource::NewAudioSource(
            object(), "Gear Shifting AudioSource", 5, maxGearShiftingSoundVolume,
            gearShiftingClips[static_cast<size_t>(world().random().range(0, n))], false, true, true);
    }
    co_await pf::waitSeconds(0.5);
    // Both fields change without a wait between them, so the rest of the car never sees the change
    // finished with the old gear still selected. Until this point currentGear, and so the torque
    // curve and the revs, belong to the old gear.
    changingGear = false;
    currentGear = gear;
}

// Chassis

void KelvoCarControllerV2::Chassis() {
    pf::Rigidbody* rb = rigid.get();
    pf::Object* c = chassis.get();
    pf::Object* com = COM.get();
    if (!rb || !c || !com) return;
    const float dt = world().time().deltaTime;
    const pf::Vec3 scale = transform().localScale();
    const pf::Vec3 local = com->transform().localPosition();
    const float wheelY =
        FrontLeftWheelCollider ? FrontLeftWheelCollider->transform().localPosition().y : local.y;
    // The centre of mass sinks or rises toward the front wheel's height with speed, getting there
    // at 120. From -0.2 with the wheel at -0.4, speed 60 gives -0.3. Each axis is multiplied by
    // the car's scale.
    rb->setCenterOfMass(
        {local.x * scale.x, pf::lerp(local.y, wheelY, speed / 120) * scale.y, local.z * scale.z});

    verticalLean =
        pf::clamp(pf::lerp(verticalLean, rb->angularVelocity.x * chassisVerticalLean, 3 * dt), -3.f, 3.f);
    const float vz = localForwardVelocity();
    const float wy = transform().inverseTransformDirection(rb->angularVelocity).y;
    // Rolling backwards, the side of the lean comes from the rear right wheel's sideways slip
    // instead of the turn direction. With that wheel off the ground s is 0 and the lean is
    // positive.
    float s = 0;
    pf::WheelHit hit;
    if (RearRightWheelCollider && RearRightWheelCollider->getGroundHit(hit))
        s = pf::clamp(hit.sidewaysSlip, -1.f, 1.f);
    const float target =
        vz >= 0 ? wy * chassisHorizontalLean : (s > 0 ? -1.f : 1.f) * std::abs(wy) * chassisHorizontalLean;
    horizontalLean = pf::clamp(pf::lerp(horizontalLean, target, 3 * dt), -3.f, 3.f);

    // If either lean is not finite or practically zero, the chassis keeps the rotation it had.
    auto usable = [](float v) { return std::isfinite(v) && !pf::approximately(v, 0); };
    if (usable(verticalLean) && usable(horizontalLean)) {
        const float qy = c->transform().localRotation().y;
        c->transform().setLocalRotation(
            pf::Quat::euler({verticalLean, qy + rb->angularVelocity.z, horizontalLean}));
    }
}

// Overturn reset

void KelvoCarControllerV2::ResetCar() {
    pf::Rigidbody* rb = rigid.get();
    if (!rb || speed >= 5 || rb->isKinematic) return;
    const float dt = world().time().deltaTime;
    const pf::Vec3 e = transform().eulerAngles();
    // The band assumes angles from 0 to 360, where a tilt of -30 reads 330 and counts as upright.
    // Past three accumulated seconds the car is lifted by 3 and set to the identity rotation, so
    // it also loses its heading. The return stops the second angle from being counted after the
    // reset.
    for (float angle : {e.z, e.x}) {
        if (angle > 60 && angle < 300) {
            resetTime += dt;
            if (resetTime > 3) {
                transform().setRotation(pf::Quat::identity());
                transform().setPosition(transform().position() + pf::Vec3{0, 3, 0});
                resetTime = 0;
                return;
            }
        }
    }
}

}  // namespace city
