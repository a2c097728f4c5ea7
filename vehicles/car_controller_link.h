// The wheel-collider car controller, seen from the vehicle side: the vehicle reads a few of its fields and
// switches it off at death. It is found by its registered name and read through its field list, so a vehicle
// without one (or a build without that type) simply skips these steps.
#pragma once

#include <string_view>

#include "platform/runtime/object.h"

namespace city {

inline constexpr std::string_view kCarControllerType = "KelvoCarControllerV2";

// The controller on the vehicle's object, or null.
pf::Component* findCarController(const pf::Object& vehicle);
// A number field of the controller; 0 when it has no such field.
float controllerFloat(const pf::Component& controller, std::string_view field);
// An object field of the controller; null when it has none or it is empty.
pf::Object* controllerObject(const pf::Component& controller, std::string_view field);

}  // namespace city
