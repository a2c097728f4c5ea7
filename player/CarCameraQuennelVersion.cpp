/*
 * Places the pivot and the camera below it once per frame from the vehicle's configuration.
 * PositionCamera picks the path: 0 and 1 follow the vehicle with a smoothed yaw, 2 copies fixed
 * points, and other values leave both transforms as they stand. The paths share a saved camera
 * placement: the fixed view stores it on entry, and the follow view restores and clears it when
 * both saved vectors are nonzero.
 */
#include "player/CarCameraQuennelVersion.h"

#include <algorithm>
#include <cmath>

#include "platform/math/scalar.h"
#include "platform/runtime/world.h"

namespace city {

namespace {

constexpr float kBackwardAngle = 180;  // degrees added to the yaw for the backward view
constexpr int kFixedPosition = 2;

// The configuration reports short lists once when it starts; here a missing entry only skips the view.
const pf::Object* pointAt(const KelvoCarCameraConfig& config, size_t index) {
    return index < config.CameraPoints.size() ? config.CameraPoints[index].get() : nullptr;
}

void placeOn(pf::Transform& t, const pf::Transform& point) {
    t.setPosition(point.position());
    t.setEulerAngles(point.eulerAngles());
}

}  // namespace

void CarCameraQuennelVersion::reflect(pf::TypeBuilder<CarCameraQuennelVersion>& t) {
    t.PF_FIELD(MainCam)
        .PF_FIELD(Config)
        .PF_FIELD(Target)
        .PF_FIELD(ModAngle)
        .PF_FIELD(Sensetivity)
        .PF_FIELD(oldCamPosition)
        .PF_FIELD(oldCamRotation);
}

void CarCameraQuennelVersion::lateUpdate() {
    const pf::Object* target = Target.get();
    const KelvoCarCameraConfig* config = Config.get();
    pf::Object* camera = MainCam.get();
    if (!target || !config || !camera) return;
    const int position = config->PositionCamera;
    if (position == 0 || position == 1)
        followView(camera->transform(), *config, *target);
    else if (position == kFixedPosition)
        fixedView(camera->transform(), *config);
}

void CarCameraQuennelVersion::followView(pf::Transform& camera, const KelvoCarCameraConfig& config,
                                         const pf::Object& target) {
    const size_t index = static_cast<size_t>(config.PositionCamera);
    if (index >= config.ParamCar.size()) return;
    const ParametresCamera* p = &config.ParamCar[index];
    pf::Transform& pivot = transform();
    const pf::Transform& vehicle = target.transform();
    const float vehicleYaw = vehicle.eulerAngles().y;

    // Back from the fixed view: the camera's own placement returns.
    if (oldCamPosition != pf::Vec3::zero() && oldCamRotation != pf::Vec3::zero()) {
        camera.setLocalPosition(oldCamPosition);
        camera.setLocalEulerAngles(oldCamRotation);
        // Snapping the yaw keeps the smoothing below from starting at the fixed view's direction.
        // ModAngle still holds the value of the last follow frame here.
        pivot.setEulerAngles({0, vehicleYaw + ModAngle, 0});
        oldCamPosition = oldCamRotation = pf::Vec3::zero();
    }

    pivot.setPosition(vehicle.position());
    ModAngle = config.Reverse ? kBackwardAngle : 0;
    // With Sensetivity 5 and a frame of 0.02 s the step is 0.1, so a gap of 90 degrees shrinks by
    // 9. The cap at 1 stops a long frame from overshooting.
    const float step = std::min(1.f, world().time().deltaTime * Sensetivity);
    pivot.setEulerAngles({0, pf::lerpAngle(pivot.eulerAngles().y, vehicleYaw + ModAngle, step), 0});

    // Has to precede the pitch step, which measures from the camera's new world position.
    camera.setLocalPosition({p->XAxis, p->HaightCam, p->Distance});
    // Pitch towards the aim point, measured in the camera's parent frame; its yaw and roll stay.
    const pf::Vec3 aim = vehicle.position() + pf::Vec3{0, p->ViewHaight, 0};
    pf::Vec3 d = aim - camera.position();
    if (const pf::Transform* parent = camera.parent()) d = parent->inverseTransformDirection(d);
    const float across = std::sqrt(d.x * d.x + d.z * d.z);
    // A camera sitting on the aim point has no direction to it, so the old pitch stays.
    if (across < 1e-6f && std::fabs(d.y) < 1e-6f) return;
    const pf::Vec3 e = camera.localEulerAngles();
    // An aim point 1 below and 1 across gives atan2(-1, 1), -45 degrees; negated, the pitch is 45.
    camera.setLocalEulerAngles({-pf::degrees(std::atan2(d.y, across)), e.y, e.z});
}

void CarCameraQuennelVersion::fixedView(pf::Transform& camera, const KelvoCarCameraConfig& config) {
    const pf::Object* point = pointAt(config, 0);
    if (!point) return;
    // Later fixed frames find a stored placement and keep it; saving again would store the fixed
    // point itself.
    if (oldCamPosition == pf::Vec3::zero() && oldCamRotation == pf::Vec3::zero()) {
        oldCamPosition = camera.localPosition();
        oldCamRotation = camera.localEulerAngles();
    }
    placeOn(transform(), point->transform());
    // The camera comes after the pivot, since moving its parent afterwards would carry it off the
    // point.
    placeOn(camera, point->transform());
    if (!config.Reverse) return;
    // Without a second point, reversing keeps the first one.
    if (const pf::Object* rear = pointAt(config, 1)) {
        placeOn(transform(), rear->transform());
        placeOn(camera, rear->transform());
    }
}

}  // namespace city
