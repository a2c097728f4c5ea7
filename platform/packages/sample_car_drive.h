// The drive of the sample keyboard car: steers the two front wheels, puts the motor on the rear wheels
// (or all four) and brakes all four when asked to go against the way the car is rolling. Whoever controls
// the car (a user-input component, a test) calls Move each frame; the wheels keep the last values.
#pragma once

#include "platform/runtime/object.h"

namespace pf {

class WheelCollider;

class SampleCarDrive : public Component {
    PF_COMPONENT(SampleCarDrive)
  public:
    Ref<WheelCollider> frontLeftWheel;
    Ref<WheelCollider> frontRightWheel;
    Ref<WheelCollider> rearLeftWheel;
    Ref<WheelCollider> rearRightWheel;
    float maxMotorTorque = 1500;  // N*m at full throttle, shared by the driven wheels
    float maxSteerAngle = 25;     // degrees of the front wheels at full lock
    float maxBrakeTorque = 3000;  // N*m on each wheel at full brake
    bool allWheelDrive = false;   // false: rear-wheel drive

    static void reflect(TypeBuilder<SampleCarDrive>& t);
    void onDisable() override;

    // steering -1 (left) .. 1 (right); accel -1 (back) .. 1 (forward), clamped. Ignored while disabled.
    void Move(float steering, float accel);
    // Takes steering, motor and brakes off the wheels.
    void release();
    // m/s along the car's forward axis (the body on this object or an ancestor; 0 without one).
    float forwardSpeed() const;

  private:
    bool noWheelsLogged_ = false;
};

}  // namespace pf
