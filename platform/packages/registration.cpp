/*
 * Enters each gameplay component of the package in the type registry, one template call per type,
 * all from a single function.
 */
#include "platform/packages/registration.h"

#include "platform/packages/character_controller.h"
#include "platform/packages/moving_ground.h"
#include "platform/packages/sample_car_drive.h"
#include "platform/packages/sample_car_user_control.h"
#include "platform/packages/slot_machine.h"
#include "platform/packages/smooth_follow.h"
#include "platform/packages/state_machine.h"
#include "platform/runtime/type_registry.h"

namespace pf {

// A component type added to the package needs its own line here to be registered with the rest.
void registerPackageComponents() {
    registerComponent<SmoothFollow>();
    registerComponent<CharacterController>();
    registerComponent<StateMachine>();
    registerComponent<MovingGround>();
    registerComponent<SlotMachine>();
    registerComponent<SampleCarDrive>();
    registerComponent<SampleCarUserControl>();
}

}  // namespace pf
