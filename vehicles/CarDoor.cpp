/*
 * Runs a door as a small state machine: opening, open, closing, closed. update() adds up the time
 * spent in the current state, while fixedUpdate() turns that time into a swing angle and picks the
 * next state. OpenDoor starts the cycle, which then runs back to closed without a further call.
 */
#include "vehicles/CarDoor.h"

#include "platform/math/scalar.h"
#include "platform/runtime/world.h"

namespace city {

namespace {

// Each euler component on its own, not along the shorter arc.
pf::Vec3 lerpEuler(pf::Vec3 a, pf::Vec3 b, float t) {
    return {pf::lerp(a.x, b.x, t), pf::lerp(a.y, b.y, t), pf::lerp(a.z, b.z, t)};
}

}  // namespace

void CarDoor::start() {
    _state = DoorState::ClosedDoor;
    _timer = 0;
    // The pose at start counts as the closed one until the next opening takes it afresh.
    _startAngel = transform().localEulerAngles();
}

void CarDoor::update() {
    _timer += world().time().deltaTime;
}

void CarDoor::setState(DoorState s) {
    _state = s;
    _timer = 0;
}

void CarDoor::fixedUpdate() {
    // A time of 0 or less ends its state at once rather than dividing by it.
    switch (_state) {
        case DoorState::OpeningDoor: {
            const float f = OpeningTime > 0 ? _timer / OpeningTime : 2;
            transform().setLocalEulerAngles(lerpEuler(_startAngel, RotatingAngel, f));
            if (f > 1) setState(DoorState::OpenedDoor);
            break;
        }
        case DoorState::OpenedDoor:
            // DelayClosingDoor multiplies the pause: with PauseTime 2 and a delay of 1.5 the door
            // starts to close after 3 seconds.
            if (PauseTime <= 0 || _timer / PauseTime > DelayClosingDoor) setState(DoorState::ClosingDoor);
            break;
        case DoorState::ClosingDoor: {
            const float f = ClosingTime > 0 ? _timer / ClosingTime : 2;
            transform().setLocalEulerAngles(lerpEuler(RotatingAngel, _startAngel, f));
            if (f > 1) setState(DoorState::ClosedDoor);
            break;
        }
        case DoorState::ClosedDoor:
            break;
    }
}

void CarDoor::OpenDoor() {
    // Opening starts from closed alone, so a half-open pose is not stored as the closed angle.
    if (_state != DoorState::ClosedDoor) return;
    _startAngel = transform().localEulerAngles();
    setState(DoorState::OpeningDoor);
}

void CarDoor::CloseDoor() {
    _timer = 0;
    if (_state == DoorState::OpenedDoor) _state = DoorState::ClosingDoor;
}

}  // namespace city
