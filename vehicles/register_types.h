// The component types and records of vehicles/, with their frame priorities.
#pragma once

namespace city {

void registerVehiclesTypes();

}  // namespace city
