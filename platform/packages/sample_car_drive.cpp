/*
 * Turns a steering and a throttle value into steer angle, motor torque and brake torque on up to
 * four wheel colliders. Move reads the signed forward speed first, because the same input means
 * drive or brake depending on which way the car rolls. The wheels hold what was last written, so
 * release clears them when the component is disabled. Wheels left unset are skipped.
 */
#include "platform/packages/sample_car_drive.h"

#include <cmath>

#include "platform/base/log.h"
#include "platform/math/scalar.h"
#include "platform/physics/rigidbody.h"
#include "platform/physics/wheel_collider.h"

namespace pf {

namespace {
// Below this speed (m/s) the car counts as standing: reverse input drives backward instead of braking.
constexpr float kStandingSpeed = 0.5f;
}  // namespace

void SampleCarDrive::reflect(TypeBuilder<SampleCarDrive>& t) {
    t.PF_FIELD(frontLeftWheel)
        .PF_FIELD(frontRightWheel)
        .PF_FIELD(rearLeftWheel)
        .PF_FIELD(rearRightWheel)
        .PF_FIELD(maxMotorTorque)
        .PF_FIELD(maxSteerAngle)
        .PF_FIELD(maxBrakeTorque)
        .PF_FIELD(allWheelDrive);
}

float SampleCarDrive::forwardSpeed() const {
    // Signed: negative while the car rolls backward. Without a body the result is 0, so Move never
    // chooses braking.
    const Rigidbody* rb = object().getComponentInParent<Rigidbody>();
    return rb ? dot(rb->velocity, transform().forward()) : 0.f;
}

void SampleCarDrive::Move(float steering, float accel) {
    if (!isActiveAndEnabled()) return;
    WheelCollider* front[2] = {frontLeftWheel.get(), frontRightWheel.get()};
    WheelCollider* rear[2] = {rearLeftWheel.get(), rearRightWheel.get()};
    if (!front[0] && !front[1] && !rear[0] && !rear[1]) {
        // Move is called each frame, so the warning goes out once per component.
        if (!noWheelsLogged_) {
            logWarning("SampleCarDrive on '" + object().name() + "' has no wheel colliders set");
            noWheelsLogged_ = true;
        }
        return;
    }
    steering = clamp(steering, -1.f, 1.f);
    accel = clamp(accel, -1.f, 1.f);
    float speed = forwardSpeed();
    // Braking means input against the roll, beyond the standing speed. At 3 m/s an accel of -0.5
    // brakes each wheel with 1500 N*m by default; once the speed is down to 0.5 m/s the same input
    // drives backward.
    bool braking = (accel > 0 && speed < -kStandingSpeed) || (accel < 0 && speed > kStandingSpeed);
    // With the default 1500 N*m, full throttle gives 750 per rear wheel, or 375 per wheel with
    // all-wheel drive. A missing wheel's share is not passed to the others.
    float perDriven = maxMotorTorque * accel / (allWheelDrive ? 4.f : 2.f);
    float brake = braking ? maxBrakeTorque * std::fabs(accel) : 0.f;

    for (WheelCollider* w : front) {
        if (!w) continue;
        w->steerAngle = steering * maxSteerAngle;
        w->motorTorque = !braking && allWheelDrive ? perDriven : 0.f;
        w->brakeTorque = brake;
    }
    for (WheelCollider* w : rear) {
        if (!w) continue;
        w->motorTorque = braking ? 0.f : perDriven;
        w->brakeTorque = brake;
    }
}

// Also called by the user control when it is switched off. It works while this component is
// disabled, when Move returns early.
void SampleCarDrive::release() {
    for (const Ref<WheelCollider>* r : {&frontLeftWheel, &frontRightWheel, &rearLeftWheel, &rearRightWheel})
        if (WheelCollider* w = r->get()) {
            w->steerAngle = 0;
            w->motorTorque = 0;
            w->brakeTorque = 0;
        }
}

void SampleCarDrive::onDisable() {
    release();
}

}  // namespace pf
