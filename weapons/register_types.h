// The component types and records of weapons/, with their frame priorities.
#pragma once

namespace city {

void registerWeaponsTypes();

}  // namespace city
