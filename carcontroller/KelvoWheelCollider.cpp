/*
 * Start caches the car's parts and the wheel's original grip. Update then asks the vehicle for
 * permission to lay marks, frame after frame, until it is granted, and looks up the skid-mark mesh
 * once. Each physics step does two independent things: it extends or ends this wheel's streak of
 * marks, and it finds the ground below and eases the wheel's stiffness toward the value for that
 * ground. The second part needs neither the permission nor the graphics quality.
 */
#include "carcontroller/KelvoWheelCollider.h"

#include <cmath>

#include "carcontroller/KelvoCarControllerV2.h"
#include "carcontroller/KelvoSkidmarks.h"
#include "platform/base/log.h"
#include "platform/math/scalar.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"
#include "platform/runtime/world.h"
#include "platform/scene/scene_manager.h"

namespace city {

namespace {

constexpr int kHighQuality = 3;           // "quality2" from which marks are drawn
constexpr float kMarkForwardSlip = 0.5f;  // forward slip above which marks are laid
constexpr float kMarkMinSpeed = 1;        // m/s

}  // namespace

void KelvoWheelCollider::reflect(pf::TypeBuilder<KelvoWheelCollider>& t) {
    t.PF_FIELD(carController)
        .PF_FIELD(carRigid)
        .PF_FIELD(wheelCollider)
        .PF_FIELD(startSlipValue)
        .PF_FIELD(skidmarks)
        .PF_FIELD(lastSkidmark)
        .PF_FIELD(wheelSlipAmountSideways)
        .PF_FIELD(wheelSlipAmountForward)
        .PF_FIELD(grassPhysicsMaterial)
        .PF_FIELD(sandPhysicsMaterial)
        .PF_FIELD(forwardFrictionCurve)
        .PF_FIELD(sidewaysFrictionCurve)
        .PF_FIELD(defForwardStiffness)
        .PF_FIELD(defSidewaysStiffness)
        .PF_FIELD(trueSkid)
        .PF_FIELD(HighGraphics)
        .PF_FIELD(BoolSkidmarks)
        .PF_OP(ReciveBoolSkidmarks)
        .PF_OP(SetWheelStiffnessByGroundPhysic);
}

void KelvoWheelCollider::start() {
    // Read once here, so a quality setting changed later does not reach a wheel that has started.
    HighGraphics = world().prefs().getInt("quality2") >= kHighQuality;
    trueSkid = true;
    wheelCollider = getComponent<pf::WheelCollider>();
    pf::Object& root = transform().root().object();
    carController = root.getComponent<KelvoCarControllerV2>();
    carRigid = root.getComponent<pf::Rigidbody>();
    // A resource of another kind under these names leaves the field empty: the ground reads as asphalt.
    if (pf::SceneManager* scenes = pf::SceneManager::of(world())) {
        grassPhysicsMaterial.ptr = scenes->assets().get<pf::PhysicMaterial>("KelvoGrassPhysics");
        sandPhysicsMaterial.ptr = scenes->assets().get<pf::PhysicMaterial>("KelvoSandPhysics");
    }
    // The default stiffnesses must be taken before SetWheelStiffnessByGroundPhysic first writes to
    // the wheel; taken later, an already lowered grip would become the baseline.
    if (const pf::WheelCollider* wheel = wheelCollider.get()) {
        forwardFrictionCurve = wheel->forwardFriction;
        sidewaysFrictionCurve = wheel->sidewaysFriction;
        defForwardStiffness = forwardFrictionCurve.stiffness;
        defSidewaysStiffness = sidewaysFrictionCurve.stiffness;
    } else {
        pf::logWarning("KelvoWheelCollider on '" + object().name() +
                       "': no wheel collider on its object; it does nothing");
    }
}

void KelvoWheelCollider::update() {
    if (!trueSkid || !HighGraphics) return;
    // The vehicle answers at once through ReciveBoolSkidmarks.
    static const pf::Op kAsk("TransferBoolSkidmarks");
    // The question goes to the car's root object with this wheel's object as the one to answer, so
    // BoolSkidmarks is up to date on the next line.
    world().send(pf::Ref<pf::Object>(&transform().root().object()), kAsk, pf::Ref<pf::Object>(&object()));
    if (!BoolSkidmarks) return;
    skidmarks = world().findObjectOfType<KelvoSkidmarks>();
    if (!skidmarks)
        pf::logWarning("KelvoWheelCollider on '" + object().name() +
                       "': the scene has no KelvoSkidmarks; skid marks will not be drawn");
    // Either flag alone ends the asking. The mesh is not searched for again, even if none was
    // found, so the warning above appears once per wheel.
    trueSkid = false;
    HighGraphics = false;
}

// Still takes effect after the asking has ended: fixedUpdate tests the flag at each step, so a
// later false stops the marks.
void KelvoWheelCollider::ReciveBoolSkidmarks(bool on) {
    BoolSkidmarks = on;
}

void KelvoWheelCollider::fixedUpdate() {
    pf::WheelCollider* wheel = wheelCollider.get();
    if (!wheel) return;
    const pf::Rigidbody* body = carRigid.get();
    const float dt = world().time().deltaTime;

    pf::WheelHit hit;
    wheel->getGroundHit(hit);
    wheelSlipAmountSideways = std::abs(hit.sidewaysSlip);
    wheelSlipAmountForward = std::abs(hit.forwardSlip);
    const bool sliding =
        wheelSlipAmountForward > kMarkForwardSlip || wheelSlipAmountSideways > startSlipValue;
    KelvoSkidmarks* marks = skidmarks.get();
    // The mark is laid ahead of the contact point by two steps of travel: at 20 m/s and a step of
    // 0.02 s, 0.8 m. Sideways slip 0.6 with forward slip 0.5 gives an intensity of 0.3 + 0.2 =
    // 0.5. Storing the result chains the next mark to this one; a step without sliding, or a
    // refused mark, leaves -1 and ends the streak.
    if (sliding && body && body->velocity.length() > kMarkMinSpeed && BoolSkidmarks && marks)
        lastSkidmark =
            marks->AddSkidMark(hit.point + body->velocity * 2 * dt, hit.normal,
                               wheelSlipAmountSideways * 0.5f + wheelSlipAmountForward / 2.5f, lastSkidmark);
    else
        lastSkidmark = -1;

    pf::PhysicsWorld* physics = pf::PhysicsWorld::of(world());
    if (!physics) return;
    const pf::Transform& t = wheel->transform();
    const auto ground = groundHitBelow(*physics, t.position(), -t.up(), transform().root());
    // With no ground found, or none of a known kind, the stiffness stays where the last step left
    // it.
    if (!ground) return;
    const KelvoCarControllerV2* car = carController.get();
    const bool splat = car && car->UseTerrainSplatMapForGroundPhysic;
    const std::optional<GroundMaterial> kind = groundKindOfHit(
        *ground, t.position(), splat, grassPhysicsMaterial.ptr.get(), sandPhysicsMaterial.ptr.get());
    if (!kind) return;
    switch (*kind) {
        // Asphalt needs its call too: divider 1 is what brings the full grip back after sand or
        // grass.
        case GroundMaterial::Asphalt:
            SetWheelStiffnessByGroundPhysic(1);
            break;
        case GroundMaterial::Sand:
            SetWheelStiffnessByGroundPhysic(2);
            break;
        case GroundMaterial::Grass:
            SetWheelStiffnessByGroundPhysic(3);
            break;
    }
}

void KelvoWheelCollider::SetWheelStiffnessByGroundPhysic(float divider) {
    pf::WheelCollider* wheel = wheelCollider.get();
    // The negated test refuses zero, negative and NaN dividers before the divisions below.
    if (!wheel || !(divider > 0)) return;
    // A step of 0.02 s closes a tenth of the remaining gap. With a default of 1 on grass the
    // target is 0.333, and the stiffness goes 1, 0.933, 0.873 and so on, so grip changes gradually
    // at the edge of the road.
    const float t = 5 * world().time().deltaTime;
    forwardFrictionCurve.stiffness =
        pf::lerp(forwardFrictionCurve.stiffness, defForwardStiffness / divider, t);
    sidewaysFrictionCurve.stiffness =
        pf::lerp(sidewaysFrictionCurve.stiffness, defSidewaysStiffness / divider, t);
    // The whole curve is written back, not just its stiffness, so other curve values set on the
    // wheel after start are overwritten with those read there.
    wheel->forwardFriction = forwardFrictionCurve;
    wheel->sidewaysFriction = sidewaysFrictionCurve;
}

}  // namespace city
