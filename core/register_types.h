// The component types and records of core/, with their frame priorities.
#pragma once

namespace city {

void registerCoreTypes();

}  // namespace city
