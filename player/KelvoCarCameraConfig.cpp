/*
 * Keeps a vehicle's camera position and look-back flag current for whatever reads them. Waking
 * collects the body, the main camera and the fixed points, and starting takes the input hub. Each
 * update then combines the player's toggle with the body's motion into the flag. The two messages
 * write the same fields from outside, but only the position step lasts, because the next update
 * overwrites the flag.
 */
#include "player/KelvoCarCameraConfig.h"

#include <string>

#include "platform/base/log.h"
#include "platform/physics/rigidbody.h"
#include "platform/render/camera.h"
#include "player/Button.h"
#include "player/InputManager.h"

namespace city {

namespace {

constexpr float kSpeedScale = 3;       // the controller's speed units per m/s
constexpr float kBackwardSpeed = -10;  // in those units: slower than this along the nose is backing up
constexpr int kFixedPosition = 2;

}  // namespace

void KelvoCarCameraConfig::reflect(pf::TypeBuilder<KelvoCarCameraConfig>& t) {
    t.PF_FIELD(CamPointsParant)
        .PF_FIELD(CameraPoints)
        .PF_FIELD(cam)
        .PF_FIELD(PositionCamera)
        .PF_FIELD(Reverse)
        .PF_FIELD(IManager)
        .PF_FIELD(rigid)
        .PF_FIELD(ParamCar)
        .PF_FIELD(on)
        .PF_OP(SpreadVBool)
        .PF_OP(SpreadShiftBool);
}

void KelvoCarCameraConfig::awake() {
    rigid = getComponent<pf::Rigidbody>();
    cam = pf::Camera::main(world());
    // Children are appended after the entries the list already holds, so those keep their indices.
    // With an empty list, child order decides which point is 0 and which is 1.
    if (pf::Object* parent = CamPointsParant.get())
        for (pf::Transform* point : parent->transform().children())
            CameraPoints.emplace_back(&point->object());
}

void KelvoCarCameraConfig::start() {
    IManager = InputManager::instance;
    // The rig skips a view whose data is missing; the template is told of it once here.
    if (ParamCar.size() < 2 || CameraPoints.size() < 2)
        pf::logOnce(pf::LogLevel::Warning, "KelvoCarCameraConfig:short:" + object().name(),
                    "KelvoCarCameraConfig: '" + object().name() + "' has " + std::to_string(ParamCar.size()) +
                        " ParamCar entries and " + std::to_string(CameraPoints.size()) +
                        " camera points (2 of each wanted); the views without them are skipped");
}

void KelvoCarCameraConfig::update() {
    // The toggle flips once in every update that sees the press, so this relies on a press being
    // reported for a single update; two in a row would cancel out.
    if (InputManager* hub = IManager.get())
        if (Button* b = hub->backCameraButton2.get(); b && b->IsDownPressed()) on = !on;
    bool backward = false;
    // The dot product is the signed speed along the nose, so sideways sliding does not count. At
    // -3 m/s the scaled value is -9 and the view stays; at -4 m/s it is -12 and counts as backing
    // up. Without a body the vehicle is taken as not backing up.
    if (const pf::Rigidbody* body = rigid.get())
        backward = pf::dot(body->getVelocity(), transform().forward()) * kSpeedScale < kBackwardSpeed;
    // Backing up inverts the toggle: with it on, driving forward looks back and reversing looks
    // ahead.
    Reverse = on ? !backward : backward;
}

void KelvoCarCameraConfig::SpreadVBool() {
    PositionCamera = PositionCamera == kFixedPosition ? 0 : PositionCamera + 1;
}

void KelvoCarCameraConfig::SpreadShiftBool() {
    Reverse = !Reverse;
}

}  // namespace city
