// The component types of carcontroller/, with their frame priorities.
#pragma once

namespace city {

void registerCarcontrollerTypes();

}  // namespace city
