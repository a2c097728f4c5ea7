// The component types and records of missions/, with their frame priorities.
#pragma once

namespace city {

void registerMissionsTypes();

}  // namespace city
